// tuneloft-cli drivers, import and export: the listing of a whole file, the
// CSV and XML readers with their refusals, the safe append that keeps every
// old byte, and an export that imports back to the same records.
#include "cli_run.hpp"

#include "cli/commands.hpp"
#include "designs/driver_import.hpp"
#include "designs/failures.hpp"
#include "engine/data_file.hpp"
#include "support/child_checks.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;

using cli_run = testing::cli_outcome;
using testing::lines_of;

cli_run run(const std::vector<std::string>& args) {
    return testing::run_command(args);
}

// Drops the sample file's name and then its folder from the configured path, so the sample must
// lie one folder below the directory that holds tests/. A sample at root/x/y.dat gives
// root/tests/cli/data/name.
std::string fixture(const char* name) {
    return (fs::path(TUNELOFT_SAMPLE_DATA).parent_path().parent_path() / "tests" / "cli" / "data" /
            name)
        .string();
}

// The column at which `part` begins in a line, counted in characters.
std::size_t column_of(const std::string& line, const std::string& part) {
    // The search yields a byte offset, which is no use for alignment once a line holds accented
    // letters, so the loop below turns it into a count of characters. An absent part gives npos
    // instead of a column.
    std::size_t at = line.find(part);
    if (at == std::string::npos)
        return std::string::npos;
    std::size_t column = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for them
    // and they add nothing. "Müller" is 7 bytes but counts as 6, since the second byte of ü is
    // passed over.
    for (std::size_t i = 0; i < at; ++i)
        column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    return column;
}

// Joins the records with nothing between them, which is how the tests expect a data file to look.
// Comparing this text with a file's bytes therefore checks order, rounding and line ends all at
// once.
std::string records_text(const std::vector<driver>& drivers) {
    std::string text;
    for (const driver& d : drivers)
        text += driver_record_text(d);
    return text;
}

// The same file is listed twice, as a table and as JSON. The table checks are about layout, the
// JSON checks about key order, the converted units and the numbering, so a change to either output
// shows up on its own.
TEST(DriversCommand, ListsTheSampleFileNumberedFromOneInAlignedColumns) {
    cli_run table = run({"drivers", "--file", TUNELOFT_SAMPLE_DATA});
    ASSERT_EQ(table.status, 0) << table.err;
    std::vector<std::string> lines = lines_of(table.out);
    ASSERT_EQ(lines.size(), 46u); // the heading and the file's 45 drivers
    // Numbers are padded on the left to the width of the largest one. With 45 drivers that is two
    // characters, hence the blank before the 1; rfind with position 0 tests that the line starts
    // with the text.
    EXPECT_EQ(lines[1].rfind(" 1  Nordwave", 0), 0u) << lines[1];
    EXPECT_EQ(lines[45].rfind("45  Corvane", 0), 0u) << lines[45];
    // The heading, the first row and the last row must agree on where the model column starts,
    // although the brands before it differ in length.
    EXPECT_EQ(column_of(lines[0], "model"), column_of(lines[1], "NW-10"));
    EXPECT_EQ(column_of(lines[0], "model"), column_of(lines[45], "CV12"));
    EXPECT_NE(lines[1].find("75.05"), std::string::npos) << "Vas in liters: " << lines[1];

    cli_run listed = run({"drivers", "--file", TUNELOFT_SAMPLE_DATA, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    nlohmann::ordered_json drivers = nlohmann::ordered_json::parse(listed.out);
    ASSERT_EQ(drivers.size(), 45u);
    // The keys are collected in the order they were written, which works because the text was
    // parsed as ordered_json. A plain nlohmann::json sorts its keys by name and would hide a
    // change of order.
    std::vector<std::string> keys;
    for (const auto& item : drivers[0].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"number", "brand", "model", "fs_hz", "qts", "qes",
                                              "qms", "vas_ft3", "vas_l", "re_ohm", "xmax_in",
                                              "xmax_mm", "size_in", "size_cm", "rms_w", "notes"}));
    const nlohmann::ordered_json& first = drivers[0];
    EXPECT_EQ(first["number"], 1);
    EXPECT_EQ(first["brand"], "Nordwave");
    EXPECT_EQ(first["notes"], "paper cone woofer");
    // The values stored in cubic feet and inches appear beside their metric forms, rounded to
    // three decimals: 2.65 ft3 times 28.32 is 75.048 l, 0.254 in times 25.4 is 6.4516 and shows as
    // 6.452 mm, 8.1 in times 2.54 is 20.574 cm.
    EXPECT_DOUBLE_EQ(first["vas_ft3"].get<double>(), 2.65);
    EXPECT_DOUBLE_EQ(first["vas_l"].get<double>(), 75.048);
    EXPECT_DOUBLE_EQ(first["xmax_mm"].get<double>(), 6.452);
    EXPECT_DOUBLE_EQ(first["size_cm"].get<double>(), 20.574);
    EXPECT_EQ(first["rms_w"], 105);
    EXPECT_EQ(drivers[44]["number"], 45);
    EXPECT_EQ(drivers[44]["model"], "CV12");
}

TEST(DriversCommand, ListsEveryDriverOfAFileBeyondTheChoosersTwoHundred) {
    testing::working_directory dir;
    // 250 records lie well past 200, so a limit of that size applied to the listing would leave
    // the table short of its 251 lines and the JSON array short of its 250 elements.
    testing::write_bytes("many.dat", testing::numbered_drivers_text(250));
    cli_run table = run({"drivers", "--file", "many.dat"});
    ASSERT_EQ(table.status, 0) << table.err;
    std::vector<std::string> lines = lines_of(table.out);
    ASSERT_EQ(lines.size(), 251u);
    // With three-digit numbers the first column is three wide, and the last line begins with 250
    // without padding.
    EXPECT_EQ(lines[250].rfind("250  Brand250", 0), 0u) << lines[250];

    cli_run listed = run({"drivers", "--file", "many.dat", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    nlohmann::json drivers = nlohmann::json::parse(listed.out);
    ASSERT_EQ(drivers.size(), 250u);
    EXPECT_EQ(drivers[249]["number"], 250);
    EXPECT_EQ(drivers[249]["model"], "M250");
    EXPECT_DOUBLE_EQ(drivers[249]["fs_hz"].get<double>(), testing::numbered_driver(250).fs);
}

TEST(DriversCommand, ShowsCodePage437TextsAsUtf8) {
    testing::working_directory dir;
    // The bytes 0x81, 0x94 and 0x82 are ü, ö and é in code page 437. The second record is plain
    // ASCII and is there for the alignment check at the end of the test.
    testing::write_bytes("cp.dat", testing::named_record("M\x81ller", "B\x94x", "caf\x82") +
                                       testing::named_record("Mueller", "Box"));
    cli_run listed = run({"drivers", "--file", "cp.dat", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    nlohmann::json drivers = nlohmann::json::parse(listed.out);
    EXPECT_EQ(drivers[0]["brand"], "M\u00fcller");
    EXPECT_EQ(drivers[0]["model"], "B\u00f6x");
    EXPECT_EQ(drivers[0]["notes"], "caf\u00e9");
    std::vector<std::string> lines = lines_of(run({"drivers", "--file", "cp.dat"}).out);
    ASSERT_EQ(lines.size(), 3u);
    // Müller has 6 characters but 7 bytes in UTF-8, and Mueller has 7 of both. Padding counted in
    // bytes would give both brands the same fill and put the first model one character too far
    // left; padding counted in characters lines the two models up.
    EXPECT_EQ(column_of(lines[1], "B\u00f6x"), column_of(lines[2], "Box"));
}

// One fixture carries good and bad rows together, and the test checks three results of the same
// run: the summary on standard output, the reports on standard error and the exact bytes of the
// file created.
TEST(CsvImport, AddsTheGoodRowsInTheRecordsUnitsAndReportsTheOthers) {
    testing::working_directory dir;
    cli_run imported = run({"import", "csv", fixture("drivers_import.csv")});
    // Skipped rows do not make the import fail. As long as some row gives a driver the exit status
    // stays 0, and the skipped ones are told on standard error.
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "6 drivers added to speaker.dat; 3 rows skipped; 1 texts cut; "
                            "1 \"@\" replaced\n");
    // Each report is looked for anywhere in standard error, so their order is free. The last one
    // shows that a missing speaker.dat is mentioned but does not stop the import, which creates
    // the file.
    for (const char* report :
         {"line 3 skipped: fs is missing", "line 4 skipped: re \"abc\" is no number",
          "line 12 skipped: vas_l must be above zero, not -5", "columns ignored: sens",
          "speaker.dat was not found"})
        EXPECT_NE(imported.err.find(report), std::string::npos) << report << "\n" << imported.err;
    // Columns in another order and case, metric units, an "@" replaced, a
    // model cut to 9 characters, Qts derived from Qes and Qms, Qes and Qms
    // from Qts alone, xmax and rms left out, a line break in quoted notes.
    EXPECT_EQ(testing::read_bytes("speaker.dat"),
              "Kestrel@W8-A@paper woofer@\r\n0.400 4.000 0.364 1.000 35.500\r\n"
              "0.200 6.100 6.500 60\r\n"
              "Mira Audio@T25@@\r\n0.500 5.000 0.455 0.500 41.000\r\n0.100 3.200 4.000 40\r\n"
              "Kestrel@WOOFER-12@long model@\r\n0.300 3.000 0.273 4.000 22.000\r\n"
              "0.400 6.400 12.000 250\r\n"
              "Kestrel@W10-D@Qts derived@\r\n0.350 4.200 0.323 2.500 25.000\r\n"
              "0.250 6.200 8.000 100\r\n"
              "Broad@M5@Qts alone@\r\n0.550 5.500 0.500 0.250 60.000\r\n0.000 3.600 5.000 0\r\n"
              "Kestrel@F-4@two lines@\r\n0.600 6.000 0.545 0.100 70.000\r\n"
              "0.050 7.200 4.000 20\r\n");
}

TEST(QspeakersImport, AddsTheSpeakerElementsConvertedToTheRecordsUnits) {
    testing::working_directory dir;
    // No --to is given here, so the drivers go to speaker.dat in the current directory, as the
    // summary and the bytes read back below both show.
    cli_run imported = run({"import", "qspeakers", fixture("drivers_qspeakers.xml")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "3 drivers added to speaker.dat; 2 rows skipped; 1 texts cut; "
                            "1 \"@\" replaced\n");
    // An XML report names both the line and the position among the speaker elements, because
    // several elements can share a line and one element can span many.
    for (const char* report : {"line 5 (speaker 3) skipped: fs \"abc\" is no number",
                               "line 7 (speaker 5) skipped: vendor is missing"})
        EXPECT_NE(imported.err.find(report), std::string::npos) << report << "\n" << imported.err;
    // Vas liters to cubic feet, xmax mm and dia metres to inches, pe as rms.
    EXPECT_EQ(testing::read_bytes("speaker.dat"),
              "Kestrel@KX-10@@\r\n0.350 4.200 0.323 2.500 25.000\r\n0.250 6.200 8.000 100\r\n"
              "Mira Sons@M5@@\r\n0.550 5.500 0.500 0.500 55.000\r\n0.100 3.400 4.000 40\r\n"
              "Broadmoor Acoustics@BA-15@@\r\n0.300 5.000 0.283 7.062 20.000\r\n"
              "0.500 5.500 13.000 400\r\n");
}

TEST(CsvImport, RefusesARowWithAValueTheRecordCannotTake) {
    struct refusal_case {
        const char* row;
        const char* why;
    };
    // Each row departs from a good one in the value under test. Limits apply to what the record
    // can hold: vas 0.0004 would be written as 0.000 with three decimals. They also apply to
    // derived values: qts 10000000 alone gives a qms of 11 times that, 110000000, which is too
    // large although qts itself would fit. The last row shows two faults joined by a semicolon.
    const refusal_case cases[] = {
        {"A,B,1e9,,,0.4,1,6,,8,", "fs 1e9 is too large to store"},
        {"A,B,30,,,0.4,1,6,,1e12,", "size 1e12 is too large to store"},
        {"A,B,30,,,0.4,0.0004,6,,8,", "vas 0.0004 is too small to store"},
        {"A,B,30,,,0,1,6,,8,", "qts must be above zero, not 0"},
        {"A,B,30,,,0.4,1,6,-1,8,", "xmax must not be below zero, not -1"},
        {"A,B,30,,,0.4,1,6,,8,40000", "rms 40000 is too large to store"},
        {"A,B,30,,,0.4,1,6,,8,-5", "rms must not be below zero, not -5"},
        {"A,B,30,0.4,,,1,6,,8,", "qts is missing (give qts, or qes and qms)"},
        {"A,B,30,0.3,,0.4,1,6,,8,",
         "no qms can be derived from qts and qes: qes must be above qts"},
        {"A,B,30,,0.4,0.4,1,6,,8,",
         "no qes can be derived from qts and qms: qms must be above qts"},
        {"A,B,30,,,10000000,1,6,,8,", "the qms derived from qts is too large to store"},
        {",B,30,,,0.4,1,6,,8,", "brand is missing"},
        {"\xff,B,30,,,0.4,1,6,,8,", "brand is no UTF-8 text of characters code page 437 has"},
        {"A,B,thirty,,,0.4,,6,,8,", "fs \"thirty\" is no number; vas is missing"},
    };
    for (const refusal_case& c : cases) {
        import_result result = drivers_of_rows(
            csv_import_rows(std::string("brand,model,fs,qes,qms,qts,vas,re,xmax,size,rms\n") +
                            c.row + "\n")
                .rows);
        EXPECT_TRUE(result.drivers.empty()) << c.row;
        // The whole vector is compared, so a row must give exactly one report, even the last case
        // with its two faults.
        EXPECT_EQ(result.skipped, std::vector<std::string>{std::string("line 2 skipped: ") + c.why})
            << c.row;
    }
}

TEST(CsvImport, DerivesAMissingQAsDriverEntryDoes) {
    struct q_case {
        const char* qs; // qes,qms,qts
        double qes, qms, qts;
    };
    // The two Q values combine as qts = qes qms / (qes + qms). Solved for a missing one, qes 0.3
    // and qts 0.2 give qms = 0.06 / 0.1 = 0.6. With qts alone, qes is taken as 1.1 qts and qms as
    // 11 qts, so 0.4 gives 0.44 and 4.4, which combine to 0.4 again.
    const q_case cases[] = {
        {"0.35,4.2,", 0.35, 4.2, 0.35 * 4.2 / (0.35 + 4.2)},
        {"0.3,,0.2", 0.3, 0.6, 0.2},
        {",0.6,0.2", 0.3, 0.6, 0.2},
        {",,0.4", 0.44, 4.4, 0.4},
        {"0.5,5,0.45", 0.5, 5, 0.45}, // all three given: kept as given
    };
    for (const q_case& c : cases) {
        // The three Q columns stand last in the header so that the case's text can simply be
        // appended to the fixed cells. An empty piece between commas is a value left out.
        import_result result = drivers_of_rows(
            csv_import_rows(std::string("brand,model,fs,vas,re,size,qes,qms,qts\nA,B,30,1,6,8,") +
                            c.qs + "\n")
                .rows);
        // The message reads the first skipped report, which exists when the row gave no driver.
        // GoogleTest evaluates the streamed text when the assertion fails, so the empty vector of
        // a good row is not touched.
        ASSERT_EQ(result.drivers.size(), 1u) << c.qs << ": " << result.skipped.front();
        const driver& d = result.drivers.front();
        EXPECT_NEAR(d.qes, c.qes, 1e-12) << c.qs;
        EXPECT_NEAR(d.qms, c.qms, 1e-12) << c.qs;
        EXPECT_NEAR(d.qts, c.qts, 1e-12) << c.qs;
    }
}

// Entities that expand to 10^9 times their size.
std::string billion_laughs() {
    std::string text = "<!DOCTYPE speakers [\n<!ENTITY l0 \"lol\">\n";
    // Every level refers ten times to the one below, so l1 holds 10 times "lol", l2 holds 100
    // times, and l9 would hold 10^9 times, about 3 GB of text from a file of less than a kilobyte.
    for (int level = 1; level <= 9; ++level) {
        text += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            text += "&l" + std::to_string(level - 1) + ";";
        text += "\">\n";
    }
    // The reference stands in an attribute value, where XML requires a parser to replace it by its
    // text. A declaration that nothing refers to would cost nothing and test nothing.
    return text + "]>\n<speakers>\n<speaker vendor=\"&l9;\"/>\n</speakers>\n";
}

TEST(Import, RefusesInputThatGivesNoDriverAndWritesNothing) {
    // The last field is the beginning of the error message after the program's name, not all of
    // it. Messages that end in "added to " stop there because the name of the target follows, and
    // that changes within the loop.
    struct input_case {
        const char* format;
        const char* content;
        const char* first_line;
    };
    // Held in a named string because the table below keeps a bare pointer into it, which must stay
    // valid until the loop is done.
    const std::string laughs = billion_laughs();
    const input_case cases[] = {
        {"csv", "brand,model\nA,B\n",
         "in: the header row lacks a column for: fs; vas or vas_l; re; size, size_cm, size_mm or "
         "sd; qts, or qes and qms"},
        {"csv", "brand,model,fs,qts,vas,vas_l,re,size\n",
         "in: the header names both vas and vas_l; give one of them"},
        {"csv", "brand,model,fs,FS,qts,vas,re,size\n", "in: the header names the column fs twice"},
        {"csv", "", "in: the file is empty; it needs a header row naming its columns"},
        {"csv", "brand,model,fs,qts,vas,re,size\n", "in holds no drivers; nothing was added to "},
        {"csv", "brand,model,fs,qts,vas,re,size\nA,B,0,1,1,1,1\n",
         "no row of in gives a driver; nothing was added to "},
        {"qspeakers", "<speakers><speaker", "in: no XML this import reads ("},
        {"qspeakers", "<speakers>\n<driver vendor=\"A\"/>\n</speakers>\n",
         "in: no <speaker> element under the root element"},
        {"qspeakers", "<speakers>\n<speaker vendor=\"A\" model=\"B\"/>\n</speakers>\n",
         "no row of in gives a driver; nothing was added to "},
        // A CSV the parser cannot split adds nothing, not even its good rows.
        {"csv", "brand,model,fs,qts,vas,re,size\nA,B,30,0.4,1,6,8\nC,\"D,30,0.4,1,6,8\n",
         "in: the row that begins on line 3 cannot be split into fields: a quoted field in it "
         "does not end; nothing was added"},
        {"csv", "brand,model,fs,qts,vas,re,size\nA,\"B,30,0.4,1,6,8\nC,\"D\",30,0.4,1,6,8\n",
         "in: the row that begins on line 2 cannot be split into fields: a quote on line 3 "
         "stands where none may"},
        {"csv", "brand,model,fs,qts,vas,re,size\nA,B,30,0.4,1,6,8\"\n",
         "in: the row that begins on line 2 cannot be split into fields: a quote on line 2 "
         "stands where none may"},
        {"csv", "brand,model,fs,qts,vas,re,size\nA,B,30,0.4,1,6,8\nC,D,30,0.4,1,6\n",
         "in: the CSV cannot be split into the header's columns; nothing was added:"},
        // XML that is not well-formed, or whose entities are not expanded.
        {"qspeakers", "<speakers>\n<speaker vendor=\"A&nbsp;\"/>\n</speakers>\n",
         "in: no XML this import reads (undefined entity, line 2)"},
        {"qspeakers", "<speakers>\n<speaker vendor=\"A\" vendor=\"B\"/>\n</speakers>\n",
         "in: no XML this import reads (duplicate attribute, line 2)"},
        {"qspeakers", "<speakers>\n<speaker vendor=\"A\"/>\n</speakers>\n<speakers/>\n",
         "in: no XML this import reads (junk after document element, line 4)"},
        {"qspeakers",
         "<!DOCTYPE speakers SYSTEM \"speakers.dtd\">\n<speakers>\n<speaker vendor=\"A&x;\" "
         "model=\"B\" fs=\"30\" qts=\"0.4\" vas=\"20\" re=\"6\" dia=\"0.2\"/>\n</speakers>\n",
         "in: no XML this import reads (it needs a DTD from outside the file, which is not read, "
         "line 1)"},
        {"qspeakers",
         "<!DOCTYPE s [<!ENTITY x SYSTEM \"/etc/passwd\">]>\n<speakers>\n<speaker vendor=\"&x;\""
         "/>\n</speakers>\n",
         "in: no XML this import reads (reference to external entity in attribute, line 3)"},
        {"qspeakers", laughs.c_str(), "in: no XML this import reads (limit on input amplification"},
    };
    testing::working_directory dir;
    // The old file's bytes are kept in memory, so the check after each case finds any change, even
    // one that would still read as two good records.
    std::string old_bytes = testing::numbered_drivers_text(2);
    testing::write_bytes("old.dat", old_bytes);
    for (const input_case& c : cases) {
        testing::write_bytes("in", c.content);
        // Each input is tried against a file that exists and one that does not, since refusing
        // must neither alter the first nor leave an empty second one behind.
        for (const char* target : {"old.dat", "new.dat"}) {
            cli_run refused = run({"import", c.format, "in", "--to", target});
            EXPECT_EQ(refused.status, 2) << c.content;
            EXPECT_EQ(refused.err.rfind(std::string("tuneloft-cli: ") + c.first_line, 0), 0u)
                << refused.err;
            EXPECT_EQ(refused.out, "");
        }
        EXPECT_EQ(testing::read_bytes("old.dat"), old_bytes) << c.content;
        EXPECT_FALSE(fs::exists("new.dat")) << c.content;
    }
    // The loop compares beginnings of messages. Here one message is compared in full: the refusal
    // ends with the target's name, and the reason for each skipped row follows on its own line.
    testing::write_bytes("in", "brand,model,fs,qts,vas,re,size\nA,B,0,1,1,1,1\n");
    cli_run refused = run({"import", "csv", "in", "--to", "old.dat"});
    EXPECT_EQ(refused.err, "tuneloft-cli: no row of in gives a driver; nothing was added to "
                           "old.dat:\nin line 2 skipped: fs must be above zero, not 0\n");
}

TEST(Import, AddsAfterTheLastRecordAndKeepsEveryOldByte) {
    std::string records = testing::numbered_drivers_text(2);
    // Three endings after two good records: text behind a Ctrl-Z, a last line without its CR LF,
    // and a record with five of its nine numbers. The Ctrl-Z is a literal of its own because a hex
    // escape goes on for as long as hex digits follow, and "be" of "beyond" would be taken into
    // it.
    const std::pair<const char*, std::string> files[] = {
        {"a Ctrl-Z and what follows it", records + "\x1a" + "beyond the mark\r\n"},
        {"no line end after the last record", records.substr(0, records.size() - 2)},
        {"a truncated record", records + "Cut@short@\r\n1 2 3 4 5\r\n"},
    };
    for (const auto& [name, old_bytes] : files) {
        testing::working_directory dir;
        testing::write_bytes("speaker.dat", old_bytes);
        cli_run imported = run({"import", "csv", fixture("drivers_import.csv")});
        ASSERT_EQ(imported.status, 0) << name << ": " << imported.err;
        std::string new_bytes = testing::read_bytes("speaker.dat");
        // The reader reports how far the good records reach, and that offset splits the old bytes
        // into records and tail. SIZE_MAX as the limit keeps the count of drivers from ending the
        // reading early.
        std::size_t end = read_driver_records(old_bytes, SIZE_MAX).end;
        EXPECT_EQ(new_bytes.substr(0, end), old_bytes.substr(0, end)) << name;
        // The new records go between the last good record and the tail, so the tail must come out
        // unchanged at the very end of the file. When nothing follows the records, the tail is
        // empty and this holds trivially.
        EXPECT_TRUE(new_bytes.ends_with(old_bytes.substr(end))) << name;
        driver_records read_back = read_driver_records(new_bytes, SIZE_MAX);
        // Two old drivers and the fixture's six make eight. The text after Ctrl-Z and the
        // truncated record still do not count as drivers, though they now stand behind the new
        // ones.
        ASSERT_EQ(read_back.drivers.size(), 8u) << name;
        // Written out again, the first two drivers must equal the complete records, line ends
        // included. For the file that lacked its last CR LF this shows that the old record and the
        // first new one did not run together.
        EXPECT_EQ(records_text({read_back.drivers[0], read_back.drivers[1]}), records) << name;
        EXPECT_STREQ(read_back.drivers[2].model, "W8-A") << name;
        EXPECT_STREQ(read_back.drivers[7].model, "F-4") << name;
    }
}

TEST(Export, CsvImportsBackToTheSameRecords) {
    testing::working_directory dir;
    // Texts with what CSV must quote, code page 437 bytes, spaces at the ends.
    testing::write_bytes("odd.dat", testing::named_record(" M\x81ller, Sons ", "\"Q\" 8", " x ") +
                                        driver_record_text(testing::worked_example_driver()));
    for (const std::string& file : {std::string(TUNELOFT_SAMPLE_DATA), std::string("odd.dat")}) {
        cli_run exported = run({"export", "--file", file, "csv", "-o", "out.csv"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        // An import adds to a file that exists, so without this removal the second round would
        // append to the drivers of the first and the comparison would fail.
        fs::remove("copy.dat");
        cli_run imported = run({"import", "csv", "out.csv", "--to", "copy.dat"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        std::vector<driver> original = read_driver_records(testing::read_bytes(file), 1000).drivers;
        // The zeros matter as much as the count: an exported file must import without a row
        // skipped, a text cut or a separator replaced.
        EXPECT_EQ(imported.out, std::to_string(original.size()) +
                                    " drivers added to copy.dat; 0 rows skipped; 0 texts cut; 0 "
                                    "\"@\" replaced\n");
        // Bytes are compared, not parsed values, so the blanks at the ends of texts, the quotes
        // and the code page 437 letters must all survive the way to UTF-8 CSV and back.
        EXPECT_EQ(testing::read_bytes("copy.dat"), records_text(original)) << file;
    }
    cli_run exported = run({"export", "--file", TUNELOFT_SAMPLE_DATA, "json"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The JSON export is held to the very text of the JSON listing, so a change to one has to be
    // made to the other.
    EXPECT_EQ(exported.out, run({"drivers", "--file", TUNELOFT_SAMPLE_DATA, "--json"}).out);
}

TEST(CsvImport, NamesEveryRowOfAnotherFieldCountAndAddsNothing) {
    testing::working_directory dir;
    std::string csv = "brand,model,fs,qts,vas,re,size\n";
    for (int row = 2; row <= 30; ++row) {
        bool short_row = row == 3 || row >= 19;
        csv += "A,B,30,0.4,1,6" + std::string(short_row ? "" : ",8") +
               (row == 5 ? ",9,\"two\nlines\"" : "") + "\n";
    }
    testing::write_bytes("in", csv);
    testing::write_bytes("old.dat", testing::numbered_drivers_text(2));
    cli_run refused = run({"import", "csv", "in", "--to", "old.dat"});
    EXPECT_EQ(refused.status, 2);
    std::vector<std::string> lines = lines_of(refused.err);
    // Fourteen rows have a wrong count: row 3, row 5 and the twelve from 19 to 30. Ten are named
    // and four are summed up, which with the heading line makes 1 + 10 + 1 = 12 lines.
    ASSERT_EQ(lines.size(), 12u) << refused.err;
    EXPECT_EQ(lines[0], "tuneloft-cli: in: the CSV cannot be split into the header's columns; "
                        "nothing was added:");
    EXPECT_EQ(lines[1], "line 3: 6 fields where the header has 7");
    EXPECT_EQ(lines[2], "lines 5 to 6: 9 fields where the header has 7");
    EXPECT_EQ(lines[3], "line 20: 6 fields where the header has 7");
    EXPECT_EQ(lines[11], "and 4 more rows");
    EXPECT_EQ(testing::read_bytes("old.dat"), testing::numbered_drivers_text(2));
}

// A CSV row of the columns brand, model, fs, qts, vas, re, size and the
// case's column, with the case's cell in it.
import_result imported_cell(const std::string& column, const std::string& cell) {
    // These defaults make a complete row. The case's column takes the place of the default for the
    // same value, so a test can change one cell and leave the rest good.
    std::vector<std::pair<std::string, std::string>> cells = {
        {"brand", "A"}, {"model", "B"}, {"fs", "30"}, {"qts", "0.4"},
        {"vas", "1"},   {"re", "6"},    {"size", "8"}};
    // Two names match when they stand for the same field of the record: vas_l replaces vas, and sd
    // replaces size. Comparing the names alone would leave both in the header, which the reader
    // refuses. The null checks cover names that no column has.
    auto same_field = [&](const std::string& name) {
        const driver_column* a = driver_column_named(name);
        const driver_column* b = driver_column_named(column);
        return a != nullptr && b != nullptr && a->field == b->field;
    };
    std::erase_if(cells, [&](const auto& c) { return same_field(c.first); });
    cells.emplace_back(column, cell);
    std::string header, row;
    for (const auto& [name, text] : cells) {
        header.append(header.empty() ? "" : ",").append(name);
        // Every cell is quoted, so commas, blanks and tabs in it reach the reader as they are. A
        // quote inside a cell is not doubled here, so cases must not contain one.
        row.append(row.empty() ? "\"" : ",\"").append(text).append("\"");
    }
    return drivers_of_rows(csv_import_rows(header + "\n" + row + "\n").rows);
}

TEST(CsvImport, TakesValuesWithTheirUnitsAndThePistonsArea) {
    // A unit in the cell wins over the unit in the column's name: "2.5 ft3" under vas_l stays 2.5
    // and "55 mm" under size_cm is 5.5 cm. Without a unit the column decides, so 62 under vas_l is
    // 62 / 28.32 ft3, and a bare size is in inches.
    struct unit_case {
        const char* column;
        const char* cell;
        driver_field field;
        double expected; // in the record's unit
    };
    // 8 in of diameter is an area of pi 4^2 = 50.26548 in2 = 324.2944 cm2.
    const unit_case cases[] = {
        {"vas", "62 l", driver_field::vas, 62 / 28.32},
        {"vas", "62l", driver_field::vas, 62 / 28.32},
        {"vas", "2.5 ft3", driver_field::vas, 2.5},
        {"vas_l", "62", driver_field::vas, 62 / 28.32},
        {"vas_l", "2.5 ft3", driver_field::vas, 2.5},
        {"xmax", "11 mm", driver_field::xmax, 11 / 25.4},
        {"xmax_mm", "0.5 in", driver_field::xmax, 0.5},
        {"xmax_mm", "-0", driver_field::xmax, 0},
        {"size", "5.5 in", driver_field::size, 5.5},
        {"size", "13.97 cm", driver_field::size, 5.5},
        {"size", "0.1397 m", driver_field::size, 5.5},
        {"size_cm", "55 mm", driver_field::size, 5.5 / 2.54},
        {"size_mm", "139.7", driver_field::size, 5.5},
        {"sd", "50.26548", driver_field::size, 8},
        {"sd", "50.26548 in2", driver_field::size, 8},
        {"sd", "324.2944 cm2", driver_field::size, 8},
        {"sd", "0.03242944 m2", driver_field::size, 8},
        {"fs", "35 Hz", driver_field::fs, 35},
        {"re", "6.2 ohm", driver_field::re, 6.2},
        {"re", "6.2\u03a9", driver_field::re, 6.2},
        {"rms", "60 W", driver_field::rms, 60},
        {"power", "100", driver_field::rms, 100},
        {"power", "100 watts", driver_field::rms, 100},
    };
    for (const unit_case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.cell);
        import_result result = imported_cell(c.column, c.cell);
        ASSERT_EQ(result.drivers.size(), 1u) << result.skipped.front();
        // The tolerance leaves room for the piston areas, which are given to seven digits. It is
        // far below the 0.001 that the record can tell apart.
        EXPECT_NEAR(*record_value(result.drivers.front(), c.field), c.expected, 2e-5);
    }
    // A control character (DEL too) becomes a space, since a listing would
    // show it in caret notation, which imports as other bytes.
    import_result deleted = imported_cell("brand", "A\x7f"
                                                   "B\tC");
    // DEL and the tab have each become one space. The cell is written as two literals because B is
    // a hex digit and would otherwise be read as part of the escape before it.
    ASSERT_EQ(deleted.drivers.size(), 1u);
    EXPECT_STREQ(deleted.drivers.front().brand, "A B C");
    // -0 is stored as 0, never as "-0.000".
    EXPECT_EQ(driver_record_text(imported_cell("xmax", "-0").drivers.front()),
              "A@B@@\r\n0.440 4.400 0.400 1.000 30.000\r\n0.000 6.000 8.000 0\r\n");
}

TEST(CsvImport, RefusesAValueThatWouldNotReadBackOrImportAgain) {
    // The size limits apply to the value as it would be stored. fs 99999999.9996 rounds to
    // 100000000.000 at three decimals, and 2831999999.99 l is the same figure in cubic feet. An
    // area of 1e-7 in2 gives a diameter of 0.00036 in, which would be stored as 0.000. A lone tab
    // turns into a blank, so that model counts as missing.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"vas", "62 gal"}, "vas \"62 gal\" has a unit this import does not take (ft3 or l)"},
        {{"qts", "0.4 l"}, "qts \"0.4 l\" is no number"},
        {{"xmax", "6 2"}, "xmax \"6 2\" is no number"},
        {{"sd", "-50"}, "sd must be above zero, not -50"},
        {{"sd", "1e-7"}, "sd 1e-7 gives a diameter that is too small to store"},
        {{"fs", "99999999.9996"}, "fs 99999999.9996 is too large to store"},
        {{"vas_l", "2831999999.99"}, "vas_l 2831999999.99 is too large to store"},
        {{"brand", "@ @"}, "brand \"@ @\" holds no text besides separators and blanks"},
        {{"model", "\t"}, "model is missing"},
    };
    for (const auto& [cell, why] : cases) {
        SCOPED_TRACE(std::string(cell.first) + " " + cell.second);
        import_result result = imported_cell(cell.first, cell.second);
        EXPECT_TRUE(result.drivers.empty());
        EXPECT_EQ(result.skipped, std::vector<std::string>{std::string("line 2 skipped: ") + why});
    }
    for (const char* header :
         {"brand,model,fs,qts,vas,re,size,sd", "brand,model,fs,qts,vas,re,size,rms,power"}) {
        // The clashing name is the last one in the header. Its partner is size for sd and rms for
        // power, and the message must name the two in the order of the header.
        std::string second = std::string(header).substr(std::string(header).rfind(',') + 1);
        std::string first = second == "sd" ? "size" : "rms";
        // EXPECT_THROW checks the type but not the message, so the inner handler compares the text
        // and throws on for the outer check. The header comes without rows, which shows that the
        // clash is found from the header alone.
        EXPECT_THROW(
            {
                try {
                    csv_import_rows(std::string(header) + "\n");
                } catch (const refused_input& e) {
                    EXPECT_EQ(std::string(e.what()), "the header names both " + first + " and " +
                                                         second + "; give one of them");
                    throw;
                }
            },
            refused_input);
    }
}

TEST(Export, MetricCsvImportsBackToTheSameRecords) {
    testing::working_directory dir;
    testing::write_bytes("odd.dat", testing::named_record(" M\x81ller, Sons ", "\"Q\" 8", " x ") +
                                        driver_record_text(testing::worked_example_driver()));
    cli_run sample = run({"export", "--file", TUNELOFT_SAMPLE_DATA, "--metric", "csv"});
    ASSERT_EQ(sample.status, 0) << sample.err;
    std::vector<std::string> lines = lines_of(sample.out);
    EXPECT_EQ(lines[0], "brand,model,fs,qts,qes,qms,vas_l,re,xmax_mm,size_mm,rms,notes");
    // Nordwave NW-10: Vas 2.65 ft3, Xmax 0.254 in, 8.1 in across.
    EXPECT_EQ(lines[1].rfind("\"Nordwave\",\"NW-10\",", 0), 0u) << lines[1];
    // The commas on both sides make this match a whole cell. 2.65 ft3 is 75.048 l, 0.254 in is
    // 6.4516 mm and 8.1 in is 205.74 mm; the CSV gives xmax with one decimal more than the JSON
    // listing's 6.452.
    EXPECT_NE(lines[1].find(",75.048,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(",6.4516,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(",205.74,"), std::string::npos) << lines[1];
    // Here every Vas, Xmax and size is converted twice. The bytes match only if the metric figures
    // keep enough digits for the way back to round to the three decimals that were stored.
    for (const std::string& file : {std::string(TUNELOFT_SAMPLE_DATA), std::string("odd.dat")}) {
        cli_run exported = run({"export", "--file", file, "--metric", "csv", "-o", "out.csv"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        fs::remove("copy.dat");
        cli_run imported = run({"import", "csv", "out.csv", "--to", "copy.dat"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        std::vector<driver> original = read_driver_records(testing::read_bytes(file), 1000).drivers;
        EXPECT_EQ(testing::read_bytes("copy.dat"), records_text(original)) << file;
    }
}

TEST(Import, SaysWhenTheFileHoldsMoreDriversThanTheProgramLists) {
    testing::working_directory dir;
    std::string csv = "brand,model,fs,qts,vas,re,size\nA,B,30,0.4,1,6,8\nC,D,30,0.4,1,6,8\n";
    testing::write_bytes("in.csv", csv);
    // Two drivers are added each time, so the totals are 200, 201 and 252: exactly at the limit,
    // one above it, and a file that was above it before the import.
    for (int before : {198, 199, 250}) {
        SCOPED_TRACE(before);
        testing::write_bytes("s.dat", testing::numbered_drivers_text(before));
        cli_run imported = run({"import", "csv", "in.csv", "--to", "s.dat"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        std::string note = "tuneloft-cli: s.dat now holds " + std::to_string(before + 2) +
                           " drivers; tuneloft lists only the first 200\n";
        // The whole of standard error is compared. At 200 drivers it must be empty, and above that
        // it holds the note and nothing else.
        EXPECT_EQ(imported.err, before + 2 > 200 ? note : "");
    }
}

TEST(Import, RefusesAFifoOrADirectoryInOneLineWithoutBlocking) {
    testing::working_directory dir;
    ASSERT_EQ(::mkfifo("pipe", 0666), 0);
    fs::create_directory("folder");
    // Opening a FIFO that nobody writes to can wait without end. The time limit turns such a wait
    // into a failed test, where otherwise the whole run would hang.
    testing::within_seconds(20, [&] {
        // The FIFO appears in each role a file can have: target of an import, source of an import
        // and file to list. The directory is tried as a target. Messages about a source are worded
        // differently from those about a driver file.
        const std::pair<std::vector<std::string>, std::string> cases[] = {
            {{"import", "csv", fixture("drivers_import.csv"), "--to", "pipe"},
             "tuneloft-cli: Sorry, pipe is a FIFO, not a driver file.\n"},
            {{"import", "csv", fixture("drivers_import.csv"), "--to", "folder"},
             "tuneloft-cli: Sorry, folder is a directory, not a driver file.\n"},
            {{"import", "csv", "pipe"}, "tuneloft-cli: pipe is a FIFO, not a file to import\n"},
            {{"drivers", "--file", "pipe"},
             "tuneloft-cli: Sorry, pipe is a FIFO, not a driver file.\n"},
        };
        for (const auto& [args, err] : cases) {
            cli_run refused = run(args);
            EXPECT_EQ(refused.status, 2) << err;
            EXPECT_EQ(refused.err, err);
        }
    });
    // A refused target must also stay what it was: the FIFO not replaced by a regular file, and
    // the directory without anything left inside it.
    EXPECT_TRUE(fs::is_fifo("pipe"));
    EXPECT_TRUE(fs::is_directory("folder"));
    EXPECT_TRUE(fs::is_empty("folder"));
}

} // namespace
} // namespace tuneloft
