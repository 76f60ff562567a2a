// The plot frame, the three dot plotters and the legend line, pixel by pixel.
#include "graphics/display_mode.hpp"
#include "graphics/plot_frame.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"
#include "support/scripted_run.hpp"
#include "support/surface_text.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace tuneloft {
namespace {

using testing::is_black;
using testing::screen;
using testing::scripted_run;
using testing::shows_text;

// Every column the frame's vertical lines stand on: 10 to 100 Hz in steps of
// 10, and 200 Hz.
const std::vector<int> grid_columns = {10, 100, 153, 190, 219, 243, 263, 280, 296, 310, 400};

// The expected columns agree with 10 + 300 * log10(f / 10), cut to a whole number: a factor of ten
// takes 300 columns. For 50 Hz that is 10 + 209.69, so 219, and for 199 Hz it is 399.65, so 399.
// Rounding up would move dots off the grid lines.
TEST(PlotFrame, FrequenciesLieOnTheLogarithmicAxis) {
    struct {
        int frequency, x;
    } const cases[] = {{10, 10},   {11, 22},   {20, 100},  {50, 219}, {100, 310},
                       {101, 311}, {110, 322}, {199, 399}, {200, 400}};
    for (const auto& c : cases)
        EXPECT_EQ(frequency_x(c.frequency), c.x) << c.frequency << " Hz";
}

TEST(PlotFrame, TheGridHasItsElevenVerticalAndNineHorizontalLines) {
    scripted_run run("");
    go_graphics();
    draw_graph();
    // The assertions in these loops stop the test at the first wrong pixel, since a shifted line
    // would otherwise report hundreds of failures.
    for (int x : grid_columns)
        for (int y = 30; y <= 270; ++y)
            ASSERT_EQ(pixel_at(screen(), x, y), 9) << x << ", " << y;
    for (int y = 30; y <= 270; y += 30) {
        for (int x = 10; x <= 400; ++x)
            ASSERT_EQ(pixel_at(screen(), x, y), 9) << x << ", " << y;
        // The horizontal lines end exactly on the outer vertical lines, at columns 10 and 400, so
        // the pixel beyond each end is black.
        EXPECT_EQ(pixel_at(screen(), 9, y), 0);
        EXPECT_EQ(pixel_at(screen(), 401, y), 0);
    }
    // Between the grid rows only the vertical lines are lit: none between
    // 100 Hz and 200 Hz, nothing above or below the frame.
    for (int y : {31, 45, 149, 151, 269}) {
        // The whole width of the row is collected in ascending order, the order of grid_columns,
        // so one comparison finds a missing line as well as an extra one.
        std::vector<int> lit;
        for (int x = 0; x < 640; ++x)
            if (pixel_at(screen(), x, y) != 0)
                lit.push_back(x);
        EXPECT_EQ(lit, grid_columns) << "row " << y;
    }
    // The labels at y 10 are eight pixels high and end at row 17, which leaves rows 18 to 29 black
    // above the frame.
    EXPECT_TRUE(is_black(screen(), 0, 18, 639, 29));
    EXPECT_TRUE(is_black(screen(), 0, 271, 639, 289));
}

TEST(PlotFrame, LabelsHeaderAndHintAreInTheirColours) {
    scripted_run run("");
    go_graphics();
    draw_graph();
    // A label starts about ten pixels left of its line, so that it stands roughly over it: 20 Hz
    // is at column 100 and its label at 90.
    EXPECT_TRUE(shows_text(screen(), 0, 10, "10 hz", 11));
    EXPECT_TRUE(shows_text(screen(), 90, 10, "20 hz", 11));
    EXPECT_TRUE(shows_text(screen(), 210, 10, "50 hz", 11));
    EXPECT_TRUE(shows_text(screen(), 300, 10, "100 hz", 11));
    EXPECT_TRUE(shows_text(screen(), 390, 10, "200 hz", 11));
    EXPECT_TRUE(shows_text(screen(), 500, 10, "Esc to quit", 12));
    // The header is one string, so its inner blanks set the columns: Driver comes after 25
    // characters of 8 pixels, at 200 + 200 = 400, where the legend puts the brand.
    EXPECT_TRUE(shows_text(screen(), 200, 290, "Design Type              Driver", 11));
    // "Driver" heads the manufacturer column.
    EXPECT_TRUE(shows_text(screen(), 400, 290, "Driver", 11));
    EXPECT_TRUE(is_black(screen(), 0, 298, 639, 479));
}

using plotter = void (*)(const curve&, int);

// The value is in the unit stored in a curve, tenths of a decibel or whole watts, and the row is
// the screen row where its dot belongs.
struct plot_case {
    const char* name;
    plotter plot;
    int value;
    int row;
};

TEST(PlotFrame, EachPlotterMapsItsValuesToTheirRows) {
    // The rows follow from 150 - v for the response, 150 - (v - 1150) for the SPL and 285 - v / 2
    // for the power. So 120 gives 30, 1030 gives 270 and 510 gives 30. Halving drops the fraction
    // toward zero, which puts -1 on row 285 and -3 on 286; a shift or a floor would move both down
    // by one.
    const plot_case cases[] = {
        {"response 0 dB", draw_curve, 0, 150},
        {"response +12 dB", draw_curve, 120, 30},
        {"response -12 dB", draw_curve, -120, 270},
        {"response -15 dB, not clipped", draw_curve, -150, 300},
        {"response +14 dB, not clipped", draw_curve, 140, 10},
        {"SPL 127 dB", spl_draw_curve, 1270, 30},
        {"SPL 115 dB", spl_draw_curve, 1150, 150},
        {"SPL 103 dB", spl_draw_curve, 1030, 270},
        {"510 W", watt_draw_curve, 510, 30},
        {"270 W", watt_draw_curve, 270, 150},
        {"30 W", watt_draw_curve, 30, 270},
        {"31 W, halved toward zero", watt_draw_curve, 31, 270},
        {"-1 W, halved toward zero", watt_draw_curve, -1, 285},
        {"-3 W", watt_draw_curve, -3, 286},
    };
    // Frequencies crowd together toward the right of the logarithmic axis, and from about 130 Hz
    // on two neighbours can share a column. A set counts such a column once, which gives the
    // number of dots to be seen.
    std::set<int> columns;
    for (int i = 0; i < curve_points; ++i)
        columns.insert(frequency_x(10 + i));
    for (const plot_case& c : cases) {
        scripted_run run("");
        go_graphics();
        curve values;
        // A flat curve puts each dot on one row, so any dot elsewhere is a mistake in the mapping.
        for (auto& v : values)
            v = static_cast<std::int16_t>(c.value);
        c.plot(values, 13);
        // One dot per column the 191 frequencies fall on, all on the row.
        int lit = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (pixel_at(screen(), x, y) != 0) {
                    ++lit;
                    EXPECT_EQ(y, c.row) << c.name;
                    EXPECT_EQ(pixel_at(screen(), x, y), 13) << c.name;
                }
        EXPECT_EQ(lit, static_cast<int>(columns.size())) << c.name;
        for (int x : {10, 22, 100, 310, 400})
            EXPECT_EQ(pixel_at(screen(), x, c.row), 13) << c.name << " at x " << x;
    }
}

TEST(PlotFrame, DotsOfTheEndsAndOf100HzLieOnTheFrameLines) {
    scripted_run run("");
    go_graphics();
    draw_graph();
    curve values{};
    values[0] = 50;    // 10 Hz
    values[90] = -70;  // 100 Hz
    values[190] = 100; // 200 Hz
    // The three values land on rows 150 - 50 = 100, 150 + 70 = 220 and 150 - 100 = 50, where the
    // frame's vertical lines are already drawn in colour 9.
    draw_curve(values, 10);
    EXPECT_EQ(pixel_at(screen(), 10, 100), 10);
    EXPECT_EQ(pixel_at(screen(), 310, 220), 10);
    EXPECT_EQ(pixel_at(screen(), 400, 50), 10);
    // The frame line goes on around each dot.
    EXPECT_EQ(pixel_at(screen(), 10, 99), 9);
    EXPECT_EQ(pixel_at(screen(), 310, 221), 9);
}

TEST(PlotFrame, AnyStoredValueIsSafeAndDotsOffTheScreenAreDropped) {
    // For -32768 the response row is 150 + 32768 = 32918, which no longer fits in 16 bits, so the
    // row has to be computed in a wider type. The values of 2000 either way miss the screen by
    // less and catch a bounds test that is only nearly right.
    const int extremes[] = {-32768, -32767, 32767, -2000, 2000};
    for (plotter plot : {plotter{draw_curve}, plotter{spl_draw_curve}, plotter{watt_draw_curve}})
        for (int value : extremes) {
            scripted_run run("");
            go_graphics();
            curve values;
            for (auto& v : values)
                v = static_cast<std::int16_t>(value);
            plot(values, 15);
            // Fully black also means that such dots are not pulled to the nearest edge.
            EXPECT_TRUE(is_black(screen(), 0, 0, 639, 479)) << value;
        }
    // Row 400 is on the VGA screen and below the EGA one.
    curve low;
    for (auto& v : low)
        v = -250;
    {
        scripted_run run("");
        go_graphics();
        draw_curve(low, 14);
        EXPECT_EQ(pixel_at(screen(), 310, 400), 14);
    }
    {
        scripted_run run("");
        // The mode has to be changed before go_graphics opens the screen, which then has 350 rows;
        // the dots at 150 + 250 = 400 fall below it.
        change_graphics_mode();
        go_graphics();
        draw_curve(low, 14);
        EXPECT_TRUE(is_black(screen(), 0, 0, 639, 349));
    }
}

TEST(PlotFrame, NothingIsErasedSoALaterPlotDrawsOverAnEarlierOne) {
    scripted_run run("");
    go_graphics();
    curve flat{};
    curve raised;
    for (auto& v : raised)
        v = 30;
    // Zero lies on row 150 and 30 on row 120. The third plot covers the first completely but
    // touches nothing of the second, so both 13 and 15 must be found.
    draw_curve(flat, 10);
    draw_curve(raised, 15);
    draw_curve(flat, 13);
    EXPECT_EQ(pixel_at(screen(), 310, 150), 13);
    EXPECT_EQ(pixel_at(screen(), 310, 120), 15);
}

box legend_design(box_type arrangement, enclosure_type enclosure) {
    // The box starts zeroed, so what a case does not set is the same each time.
    box b{};
    std::strcpy(b.s.brand, "Northfield");
    std::strcpy(b.s.model, "NF-12P");
    b.design_type = arrangement;
    b.enclosure = enclosure;
    return b;
}

// A null text stands for a value with no name: nothing may be drawn in that column, while the rest
// of the line still appears.
struct legend_case {
    box_type arrangement;
    enclosure_type enclosure;
    int num;
    const char* label;        // at x 200, or null
    const char* arrangement_; // at x 256, or null
    const char* box_kind;     // at x 337, or null
};

// The legend row must hold exactly these texts and nothing else: the whole
// band of the line is compared with the texts drawn alone.
TEST(PlotFrame, TheLegendLineNamesSlotArrangementBoxAndDriver) {
    // The rows with cast values hold arrangements and enclosures outside their enumerations, which
    // a stored design may contain. Slot number 4 has no label, yet its line is still drawn at y
    // 340.
    const legend_case cases[] = {
        {box_type::single, enclosure_type::closed, 0, "1 -->", "Single", "Closed"},
        {box_type::isobaric, enclosure_type::ported, 1, "2 -->", "Isobaric", "Ported"},
        {box_type::push_pull, enclosure_type::bandpass, 2, "3 -->", "Push/Pull", "Bandpass"},
        {box_type::side_by_side, enclosure_type::closed, 3, "4 -->", "Double", "Closed"},
        {static_cast<box_type>(4), static_cast<enclosure_type>(3), 0, "1 -->", nullptr, nullptr},
        {static_cast<box_type>(-1), static_cast<enclosure_type>(-32768), 3, "4 -->", nullptr,
         nullptr},
        {box_type::single, enclosure_type::ported, 4, nullptr, "Single", "Ported"},
    };
    for (const legend_case& c : cases) {
        scripted_run run("");
        go_graphics();
        enclosure_graphics(legend_design(c.arrangement, c.enclosure), 13, c.num);
        int y = 300 + 10 * c.num;
        auto expected = std::make_unique<surface>();
        // The reference surface needs the 480 rows of the VGA screen, or the two could not match
        // as whole pictures.
        reset_surface(*expected, 480);
        for (auto [x, text] :
             {std::pair{200, c.label}, std::pair{256, c.arrangement_}, std::pair{337, c.box_kind},
              std::pair{400, "Northfield"}, std::pair{560, "NF-12P"}})
            if (text != nullptr)
                draw_text(*expected, x, y, text, 13);
        // The hash covers the whole screen and so finds stray pixels anywhere; the loop below it
        // names the first wrong pixel within the eight rows of the line.
        EXPECT_EQ(surface_hash(screen()), surface_hash(*expected)) << c.num;
        for (int row = y; row < y + 8; ++row)
            for (int x = 0; x < 640; ++x)
                ASSERT_EQ(pixel_at(screen(), x, row), pixel_at(*expected, x, row))
                    << c.num << ": " << x << ", " << row;
    }
}

TEST(PlotFrame, LongAndUnterminatedDriverNamesStayInTheirColumns) {
    scripted_run run("");
    go_graphics();
    box b = legend_design(box_type::single, enclosure_type::closed);
    // Nineteen characters of 8 pixels from x 400 end at 551. The model starts at 560, so one blank
    // character cell must remain between the two columns.
    std::strcpy(b.s.brand, "MMMMMMMMMMMMMMMMMMM");
    enclosure_graphics(b, 15, 0);
    EXPECT_TRUE(shows_text(screen(), 400, 300, "MMMMMMMMMMMMMMMMMMM", 15));
    EXPECT_TRUE(is_black(screen(), 552, 300, 559, 307));

    // Fields without their null: never read past the array, at most the
    // characters the field can hold.
    go_graphics();
    // With the field filled to its last byte there is no null to stop at. The length must come
    // from the field's size, and only 19 characters of the brand and 9 of the model are shown.
    std::memset(b.s.brand, 'W', sizeof b.s.brand);
    std::memset(b.s.model, 'M', sizeof b.s.model);
    enclosure_graphics(b, 15, 1);
    EXPECT_TRUE(shows_text(screen(), 400, 310, "WWWWWWWWWWWWWWWWWWW", 15));
    EXPECT_TRUE(shows_text(screen(), 560, 310, "MMMMMMMMM", 15));
    EXPECT_TRUE(is_black(screen(), 552, 310, 559, 317));
}

} // namespace
} // namespace tuneloft
