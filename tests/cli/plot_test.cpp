// The plot command: kept designs drawn into SVG, PDF and PNG files with a
// legend naming each design and the panels asked for, every refusal in one
// line with its status, designs with absurd values drawn without a crash,
// and the pictures a terminal is shown: screen colours, kitty, sixel and
// braille.
#include "cli_run.hpp"

#include "cli/terminal_picture.hpp"
#include "design_file/saved_design.hpp"
#include "designs/driver_source.hpp"
#include "designs/plot_drawing.hpp"
#include "engine/extended_response.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <limits>
#include <sstream>

namespace tuneloft {
namespace {

using testing::run_command;

// Cairo and fontconfig keep caches for the life of the process, which the
// sanitizer build's leak checker would report; they are let go at the end.
struct font_caches_released : ::testing::Environment {
    // Googletest calls this after the last test of the program, when no test still holds a Cairo
    // object, as the reset of Cairo's static data requires. Cairo goes first, because its cached
    // fonts refer to fontconfig's objects. Where the symbol is not found, the second step is
    // skipped.
    void TearDown() override {
        cairo_debug_reset_static_data();
        // fontconfig comes with cairo; these tests do not link it themselves.
        if (void* fini = ::dlsym(RTLD_DEFAULT, "FcFini"))
            reinterpret_cast<void (*)()>(fini)();
    }
};
// The initializer runs before main, so the environment is registered by the time the tests start.
// Googletest owns the object and deletes it, so nothing here may do so.
const ::testing::Environment* const font_caches =
    ::testing::AddGlobalTestEnvironment(new font_caches_released);

// Splits at whitespace only and knows no quoting, so an argument that is empty or holds a space
// cannot be written this way; it has to be added to the vector by itself, as the curves test does.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

saved_design sample_design(std::size_t index, enclosure_type box, bool with_duct) {
    // The sample data is loaded once, at the first call, and shared by the later ones; each design
    // gets its own copy of the driver.
    static const std::vector<driver> drivers = load_all_drivers(TUNELOFT_SAMPLE_DATA);
    saved_design d;
    // An index past the end of the sample data throws here, which fails the test instead of
    // reading beyond the vector.
    d.s = drivers.at(index);
    d.enclosure = box;
    // This edit is what makes a design count as ducted: the port air speed test relies on it being
    // set for one design and left at its default for the other.
    if (with_duct)
        d.edits.duct_area_in2 = 7;
    return d;
}

// The first sample driver in its ported box with a duct (a.json), the fifth
// closed (b.json), in a temporary working directory.
struct plot_files : ::testing::Test {
    testing::working_directory dir;
    // The fixture, and with it the working directory, is built anew for each test before this
    // runs, so the relative names land in that directory and no test sees another's plots.
    void SetUp() override {
        testing::write_bytes("a.json",
                             saved_design_text(sample_design(0, enclosure_type::ported, true)));
        testing::write_bytes("b.json",
                             saved_design_text(sample_design(4, enclosure_type::closed, false)));
    }
    // The lines of the SVG's description that start with `prefix`.
    static std::vector<std::string> described(const std::string& svg_file,
                                              const std::string& prefix) {
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_file(svg_file.c_str());
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one.
        // After a failed parse the lookups below give an empty text, so the caller gets no lines
        // and its comparison fails too.
        EXPECT_TRUE(parsed) << parsed.description();
        std::istringstream desc(doc.child("svg").child_value("desc"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(desc, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line.substr(prefix.size()));
        return lines;
    }
};

TEST_F(plot_files, TheSvgIsXmlSizedInPointsWithEachDesignInItsLegend) {
    testing::cli_outcome o = run_command(words("plot a.json b.json -o out.svg"));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file("out.svg"));
    EXPECT_STREQ(doc.child("svg").attribute("width").value(), "1200pt");
    EXPECT_STREQ(doc.child("svg").attribute("height").value(), "900pt");
    // The powers differ (105 W and 395 W), so each entry names its own.
    EXPECT_EQ(described("out.svg", "design: "),
              (std::vector<std::string>{"Nordwave NW-10, ported 44.7 l, 32.8 Hz, 105 W",
                                        "Tarnwick TW15PRO, closed 113.9 l, Qtc 0.71, 395 W"}));
    // No --curves is given, so these are the six default panels, whose titles the next test spells
    // out.
    EXPECT_EQ(described("out.svg", "panel: ").size(), 6u);
}

TEST_F(plot_files, CurvesChooseThePanelsInTheirOrder) {
    struct example {
        const char* curves;
        std::vector<std::string> titles;
    };
    // The odd spellings are deliberate: names may have capitals and spaces around them, a hyphen
    // and an underscore mean the same, and a repeated name counts once. So " Phase ,
    // group-delay,phase" gives two panels, phase first. The empty string stands for a command
    // without --curves.
    const example examples[] = {
        {"",
         {"Response (dB)", "SPL at each design's drive (dB)", "Peak cone excursion (mm)",
          "Peak port air speed (m/s)", "Group delay (ms)", "Impedance (ohm)"}},
        {"excursion,impedance", {"Peak cone excursion (mm)", "Impedance (ohm)"}},
        {" Phase , group-delay,phase", {"Phase (deg)", "Group delay (ms)"}},
        {"port-velocity", {"Peak port air speed (m/s)"}},
        {"max_spl,max-power,port_velocity",
         {"SPL within the limits (dB SPL)", "Power within the limits (W)",
          "Peak port air speed (m/s)"}},
    };
    for (const example& e : examples) {
        std::vector<std::string> arguments = words("plot a.json b.json -o out.svg");
        // The list is passed as one argument of its own, since words() would break " Phase ,
        // group-delay,phase" into three at its spaces.
        if (*e.curves != '\0')
            arguments.insert(arguments.end(), {"--curves", e.curves});
        testing::cli_outcome o = run_command(arguments);
        ASSERT_EQ(o.status, 0) << e.curves << ": " << o.err;
        EXPECT_EQ(described("out.svg", "panel: "), e.titles) << e.curves;
    }
    // One design: its power in the SPL panel's title.
    ASSERT_EQ(run_command(words("plot a.json -o one.svg --curves spl")).status, 0);
    // With a single design there is only one power, so the title can name it; with two designs the
    // same panel speaks of each design's drive.
    EXPECT_EQ(described("one.svg", "panel: "), std::vector<std::string>{"SPL at 105 W (dB)"});
}

// Reads the size from the header that opens a PNG file: 8 bytes of signature, 4 of chunk length,
// the type IHDR at 12, then width at 16 and height at 20. Anything else gives {0, 0}, which
// matches no size the tests expect.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
    auto number = [&](std::size_t at) {
        // The numbers are stored with the highest byte first. A width of 1200 is 00 00 04 B0, so v
        // goes 0, 0, 4, 4 * 256 + 176 = 1200. Without the cast to unsigned char, B0 would turn
        // negative where char is signed and spoil the upper bits.
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
        return v;
    };
    // The length is tested first: 24 bytes are just enough for the height at 20 to 23, so neither
    // compare() nor at() can throw on a short file.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    return {number(16), number(20)};
}

TEST_F(plot_files, PngAndPdfAreWhatTheirExtensionsSay) {
    ASSERT_EQ(run_command(words("plot a.json b.json -o out.png")).status, 0);
    EXPECT_EQ(png_size(testing::read_bytes("out.png")), std::make_pair(1200u, 900u));
    ASSERT_EQ(
        run_command(words("plot a.json -o small.PNG --size 640x480 --from 20 --to 2000")).status,
        0);
    // The capital extension still selects PNG, and --size counts pixels here, while the default
    // 1200 by 900 is written as points in the SVG.
    EXPECT_EQ(png_size(testing::read_bytes("small.PNG")), std::make_pair(640u, 480u));
    ASSERT_EQ(run_command(words("plot a.json b.json -o out.pdf --curves spl")).status, 0);
    EXPECT_EQ(testing::read_bytes("out.pdf").substr(0, 5), "%PDF-");
}

TEST_F(plot_files, EachRefusalIsOneLineWithItsStatusAndWritesNothing) {
    // The file stays valid JSON and lacks a single field, so the refusal must come from reading
    // the design and name the field's path, not from the parser.
    nlohmann::json no_fs = nlohmann::json::parse(testing::read_bytes("a.json"));
    no_fs["driver"].erase("fs_hz");
    testing::write_bytes("no-fs.json", no_fs.dump());
    struct example {
        const char* command;
        int status;
        const char* said;
    };
    // Status 2 is for a request or an input that cannot be used, 1 for an output that cannot be
    // written. The same file given nine times counts as nine designs, and --from 300 is refused by
    // itself because the default --to is not above it.
    const example examples[] = {
        {"plot a.json -o out.svg --curves response,woofer", 2, "\"woofer\" is no curve"},
        {"plot a.json -o out.bmp", 2, "out.bmp: a plot file must end in .svg, .pdf or .png"},
        {"plot a.json -o out", 2, "must end in .svg"},
        {"plot a.json missing.json -o out.svg", 2, "missing.json was not found"},
        {"plot a.json no-fs.json -o out.svg", 2, "no-fs.json: driver.fs_hz"},
        {"plot a.json b.json", 2, "plot needs -o FILE when its output is not a terminal"},
        {"plot a.json -o out.png --size 100x100", 2, "--size must be WIDTHxHEIGHT"},
        {"plot a.json -o out.png --size 800", 2, "--size must be WIDTHxHEIGHT"},
        {"plot a.json -o out.svg --from 300", 2, "--from below --to"},
        {"plot a.json a.json a.json a.json a.json a.json a.json a.json a.json -o out.svg", 2,
         "at most 8 designs, not 9"},
        {"plot -o out.svg", 2, "DESIGN"},
        {"plot a.json -o no-directory/out.svg", 1, "no-directory/out.svg cannot be written"},
    };
    for (const example& e : examples) {
        testing::cli_outcome o = run_command(words(e.command));
        EXPECT_EQ(o.status, e.status) << e.command;
        EXPECT_NE(o.err.find(e.said), std::string::npos) << e.command << ": " << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << e.command << ": " << o.err;
        EXPECT_EQ(o.out, "") << e.command;
        // No command in the table may create any of these names, so they can be checked after
        // every case without clearing up between them.
        for (const char* file : {"out.svg", "out.bmp", "out", "out.png"})
            EXPECT_FALSE(std::filesystem::exists(file)) << e.command << " wrote " << file;
    }
}

// A design computed as usual, then given every kind of value a broken model
// could give: NaN, infinities, huge and tiny numbers, a huge Xmax.
plot_contents odd_contents() {
    std::vector<double> grid = frequency_grid(10, 200, 48);
    plot_contents c;
    c.designs.push_back(design_result_of(sample_design(0, enclosure_type::ported, true), grid));
    c.designs.push_back(design_result_of(sample_design(4, enclosure_type::closed, false), grid));
    const double odd[] = {std::nan(""), INFINITY, -INFINITY, 1e300, -1e300, 1e-300, 0};
    // k runs on across fields and points. With seven values for seven fields, each field keeps one
    // value along the whole curve: response is NaN, phase infinite, and so on to impedance at 0.
    // Adding a value or a field to one list alone would make the values rotate from point to
    // point.
    std::size_t k = 0;
    for (extended_point& p : c.designs[0].extended)
        for (double extended_point::*field :
             {&extended_point::response_db, &extended_point::phase_deg,
              &extended_point::group_delay_ms, &extended_point::spl_db,
              &extended_point::excursion_mm, &extended_point::port_velocity_m_s,
              &extended_point::impedance_ohm})
            p.*field = odd[k++ % std::size(odd)];
    c.designs[0].built.t.s.xmax = 1e300;
    c.designs[0].built.t.vb = std::nan("");
    // Together with the zeros of the first design this leaves the impedance panel without a single
    // positive value to take its scale from.
    for (extended_point& p : c.designs[1].extended)
        p.impedance_ohm = std::nan("");
    // Phase is not among the default curves, so it is added to have the infinite phase values
    // drawn as well.
    c.quantities = quantities_named(default_plot_curves);
    c.quantities.push_back(plot_quantity::phase);
    return c;
}

TEST(plot_drawing, AbsurdValuesAreDrawnWithoutACrash) {
    plot_contents c = odd_contents();
    std::string png;
    // ASSERT, since the size check below needs the picture. The calls after it only have to
    // return.
    ASSERT_NO_THROW(png = plot_file(c, plot_format::png, plot_size{}));
    EXPECT_EQ(png_size(png), std::make_pair(1200u, 900u));
    EXPECT_NO_THROW(plot_file(c, plot_format::svg, plot_size{320, 320}));
    EXPECT_NO_THROW(plot_file(c, plot_format::pdf, plot_size{4000, 320}));
    for (picture_way way : {picture_way::kitty, picture_way::sixel, picture_way::symbols})
        for (terminal_size size :
             {terminal_size{}, terminal_size{3, 2, 0, 0}, terminal_size{200, 60, 2000, 1200}})
            EXPECT_FALSE(terminal_plot(c, way, size, true).empty());
}

TEST(plot_drawing, OnlyDesignsWithADuctHaveAPortAirSpeed) {
    std::vector<double> grid = frequency_grid(10, 200, 48);
    design_result ducted = design_result_of(sample_design(0, enclosure_type::ported, true), grid);
    design_result closed = design_result_of(sample_design(4, enclosure_type::closed, false), grid);
    EXPECT_TRUE(panel_shows(ducted, plot_quantity::port_velocity));
    EXPECT_FALSE(panel_shows(closed, plot_quantity::port_velocity));
    // Shows that the closed design is left out of the port air speed alone and not of every panel.
    EXPECT_TRUE(panel_shows(closed, plot_quantity::excursion));
}

TEST(terminal_picture, PixelsTakeTheNearestScreenColour) {
    // Cairo's RGB24 pixels as they lie in memory.
    const std::uint32_t pixels[] = {0x000000, 0xffff55, 0xfefe56, 0xaa0000, 0x555555, 0xffffff};
    // Two rows of three pixels, four bytes each, so a row is 12 bytes long. The third pixel is one
    // step off yellow in each channel and must still become 14.
    indexed_picture p = indexed_pixels(reinterpret_cast<const unsigned char*>(pixels), 3, 2, 3 * 4);
    EXPECT_EQ(p.pixels, (std::vector<std::uint8_t>{0, 14, 14, 4, 8, 15}));
}

TEST(terminal_picture, TheScreenPictureIsInScreenColoursWithTextsInTheFont) {
    std::vector<double> grid = frequency_grid(10, 200, 48);
    plot_contents c;
    c.designs.push_back(design_result_of(sample_design(0, enclosure_type::ported, true), grid));
    c.designs.push_back(design_result_of(sample_design(4, enclosure_type::closed, false), grid));
    c.quantities = quantities_named(default_plot_curves);
    // The size is that of 80 columns by 24 rows with cells of 8 by 16 pixels: 80 * 8 = 640 and 24
    // * 16 = 384. The sixel header below must name the same size for an 80 by 25 terminal.
    indexed_picture p = indexed_plot(c, 640, 384);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 384);
    std::array<int, 16> counts{};
    // at() makes an index outside the 16 screen colours throw instead of counting past the array.
    for (std::uint8_t i : p.pixels)
        ++counts.at(i);
    EXPECT_GT(counts[0], 640 * 384 / 2) << "black ground";
    EXPECT_GT(counts[14], 0) << "the first design, yellow";
    EXPECT_GT(counts[11], 0) << "the second, light cyan";
    EXPECT_GT(counts[15], 0) << "titles";

    // The picture takes 24 of the 25 rows, as r=24 here and the 24 line ends of the symbols below
    // show.
    std::string kitty = terminal_plot(c, picture_way::kitty, terminal_size{80, 25, 0, 0}, true);
    EXPECT_EQ(kitty.rfind("\x1b_Ga=T,f=100,c=80,r=24,", 0), 0u) << kitty.substr(0, 40);
    std::string sixel = terminal_plot(c, picture_way::sixel, terminal_size{80, 25, 0, 0}, true);
    EXPECT_EQ(sixel.rfind("\x1bP0;1;0q\"1;1;640;384", 0), 0u) << sixel.substr(0, 40);
    std::string symbols = terminal_plot(c, picture_way::symbols, terminal_size{80, 25, 0, 0}, true);
    EXPECT_EQ(std::count(symbols.begin(), symbols.end(), '\n'), 24);
    EXPECT_NE(symbols.find("Nordwave NW-10"), std::string::npos);
    EXPECT_NE(symbols.find("Impedance (ohm)"), std::string::npos);
    EXPECT_NE(symbols.find("\xe2\xa3\x80"), std::string::npos) << "braille dots of a frame";
    // Braille characters begin with the byte E2 in UTF-8, so its absence shows that none is left
    // when Unicode is switched off.
    std::string ascii = terminal_plot(c, picture_way::symbols, terminal_size{80, 25, 0, 0}, false);
    EXPECT_EQ(ascii.find("\xe2"), std::string::npos);
}

TEST(terminal_picture, SymbolsAreBrailleCellsInTheirColoursWithTextsOverThem) {
    // A cell is 2 dots wide and 4 high, so this picture is one row of three cells.
    indexed_picture dots{6, 4, std::vector<std::uint8_t>(24, 0)};
    dots.pixels[0] = 14;         // top left dot of the first cell
    dots.pixels[3 * 6 + 1] = 14; // bottom right dot of it
    dots.pixels[3 * 6 + 5] = 9;  // a dot the text leaves alone
    std::vector<plot_text> texts{{2, 0, "A\x1b", 7}};
    // The two dots of the first cell have the bits 0x01 and 0x80, giving U+2881, or E2 A2 81. The
    // text starts at dot 2, which is cell 1; its escape byte is shown as an arrow and takes cell
    // 2, so colour 9 does not appear. Screen colours have red and blue swapped against the
    // terminal's codes: 14, bright yellow, becomes 93.
    EXPECT_EQ(symbol_text(dots, texts, true), "\x1b[93m\xe2\xa2\x81\x1b[37mA\xe2\x86\x90\x1b[0m\n");
    EXPECT_EQ(symbol_text(dots, texts, false), "\x1b[93m:\x1b[37mA.\x1b[0m\n");
}

// An environment variable set for one test.
class environment_value {
  public:
    // The old value is copied into a string, because setenv may invalidate what getenv returned.
    // The name is kept only as a pointer and must outlive the object, as a literal does.
    environment_value(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value, 1);
    }
    // A variable that was not set before is removed again and not left empty, since a program can
    // tell the two apart.
    ~environment_value() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(plot_files, OnATerminalThePlotIsShownInIt) {
    auto on_terminal = [](const std::string& command) {
        std::vector<std::string> arguments = words(command);
        std::vector<const char*> argv{"tuneloft-cli"};
        for (const std::string& a : arguments)
            argv.push_back(a.c_str());
        std::ostringstream out, err;
        // The true tells run_cli that its output is a terminal. That is why a plot without -o
        // succeeds here, while the refusal test gets status 2 for one.
        cli_streams io{out, err, true};
        testing::cli_outcome o;
        o.status = run_cli(static_cast<int>(argv.size()), argv.data(), io);
        o.out = out.str();
        o.err = err.str();
        return o;
    };
    {
        environment_value symbols("TUNELOFT_GRAPHICS", "symbols");
        // LC_ALL overrides the other locale variables, so the result does not depend on the locale
        // the tests are started in. Both values are restored at the end of the block.
        environment_value locale("LC_ALL", "C.UTF-8");
        testing::cli_outcome o = on_terminal("plot a.json b.json --curves response");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find("Tarnwick TW15PRO"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("Response (dB)"), std::string::npos) << o.out;
    }
    environment_value unknown("TUNELOFT_GRAPHICS", "pictures");
    testing::cli_outcome o = on_terminal("plot a.json");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "tuneloft-cli: TUNELOFT_GRAPHICS=pictures is not known; use auto, kitty, "
                     "sixel or symbols\n");
}

} // namespace
} // namespace tuneloft
