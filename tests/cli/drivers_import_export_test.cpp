// tuneloft-cli drivers, import and export: the listing of a whole file, the
// CSV and XML readers with their refusals, the safe append that keeps every
// old byte, and an export that imports back to the same records.
#include "cli_run.hpp"

#include "cli/commands.hpp"
#include "designs/driver_import.hpp"
#include "engine/data_file.hpp"
#include "support/child_checks.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <sstream>
#include <sys/stat.h>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;

using cli_run = testing::cli_outcome;
using testing::lines_of;

cli_run run(const std::vector<std::string>& args) {
    return testing::run_command(args);
}

std::string fixture(const char* name) {
    return (fs::path(TUNELOFT_SAMPLE_DATA).parent_path().parent_path() / "tests" / "cli" / "data" /
            name)
        .string();
}

// The column at which `part` begins in a line, counted in characters.
std::size_t column_of(const std::string& line, const std::string& part) {
    std::size_t at = line.find(part);
    if (at == std::string::npos)
        return std::string::npos;
    std::size_t column = 0;
    for (std::size_t i = 0; i < at; ++i)
        column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    return column;
}

std::string records_text(const std::vector<driver>& drivers) {
    std::string text;
    for (const driver& d : drivers)
        text += driver_record_text(d);
    return text;
}

TEST(DriversCommand, ListsTheSampleFileNumberedFromOneInAlignedColumns) {
    cli_run table = run({"drivers", "--file", TUNELOFT_SAMPLE_DATA});
    ASSERT_EQ(table.status, 0) << table.err;
    std::vector<std::string> lines = lines_of(table.out);
    ASSERT_EQ(lines.size(), 46u); // the heading and the file's 45 drivers
    EXPECT_EQ(lines[1].rfind(" 1  Nordwave", 0), 0u) << lines[1];
    EXPECT_EQ(lines[45].rfind("45  Corvane", 0), 0u) << lines[45];
    EXPECT_EQ(column_of(lines[0], "model"), column_of(lines[1], "NW-10"));
    EXPECT_EQ(column_of(lines[0], "model"), column_of(lines[45], "CV12"));
    EXPECT_NE(lines[1].find("75.05"), std::string::npos) << "Vas in liters: " << lines[1];

    cli_run listed = run({"drivers", "--file", TUNELOFT_SAMPLE_DATA, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    nlohmann::ordered_json drivers = nlohmann::ordered_json::parse(listed.out);
    ASSERT_EQ(drivers.size(), 45u);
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
    testing::write_bytes("many.dat", testing::numbered_drivers_text(250));
    cli_run table = run({"drivers", "--file", "many.dat"});
    ASSERT_EQ(table.status, 0) << table.err;
    std::vector<std::string> lines = lines_of(table.out);
    ASSERT_EQ(lines.size(), 251u);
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
    EXPECT_EQ(column_of(lines[1], "B\u00f6x"), column_of(lines[2], "Box"));
}

TEST(CsvImport, AddsTheGoodRowsInTheRecordsUnitsAndReportsTheOthers) {
    testing::working_directory dir;
    cli_run imported = run({"import", "csv", fixture("drivers_import.csv")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "6 drivers added to speaker.dat; 3 rows skipped; 1 texts cut; "
                            "1 \"@\" replaced\n");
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
    cli_run imported = run({"import", "qspeakers", fixture("drivers_qspeakers.xml")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "3 drivers added to speaker.dat; 2 rows skipped; 1 texts cut; "
                            "1 \"@\" replaced\n");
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
        EXPECT_EQ(result.skipped, std::vector<std::string>{std::string("line 2 skipped: ") + c.why})
            << c.row;
    }
}

TEST(CsvImport, DerivesAMissingQAsDriverEntryDoes) {
    struct q_case {
        const char* qs; // qes,qms,qts
        double qes, qms, qts;
    };
    const q_case cases[] = {
        {"0.35,4.2,", 0.35, 4.2, 0.35 * 4.2 / (0.35 + 4.2)},
        {"0.3,,0.2", 0.3, 0.6, 0.2},
        {",0.6,0.2", 0.3, 0.6, 0.2},
        {",,0.4", 0.44, 4.4, 0.4},
        {"0.5,5,0.45", 0.5, 5, 0.45}, // all three given: kept as given
    };
    for (const q_case& c : cases) {
        import_result result = drivers_of_rows(
            csv_import_rows(std::string("brand,model,fs,vas,re,size,qes,qms,qts\nA,B,30,1,6,8,") +
                            c.qs + "\n")
                .rows);
        ASSERT_EQ(result.drivers.size(), 1u) << c.qs << ": " << result.skipped.front();
        const driver& d = result.drivers.front();
        EXPECT_NEAR(d.qes, c.qes, 1e-12) << c.qs;
        EXPECT_NEAR(d.qms, c.qms, 1e-12) << c.qs;
        EXPECT_NEAR(d.qts, c.qts, 1e-12) << c.qs;
    }
}

TEST(Import, RefusesInputThatGivesNoDriverAndWritesNothing) {
    struct input_case {
        const char* format;
        const char* content;
        const char* first_line;
    };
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
    };
    testing::working_directory dir;
    std::string old_bytes = testing::numbered_drivers_text(2);
    testing::write_bytes("old.dat", old_bytes);
    for (const input_case& c : cases) {
        testing::write_bytes("in", c.content);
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
    testing::write_bytes("in", "brand,model,fs,qts,vas,re,size\nA,B,0,1,1,1,1\n");
    cli_run refused = run({"import", "csv", "in", "--to", "old.dat"});
    EXPECT_EQ(refused.err, "tuneloft-cli: no row of in gives a driver; nothing was added to "
                           "old.dat:\nin line 2 skipped: fs must be above zero, not 0\n");
}

TEST(Import, AddsAfterTheLastRecordAndKeepsEveryOldByte) {
    std::string records = testing::numbered_drivers_text(2);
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
        std::size_t end = read_driver_records(old_bytes, SIZE_MAX).end;
        EXPECT_EQ(new_bytes.substr(0, end), old_bytes.substr(0, end)) << name;
        EXPECT_TRUE(new_bytes.ends_with(old_bytes.substr(end))) << name;
        driver_records read_back = read_driver_records(new_bytes, SIZE_MAX);
        ASSERT_EQ(read_back.drivers.size(), 8u) << name;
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
        fs::remove("copy.dat");
        cli_run imported = run({"import", "csv", "out.csv", "--to", "copy.dat"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        std::vector<driver> original = read_driver_records(testing::read_bytes(file), 1000).drivers;
        EXPECT_EQ(imported.out, std::to_string(original.size()) +
                                    " drivers added to copy.dat; 0 rows skipped; 0 texts cut; 0 "
                                    "\"@\" replaced\n");
        EXPECT_EQ(testing::read_bytes("copy.dat"), records_text(original)) << file;
    }
    cli_run exported = run({"export", "--file", TUNELOFT_SAMPLE_DATA, "json"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, run({"drivers", "--file", TUNELOFT_SAMPLE_DATA, "--json"}).out);
}

TEST(Import, RefusesAFifoOrADirectoryInOneLineWithoutBlocking) {
    testing::working_directory dir;
    ASSERT_EQ(::mkfifo("pipe", 0666), 0);
    fs::create_directory("folder");
    testing::within_seconds(20, [&] {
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
    EXPECT_TRUE(fs::is_fifo("pipe"));
    EXPECT_TRUE(fs::is_directory("folder"));
    EXPECT_TRUE(fs::is_empty("folder"));
}

} // namespace
} // namespace tuneloft
