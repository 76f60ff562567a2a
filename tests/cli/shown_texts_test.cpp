// No control byte of a file reaches the terminal: a driver's texts, from a
// data file or a kept design, are shown with each control character in
// caret notation in every output that is read as text (tables, reports,
// CSV, FRD, plots' legends, the terminal's picture), JSON keeps them
// escaped, and a kept design keeps the bytes it was given.
#include "cli_run.hpp"

#include "cli/terminal_picture.hpp"
#include "design_file/saved_design.hpp"
#include "designs/design_output.hpp"
#include "designs/plot_drawing.hpp"
#include "engine/data_file.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace tuneloft {
namespace {

using testing::run_command;

// A kept design's brand that would recolour the terminal, then retitle it
// and ring; a data file's, whose reader takes no other control bytes, with
// a tab and a DEL.
constexpr const char* hostile_brand = "\x1b[31mRED\x1b]0;pwned\x07";
constexpr const char* shown_brand = "^[[31mRED^[]0;pwned^G";
constexpr const char* data_brand = "Tab\tDel\x7f";
constexpr const char* shown_data_brand = "Tab^IDel^?";

bool holds_control_bytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && c != '\n') || byte == 127;
    });
}

struct hostile_texts : ::testing::Test {
    testing::working_directory dir;
    void SetUp() override {
        driver d = testing::numbered_driver(1);
        std::strcpy(d.brand, data_brand);
        testing::write_bytes("speaker.dat", driver_record_text(d) +
                                                driver_record_text(testing::numbered_driver(2)));
        ASSERT_EQ(run_command({"design", "1", "--save", "kept.json"}).status, 0);
        nlohmann::ordered_json kept =
            nlohmann::ordered_json::parse(testing::read_bytes("kept.json"));
        kept["driver"]["brand"] = hostile_brand;
        kept["driver"]["model"] = "M\x01";
        testing::write_bytes("kept.json", kept.dump(2) + "\n");
    }
};

TEST_F(hostile_texts, EveryTextOutputShowsControlCharactersInCaretNotation) {
    struct output_case {
        std::vector<std::string> arguments;
        const char* file; // where the output goes, when not to stdout
        const char* brand;
    };
    const output_case cases[] = {
        {{"drivers"}, nullptr, shown_data_brand},
        {{"export", "csv"}, nullptr, shown_data_brand},
        {{"export", "csv", "-o", "drivers.csv"}, "drivers.csv", shown_data_brand},
        {{"design", "1"}, nullptr, shown_data_brand},
        {{"design", "1", "--zma", "out.zma"}, "out.zma", shown_data_brand},
        {{"solve", "1", "--max-volume", "60l"}, nullptr, shown_data_brand},
        {{"rank"}, nullptr, shown_data_brand},
        {{"design", "m"}, nullptr, shown_data_brand}, // two match: both are listed
        {{"design", "--load", "kept.json"}, nullptr, shown_brand},
        {{"design", "--load", "kept.json", "--frd", "out.frd"}, "out.frd", shown_brand},
        {{"plot", "kept.json", "-o", "plot.svg"}, "plot.svg", shown_brand},
    };
    for (const output_case& c : cases) {
        testing::cli_outcome o = run_command(c.arguments);
        std::string shown = (c.file ? testing::read_bytes(c.file) : o.out) + o.err;
        std::string what = c.arguments[0] + (c.file ? std::string(" ") + c.file : "");
        EXPECT_FALSE(holds_control_bytes(shown)) << what;
        EXPECT_NE(shown.find(c.brand), std::string::npos) << what << "\n" << shown;
    }
    // The ranking keeps its columns: a control byte takes the two
    // characters it is shown with.
    std::vector<std::string> ranked = testing::lines_of(run_command({"rank"}).out);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].find("Model"), ranked[1].find("M1"));
    EXPECT_EQ(ranked[0].find("Model"), ranked[2].find("M2"));
    // The export reads back, its caret forms as plain text.
    EXPECT_EQ(run_command({"import", "csv", "drivers.csv", "--to", "again.dat"}).status, 0);
}

TEST_F(hostile_texts, JsonKeepsTheBytesEscapedAndTheKeptDesignKeepsThem) {
    struct json_case {
        std::vector<std::string> arguments;
        const char* escaped;
    };
    const json_case cases[] = {
        {{"drivers", "--json"}, "\"Tab\\tDel\x7f\""},
        {{"rank", "--json"}, "\"Tab\\tDel\\u007f\""},
        {{"design", "--load", "kept.json", "--json"}, "\\u001b[31mRED\\u001b]0;pwned\\u0007"},
    };
    for (const json_case& c : cases) {
        testing::cli_outcome o = run_command(c.arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find(c.escaped), std::string::npos) << c.arguments[0] << o.out;
    }
    nlohmann::json design =
        nlohmann::json::parse(run_command({"design", "--load", "kept.json", "--json"}).out);
    EXPECT_EQ(design["design"]["driver"]["brand"], hostile_brand);
    EXPECT_EQ(design["report"][0].get<std::string>().rfind(shown_brand, 0), 0u);
    ASSERT_EQ(run_command({"design", "--load", "kept.json", "--save", "again.json"}).status, 0);
    EXPECT_EQ(testing::read_bytes("again.json"), testing::read_bytes("kept.json"));
}

TEST_F(hostile_texts, TheLegendAndTheTerminalsPictureShowTheCaretForm) {
    std::string error;
    std::optional<saved_design> d = parse_saved_design(testing::read_bytes("kept.json"), error);
    ASSERT_TRUE(d) << error;
    plot_contents c;
    c.designs.push_back(design_result_of(*d, frequency_grid(10, 200, 48)));
    c.quantities = quantities_named(default_plot_curves);
    std::vector<std::string> legend = legend_entries(c);
    ASSERT_EQ(legend.size(), 1u);
    EXPECT_EQ(legend[0].rfind(std::string(shown_brand) + " M^A, ", 0), 0u) << legend[0];
    std::string symbols =
        terminal_plot(c, picture_way::symbols, terminal_size{160, 50, 0, 0}, true);
    // The picture's own colours are escape sequences; the brand's are not
    // among them.
    EXPECT_EQ(symbols.find("\x1b]"), std::string::npos);
    EXPECT_EQ(symbols.find('\x07'), std::string::npos);
    EXPECT_EQ(symbols.find("\x1b[31mRED"), std::string::npos);
}

} // namespace
} // namespace tuneloft
