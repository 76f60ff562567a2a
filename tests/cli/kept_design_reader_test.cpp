// The kept design's reader takes no input it cannot hold: nesting and size
// are bounded before anything is parsed, a syntax error gives its line and
// column, a key given twice or bytes after the document are refused, the
// driver is refused as an import refuses it, and a design that loads saves
// again to the same bytes.
#include "cli_run.hpp"

#include "design_file/saved_design.hpp"
#include "support/child_process.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace tuneloft {
namespace {

using testing::run_command;

// The real program, its standard output and errors together: a crash is a
// signal, which an in-process run could not survive.
testing::child_result run_program(const std::vector<std::string>& arguments) {
    std::string line = "exec \"$0\"";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        line.append(" \"$").append(std::to_string(i + 1)).append("\"");
    std::vector<std::string> sh_arguments{"-c", line + " 2>&1", TUNELOFT_CLI};
    sh_arguments.insert(sh_arguments.end(), arguments.begin(), arguments.end());
    return testing::run_child("/bin/sh", sh_arguments, "", std::filesystem::current_path().string(),
                              {});
}

struct kept_designs : ::testing::Test {
    testing::working_directory dir;
    nlohmann::ordered_json kept;
    void SetUp() override {
        std::filesystem::copy_file(TUNELOFT_SAMPLE_DATA, "speaker.dat");
        ASSERT_EQ(run_command({"design", "1", "--save", "kept.json"}).status, 0);
        kept = nlohmann::ordered_json::parse(testing::read_bytes("kept.json"));
    }
    std::string refusal_of(const std::string& text) {
        std::string error;
        EXPECT_FALSE(parse_saved_design(text, error)) << text;
        return error;
    }
};

// 150,000 levels in 300 KB crashed the reader; a file of 5 MB is refused
// before a byte of it is read.
TEST_F(kept_designs, DeepOrLargeFilesAreRefusedInOneLineByTheRealProgram) {
    testing::write_bytes("arrays.json", std::string(150000, '[') + std::string(150000, ']'));
    std::string objects;
    for (int i = 0; i < 150000; ++i)
        objects += "{\"a\":";
    testing::write_bytes("objects.json", objects + "1" + std::string(150000, '}'));
    testing::write_bytes("large.json", std::string(5 * 1024 * 1024, ' ') + "{}");
    struct input_case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const std::string deep = ": the JSON nests deeper than the 3 levels it may have\n";
    const input_case cases[] = {
        {{"design", "--load", "arrays.json"}, "tuneloft-cli: arrays.json" + deep},
        {{"plot", "arrays.json", "-o", "plot.svg"}, "tuneloft-cli: arrays.json" + deep},
        {{"design", "--load", "objects.json"}, "tuneloft-cli: objects.json" + deep},
        {{"plot", "kept.json", "objects.json", "-o", "plot.svg"},
         "tuneloft-cli: objects.json" + deep},
        {{"design", "--load", "large.json"},
         "tuneloft-cli: large.json is larger than 4 MiB, more than a design file holds; it was "
         "not read\n"},
    };
    for (const input_case& c : cases) {
        testing::child_result run = run_program(c.arguments);
        EXPECT_EQ(run.signal, 0) << c.arguments[0];
        EXPECT_EQ(run.exit_status, 2) << c.said;
        EXPECT_EQ(run.output, c.said);
    }
    EXPECT_FALSE(std::filesystem::exists("plot.svg"));
}

TEST_F(kept_designs, ASyntaxErrorGivesItsLineAndColumnAndStrictnessIsKept) {
    std::string text = kept.dump(2);
    std::string with_error = text;
    with_error.insert(with_error.find("\"version\""), "x");
    nlohmann::ordered_json twice_nested = kept;
    std::string nested = twice_nested.dump();
    nested.insert(nested.find("\"qes\""), "\"fs_hz\":1,");
    struct syntax_case {
        std::string text;
        std::string error;
    };
    const syntax_case cases[] = {
        {with_error, "not JSON at line 3, column 3 (invalid literal; "
                     "expected string literal)"},
        {"", "not JSON at line 1, column 1 (unexpected end of input; "
             "expected '[', "
             "'{', or a literal)"},
        {"{\"format\": \"a\x1b[31m\"}",
         "not JSON at line 1, column 14 (invalid string: control character "
         "U+001B (ESC) must be escaped to \\u001B)"},
        {"{\"format\": \"\xff\"}", "not JSON at line 1, column 13 (invalid "
                                   "string: ill-formed UTF-8 byte)"},
        {text + "\n{}", "there is more after the JSON document, at line 23, column 1"},
        {"{\"format\": 1, \"format\": 2}", "the key \"format\" is given twice in the document"},
        {nested, "the key \"fs_hz\" is given twice in driver"},
        {"{\"edits\": {\"radiator\": {\"count\": [1]}}}",
         "the JSON nests deeper than the 3 levels it may have"},
    };
    for (const syntax_case& c : cases)
        EXPECT_EQ(refusal_of(c.text), c.error);
    // Blanks after the document are no more than a line end.
    std::string error;
    EXPECT_TRUE(parse_saved_design(text + "\n\n  \t\n", error)) << error;
}

// One rule for a driver, whether it comes from a kept design or an import
// row: each value is refused, or taken, by both, and the refusal names the
// field.
TEST_F(kept_designs, TheDriverIsRefusedWhereAnImportRefusesIt) {
    struct value_case {
        const char* key;    // the kept design's
        const char* column; // the import's, in the record's unit
        double value;
        const char* error; // of the kept design; empty when taken
    };
    const value_case cases[] = {
        {"fs_hz", "fs", -1, "driver.fs_hz must be above zero, not -1.0"},
        {"qes", "qes", 0, "driver.qes must be above zero, not 0.0"},
        {"qms", "qms", -3, "driver.qms must be above zero, not -3.0"},
        {"re_ohm", "re", 0, "driver.re_ohm must be above zero, not 0.0"},
        {"size_in", "size", -1, "driver.size_in must be above zero, not -1.0"},
        {"xmax_in", "xmax", -1e308, "driver.xmax_in must not be below zero, not -1e+308"},
        {"vas_ft3", "vas", 0.0004, "driver.vas_ft3 0.0004 is too small to store"},
        {"fs_hz", "fs", 99999999.9996, "driver.fs_hz 99999999.9996 is too large to store"},
        {"xmax_in", "xmax", 0, ""},
        {"fs_hz", "fs", 99999999.99, ""},
    };
    for (const value_case& c : cases) {
        nlohmann::ordered_json j = kept;
        j["driver"][c.key] = c.value;
        std::string error;
        bool loaded = parse_saved_design(j.dump(), error).has_value();
        EXPECT_EQ(error, c.error) << c.key;
        // The same value, imported into a data file of its own.
        nlohmann::ordered_json d = kept["driver"];
        d[c.key] = c.value;
        std::string row = "brand,model,fs,qes,qms,qts,vas,re,xmax,size,rms\nA,B";
        for (const char* key :
             {"fs_hz", "qes", "qms", "qts", "vas_ft3", "re_ohm", "xmax_in", "size_in", "rms_w"})
            row.append(",").append(d[key].dump());
        testing::write_bytes("row.csv", row + "\n");
        std::filesystem::remove("imported.dat");
        testing::cli_outcome imported =
            run_command({"import", "csv", "row.csv", "--to", "imported.dat"});
        EXPECT_EQ(imported.status == 0, loaded) << c.column << " " << imported.err;
        if (!loaded) {
            EXPECT_NE(imported.err.find(std::string(" ").append(c.column).append(" ")),
                      std::string::npos)
                << imported.err;
        }
    }
    testing::write_bytes("bad.json", [&] {
        nlohmann::ordered_json j = kept;
        j["driver"]["re_ohm"] = 0;
        return j.dump();
    }());
    testing::cli_outcome o = run_command({"design", "--load", "bad.json"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "tuneloft-cli: bad.json: driver.re_ohm must be above zero, not 0\n");
    EXPECT_EQ(o.out, "");
}

// A value a file gives is quoted in a refusal with its control characters
// shown, never sent to the terminal.
TEST_F(kept_designs, ARefusalQuotesAFilesTextWithoutItsControlCharacters) {
    nlohmann::ordered_json wrong_word = kept;
    wrong_word["arrangement"] = "\x1b]0;pwned\x07";
    nlohmann::ordered_json wrong_key = kept;
    wrong_key["edits"]["\x1b[2J"] = 1;
    nlohmann::ordered_json wrong_version = kept;
    wrong_version["version"] = "\xc2\x9b"
                               "2J";
    EXPECT_EQ(refusal_of(wrong_word.dump()),
              "arrangement must be single, isobaric, push-pull or side-by-side, not "
              "\"\\u001b]0;pwned\\u0007\"");
    EXPECT_EQ(refusal_of(wrong_key.dump()), "edits.^[[2J is not an edit this program knows");
    EXPECT_EQ(refusal_of(wrong_version.dump()),
              "version \"\xef\xbf\xbd"
              "2J\" is not 1 to 2, the versions this program reads");
}

// Whatever form a kept design takes (written by hand, its keys in another
// order, numbers without decimals, a member this program does not know),
// once it loads, saving it gives a text that loads to the same design and
// saves again to the same bytes; one the program wrote is saved unchanged.
TEST_F(kept_designs, AKeptDesignThatLoadsSavesAgainToTheSameBytes) {
    std::string by_hand = R"({"version": 1, "format": "tuneloft-design", "note": {"by": "hand"},
        "box": "bandpass4", "wiring": "series", "arrangement": "isobaric",
        "driver": {"rms_w": 100, "size_in": 10, "xmax_in": 0, "re_ohm": 6, "vas_ft3": 2,
                   "qts": 0.3, "qms": 3, "qes": 0.33, "fs_hz": 30,
                   "notes": "\u001b[31mred\u0007", "model": "M\u00fc", "brand": "B"},
        "edits": {"front_l": 20, "rear_l": 40, "tuning_hz": 45,
                  "highpass": {"order": 2, "corner_hz": 20}}})";
    std::string error;
    std::optional<saved_design> first = parse_saved_design(by_hand, error);
    ASSERT_TRUE(first) << error;
    std::string saved = saved_design_text(*first);
    std::optional<saved_design> second = parse_saved_design(saved, error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(saved_design_text(*second), saved);
    EXPECT_EQ(std::memcmp(&first->s, &second->s, sizeof first->s), 0);
    // The texts keep their bytes, control characters too: only what shows
    // them changes them.
    EXPECT_NE(saved.find(R"("notes": "\u001b[31mred\u0007")"), std::string::npos) << saved;

    ASSERT_EQ(run_command({"design", "2", "--box", "passive", "--radiator", "2:10in:25:5:60l",
                           "--save", "passive.json"})
                  .status,
              0);
    for (const char* name : {"kept.json", "passive.json"}) {
        std::string before = testing::read_bytes(name);
        testing::cli_outcome again =
            run_command({"design", "--load", name, "--save", "again.json"});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(testing::read_bytes("again.json"), before) << name;
    }
}

} // namespace
} // namespace tuneloft
