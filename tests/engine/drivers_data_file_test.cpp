// The driver data file: the exact form written, and what the reader makes of
// every kind of line it may meet.
#include "engine/data_file.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tuneloft {
namespace {

// The reader on a text: the results of successive reads and the records.
struct reading {
    std::vector<int> results;
    std::vector<driver> records;
};

reading read_text(const std::string& text, int reads) {
    std::FILE* in = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    reading r;
    for (int i = 0; i < reads; ++i) {
        driver d;
        std::memset(&d, 0x55, sizeof d); // whatever a list slot held before
        r.results.push_back(read_driver_record(in, d));
        r.records.push_back(d);
    }
    std::fclose(in);
    return r;
}

const char worked_example_text[] = "Nordwave@NW-10@paper cone woofer@\r\n"
                                   "0.350 4.200 0.323 2.500 25.000\r\n"
                                   "0.250 6.200 8.000 100\r\n";

TEST(DriverDataFile, WritesTheThreeLinesWithCrLfExactly) {
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(write_driver_to_file(out, testing::worked_example_driver()));
    std::rewind(out);
    char buffer[200] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, n), worked_example_text);

    driver odd = testing::worked_example_driver();
    odd.vas = 0.0004;
    odd.fs = -1.5;
    odd.qes = 1234567.8916;
    odd.rms = -32768;
    std::strcpy(odd.brand, "  spaced ");
    odd.model[0] = '\0';
    odd.name[0] = '\0';
    EXPECT_EQ(driver_record_text(odd), "  spaced @@@\r\n"
                                       "1234567.892 4.200 0.323 0.000 -1.500\r\n"
                                       "0.250 6.200 8.000 -32768\r\n");
}

TEST(DriverDataFile, AWrittenRecordReadsBackRoundedToThreeDecimals) {
    reading r = read_text(worked_example_text, 2);
    ASSERT_EQ(r.results, (std::vector<int>{record_complete, no_more_records}));
    const driver& d = r.records[0];
    EXPECT_STREQ(d.brand, "Nordwave");
    EXPECT_STREQ(d.model, "NW-10");
    EXPECT_STREQ(d.name, "paper cone woofer");
    EXPECT_EQ(d.qes, 0.35);
    EXPECT_EQ(d.qms, 4.2);
    EXPECT_EQ(d.qts, 0.323);
    EXPECT_EQ(d.vas, 2.5);
    EXPECT_EQ(d.fs, 25);
    EXPECT_EQ(d.xmax, 0.25);
    EXPECT_EQ(d.re, 6.2);
    EXPECT_EQ(d.size, 8);
    EXPECT_EQ(d.rms, 100);
    EXPECT_EQ(driver_record_text(d), worked_example_text);
}

TEST(DriverDataFile, ResultsTellCompleteRecordsFromTheEndAndTruncatedOnes) {
    const std::string rec = "A@B@C@\r\n1 2 3 4 5\r\n6 7 8 9\r\n";
    struct results_case {
        const char* what;
        std::string text;
        std::vector<int> results;
    };
    const results_case cases[] = {
        {"empty file", "", {1, 1}},
        {"one record", rec, {0, 1, 1}},
        {"no line end after the last line", rec + rec.substr(0, rec.size() - 2), {0, 0, 1}},
        {"bare line feeds", "A@B@C@\n1 2 3 4 5\n6 7 8 9\n", {0, 1}},
        {"ends after a first line", rec + "X@Y@Z@\r\n", {0, 2, 1}},
        {"ends after a second line", rec + "X@Y@Z@\r\n1 2 3 4 5\r\n", {0, 2, 1}},
        {"a blank line after the last record", rec + "\r\n", {0, 2, 1}},
        {"Ctrl-Z after a record ends the file for good", rec + "\x1a" + rec, {0, 1, 1, 1}},
        {"Ctrl-Z inside a record", rec + "X@Y@Z@\r\n1 2\x1a 3 4 5\r\n6 7 8 9\r\n", {0, 2, 1}},
    };
    for (const results_case& c : cases) {
        reading r = read_text(c.text, static_cast<int>(c.results.size()));
        EXPECT_EQ(r.results, c.results) << c.what;
    }
}

TEST(DriverDataFile, FirstLinesSplitAtTheirFirstThreeAtSigns) {
    struct split_case {
        std::string line;
        const char* brand;
        const char* model;
        const char* name;
    };
    const split_case cases[] = {
        {"@@@", "", "", ""},
        {"Nordwave@NW-10@paper cone@", "Nordwave", "NW-10", "paper cone"},
        {" lead@ mid @trail @", " lead", " mid ", "trail "},
        {"a@b@c@d@e", "a", "b", "c"},
        {"Acme@W10", "Acme", "W10", ""},
        {"Acme only", "Acme only", "", ""},
        {"", "", "", ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ@0123456789AB@" + std::string(60, 'n') + "@",
         "ABCDEFGHIJKLMNOPQRS", "012345678", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"\x80\xe1\xfe@\x01\x7f@x", "\x80\xe1\xfe", "\x01\x7f", "x"},
    };
    for (const split_case& c : cases) {
        driver d{};
        get_strings(c.line.c_str(), d);
        EXPECT_STREQ(d.brand, c.brand) << c.line;
        EXPECT_STREQ(d.model, c.model) << c.line;
        EXPECT_STREQ(d.name, c.name) << c.line;
        // Through the file, with its line end, the same.
        reading r = read_text(c.line + "\r\n0 0 0 0 0\r\n0 0 0 0\r\n", 1);
        EXPECT_STREQ(r.records[0].brand, c.brand) << c.line;
        EXPECT_STREQ(r.records[0].model, c.model) << c.line;
        EXPECT_STREQ(r.records[0].name, c.name) << c.line;
    }
}

TEST(DriverDataFile, LongLinesAreReadWholeSoLaterRecordsKeepTheirPlace) {
    std::string first = "Long@L1@" + std::string(300, 'x') + "@" + std::string(200, 'y');
    std::string numbers = "1" + std::string(200, ' ') + "2 3 4 5 and words after them";
    std::string text = first + "\r\n" + numbers + "\r\n6 7 8 9\r\n" + worked_example_text;
    reading r = read_text(text, 3);
    ASSERT_EQ(r.results, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(std::string(r.records[0].name), std::string(39, 'x'));
    EXPECT_EQ(r.records[0].qms, 2);
    EXPECT_EQ(r.records[0].fs, 5);
    EXPECT_EQ(r.records[0].rms, 9);
    EXPECT_STREQ(r.records[1].brand, "Nordwave");
}

TEST(DriverDataFile, NumbersReadAsFormattedInputWouldAndStopAtTheFirstThatDoesNot) {
    struct number_case {
        const char* what;
        const char* line2;
        const char* line3;
        double qes, qms, qts, vas, fs, xmax, re, size;
        int rms;
    };
    // Every record starts cleared: a field that does not convert is zero,
    // never what the slot held from an earlier load.
    const number_case cases[] = {
        {"plain", "1 2 3 4 5", "6 7 8 9", 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {"extra blanks, tabs, signs, exponents", "  +1.5\t-2e0   3E-1 .5 5.", "6e1 -7 8 9", 1.5, -2,
         0.3, 0.5, 5, 60, -7, 8, 9},
        {"carriage return before the line feed is dropped", "1 2 3 4 5\r", "6 7 8 9\r", 1, 2, 3, 4,
         5, 6, 7, 8, 9},
        {"four numbers leave fs", "1 2 3 4", "6 7 8 9", 1, 2, 3, 4, 0, 6, 7, 8, 9},
        {"a word stops the line", "1 2 x 4 5", "6 seven 8 9", 1, 2, 0, 0, 0, 6, 0, 0, 0},
        {"commas do not separate", "1,2 3 4 5", "6 7 8 9", 1, 0, 0, 0, 0, 6, 7, 8, 9},
        {"text after the numbers is ignored", "1 2 3 4 5 6 7", "6 7 8 9 watts", 1, 2, 3, 4, 5, 6, 7,
         8, 9},
        {"the integer stops at a point", "1 2 3 4 5", "6 7 8 12.75", 1, 2, 3, 4, 5, 6, 7, 8, 12},
        {"nan and infinity do not convert", "nan 2 3 4 5", "6 inf 8 9", 0, 0, 0, 0, 0, 6, 0, 0, 0},
        {"an overflowing real does not convert", "1e999 2 3 4 5", "6 7 8 9", 0, 0, 0, 0, 0, 6, 7, 8,
         9},
        {"an integer out of 16 bits does not convert", "1 2 3 4 5", "6 7 8 40000", 1, 2, 3, 4, 5, 6,
         7, 8, 0},
        {"empty lines", "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const number_case& c : cases) {
        std::string text = std::string("A@B@C@\r\n") + c.line2 + "\n" + c.line3 + "\n";
        reading r = read_text(text, 1);
        ASSERT_EQ(r.results[0], record_complete) << c.what;
        const driver& d = r.records[0];
        EXPECT_EQ(d.qes, c.qes) << c.what;
        EXPECT_EQ(d.qms, c.qms) << c.what;
        EXPECT_EQ(d.qts, c.qts) << c.what;
        EXPECT_EQ(d.vas, c.vas) << c.what;
        EXPECT_EQ(d.fs, c.fs) << c.what;
        EXPECT_EQ(d.xmax, c.xmax) << c.what;
        EXPECT_EQ(d.re, c.re) << c.what;
        EXPECT_EQ(d.size, c.size) << c.what;
        EXPECT_EQ(d.rms, c.rms) << c.what;
    }
}

TEST(DriverDataFile, ATruncatedRecordKeepsWhatItsLinesGave) {
    reading r = read_text("A@B@C@\r\n1 2 3 4 5\r\n", 1);
    ASSERT_EQ(r.results[0], record_truncated);
    EXPECT_STREQ(r.records[0].brand, "A");
    EXPECT_EQ(r.records[0].fs, 5);
    EXPECT_EQ(r.records[0].xmax, 0);
}

TEST(DriverDataFile, AReadErrorEndsTheRecordsAndShowsOnTheStream) {
    testing::working_directory dir;
    std::filesystem::create_directory("folder");
    std::FILE* in = std::fopen("folder", "r");
    ASSERT_NE(in, nullptr);
    driver d;
    EXPECT_EQ(read_driver_record(in, d), no_more_records);
    EXPECT_NE(std::ferror(in), 0);
    std::fclose(in);
}

} // namespace
} // namespace tuneloft
