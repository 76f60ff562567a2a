// The driver chooser through the script backend: its screen, every key of
// its list, the remembered selection and the file-name prompt.
#include "drivers/chooser.hpp"
#include "drivers/driver_list.hpp"
#include "drivers/maintenance.hpp"
#include "engine/data_file.hpp"
#include "platform/console/console.hpp"
#include "platform/console/console_state.hpp"
#include "support/driver_files.hpp"
#include "support/key_notation.hpp"
#include "support/scripted_run.hpp"
#include "workbench/workspace.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <cstring>

namespace tuneloft {
namespace {

using testing::keys;
using testing::numbered_driver;
using testing::scripted_run;

// The list line of driver n of a numbered file, as the chooser shows it.
std::string entry(int n) {
    driver d = numbered_driver(n);
    char line[100];
    // The columns add up to 20 + 4 + 10 + 4 + 40 = 78, the width whose colours expect_list_from
    // checks. The blanks that pad the name are cut afterwards, because a row read from the screen
    // is compared without them.
    std::snprintf(line, sizeof line, "%-20s    %-10s    %-40s", d.brand, d.model, d.name);
    std::string text = line;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A chooser run on a numbered file of `drivers` records in speaker.dat.
struct chooser_run {
    // The members are built in this order and destroyed in reverse, so the directory is there
    // before the run starts and is removed after the run has ended.
    testing::working_directory dir;
    scripted_run run{""};
    // A value no test here expects from select_driver, which gives -1 for nothing chosen and
    // otherwise an index from 0. It stays when the keys run out before the chooser returns.
    int result = -99;
    bool returned = false;

    explicit chooser_run(int drivers) {
        testing::write_bytes("speaker.dat", testing::numbered_drivers_text(drivers));
    }
    // Adds the keys to those still waiting and runs the chooser until it returns or the keys run
    // out. In the second case returned is false and the screen stands as the chooser left it,
    // which is how the tests look at a list or a question in mid-use.
    void choose(const std::string& typed) {
        run.backend().add_keys(keys(typed));
        returned = run.run([&] { result = select_driver(); });
    }
};

// The list window shows drivers from `top` (1-based) on, the top one white,
// the others yellow, and nothing after the last driver.
void expect_list_from(const scripted_run& run, int top, int drivers, const std::string& where) {
    for (int line = 1; line <= 23; ++line) {
        int n = top + line - 1;
        int row = line + 2;
        ASSERT_EQ(run.row(row), n <= drivers ? entry(n) : "") << where << ", row " << row;
        if (n > drivers)
            continue;
        int colour = line == 1 ? 15 : 14;
        // Blank columns are checked too, since a line scrolled or redrawn in part could show the
        // right text while keeping the other colour between its fields.
        for (int c = 1; c <= 78; ++c)
            ASSERT_EQ(cell_at(console_screen(), c, row).fg, colour)
                << where << ", row " << row << " column " << c;
    }
}

TEST(DriverChooser, ShowsTheCountAndTheListOfFilesOfEverySize) {
    struct size_case {
        int records;
        const char* count_line;
        int listed;
    };
    // The last two cases differ by one record in the file but must look the same: record 201 is
    // neither counted nor listed.
    const size_case cases[] = {
        {5, "Drivers in this file: 005              Max drivers in each file: 200", 5},
        {60, "Drivers in this file: 060              Max drivers in each file: 200", 60},
        {200, "Drivers in this file: 200              Max drivers in each file: 200", 200},
        {201, "Drivers in this file: 200              Max drivers in each file: 200", 200},
    };
    for (const size_case& c : cases) {
        chooser_run chooser(c.records);
        chooser.choose("<Enter>");
        const scripted_run& run = chooser.run;
        // After Enter takes the default file name no key is left, so the chooser is still waiting
        // in its list and the rows below are those of the open list.
        EXPECT_FALSE(chooser.returned);
        EXPECT_EQ(run.row(1), "Return--select white | Up, Down, PgUp, PgDown, Home, End--move | "
                              "Esc--cancel");
        EXPECT_EQ(run.row(2), c.count_line);
        expect_list_from(run, 1, c.listed, std::to_string(c.records) + " records");
        // data_items is the index of the last driver, not their number: 5 records give 4, and 201
        // give 199.
        EXPECT_EQ(driver_list().data_items, c.listed - 1);
        // End reaches the last loaded driver, never the 201st.
        chooser_run at_end(c.records);
        at_end.choose("<Enter><End>");
        expect_list_from(at_end.run, c.listed, c.listed, std::to_string(c.records) + " at End");
        chooser_run chosen(c.records);
        chosen.choose("<Enter><End><Enter>y");
        EXPECT_EQ(chosen.result, c.listed - 1) << c.records;
    }
}

TEST(DriverChooser, ScrollingKeepsTheListWindowExact) {
    struct step {
        const char* typed;
        int top;
    };
    // Each top is the driver on the first line after all the keys up to that step. From 1, a page
    // down gives 1 + 23 = 24 and Down then 25; Up on driver 1 and Down on driver 60 change
    // nothing, nor do the keys the list does not know.
    const step steps[] = {
        {"<Down>", 2}, {"<Down>", 3},  {"<Up>", 2},    {"2", 3},
        {"8", 2},      {"<Up>", 1},    {"<Up>", 1},    {"x", 1},
        {"<F1>", 1},   {"<PgDn>", 24}, {"<Down>", 25}, {"<End>", 60},
        {"<Up>", 59},  {"<Down>", 60}, {"<Down>", 60}, {"<Home>", 1},
    };
    std::string so_far;
    for (const step& s : steps) {
        // The whole sequence is replayed from a new chooser for each step, so the screen is
        // compared after every prefix of it and a failure names the exact keys that led there.
        so_far += s.typed;
        chooser_run chooser(60);
        chooser.choose("<Enter>" + so_far);
        expect_list_from(chooser.run, s.top, 60, so_far);
    }
}

TEST(DriverChooser, PagesJump23DriversAndStopAtTheEnds) {
    struct page_case {
        int records;
        const char* typed;
        int chosen; // 1-based
    };
    // Pages add or take 23 and are held between 1 and the last driver: 1, 24, 47, then 70 becomes
    // 60; backwards 60, 37, 14, then -9 becomes 1. In the file of 5 a single page already reaches
    // the end.
    const page_case cases[] = {
        {5, "<Down><Down><Down><Down>", 5},
        {5, "<Down><Down><Down><Down><Down>", 5},
        {5, "<PgDn>", 5},
        {60, "<PgDn>", 24},
        {60, "<PgDn><PgDn>", 47},
        {60, "<PgDn><PgDn><PgDn>", 60},
        {60, "<End><PgUp>", 37},
        {60, "<End><PgUp><PgUp>", 14},
        {60, "<End><PgUp><PgUp><PgUp>", 1},
        {60, "<Up><PgUp>", 1},
    };
    for (const page_case& c : cases) {
        chooser_run chooser(c.records);
        chooser.choose(std::string("<Enter>") + c.typed + "<Enter>y");
        EXPECT_EQ(chooser.result, c.chosen - 1) << c.records << " " << c.typed;
    }
}

// Digits of the keypad and, since scan codes arrive as plain bytes, the
// capital letters with the codes of the cursor keys' scan codes act as those
// keys.
TEST(DriverChooser, KeypadDigitsAndSixCapitalLettersActAsCursorKeys) {
    struct key_case {
        const char* typed;
        int chosen; // from driver 31 of 60, 1-based
    };
    // From driver 31 a page up gives 8 and a page down 54. The last row of the table holds keys
    // that must leave the selection at 31, among them the small h, whose code differs from that of
    // the capital H.
    const key_case cases[] = {
        {"<Up>", 30},  {"8", 30}, {"H", 30}, {"<Down>", 32}, {"2", 32}, {"P", 32},
        {"<PgUp>", 8}, {"9", 8},  {"I", 8},  {"<PgDn>", 54}, {"3", 54}, {"Q", 54},
        {"<Home>", 1}, {"7", 1},  {"G", 1},  {"<End>", 60},  {"1", 60}, {"O", 60},
        {"h", 31},     {"x", 31}, {"4", 31}, {"<Left>", 31}, {" ", 31}, {"<NUL>", 31},
    };
    for (const key_case& c : cases) {
        chooser_run chooser(60);
        // The remembered selection counts from 0, so 30 opens the list on driver 31, far enough
        // from both ends for every key to have a distinct effect.
        driver_list().select_hold = 30;
        chooser.choose(std::string("<Enter>") + c.typed + "<Enter>y");
        EXPECT_EQ(chooser.result, c.chosen - 1) << c.typed;
    }
}

TEST(DriverChooser, ReturnShowsThePageAndAsksForConfirmation) {
    chooser_run chooser(5);
    // No answer to the question is typed, so the run stops there with the driver's page still on
    // the screen.
    chooser.choose("<Enter><Down><Down><Enter>");
    const scripted_run& run = chooser.run;
    driver d = numbered_driver(3);
    EXPECT_EQ(run.row(2), "Drivers in this file: 005              Max drivers in each file: 200");
    EXPECT_EQ(run.row(3), std::string("Manufacturer: ") + d.brand);
    EXPECT_EQ(run.row(14), "Thermal Rating: 53 watts");
    EXPECT_EQ(run.row(15), "Is this the driver you want[Y/N]?");
    EXPECT_EQ(run.row(16), "");
    EXPECT_EQ(cell_at(console_screen(), 1, 3).fg, 14);
    // N goes back to the list on the same driver.
    for (const char* no : {"N", "n"}) {
        chooser_run again(5);
        again.choose(std::string("<Enter><Down><Down><Enter>") + no);
        EXPECT_FALSE(again.returned);
        expect_list_from(again.run, 3, 5, no);
    }
    chooser_run accepted(5);
    // The n leads back to the list with driver 3 still selected, so the next Enter needs no cursor
    // key to ask about it again. Y then accepts it, and both the result and the remembered
    // selection are index 2.
    accepted.choose("<Enter><Down><Down><Enter>n<Enter>Y");
    EXPECT_EQ(accepted.result, 2);
    EXPECT_EQ(driver_list().select_hold, 2);
    EXPECT_EQ(console_screen().fg, 14);
    // Any key but N accepts, a cursor key too, and its scan code is not left
    // over for the next screen.
    for (const char* accept : {"y", "x", "<Enter>", "<Up>"}) {
        chooser_run again(5);
        again.choose(std::string("<Enter><Enter>") + accept);
        EXPECT_EQ(again.result, 0) << accept;
        // A cursor key arrives as two bytes. If the question took the first alone, the scan code
        // would remain and this count would be 1.
        EXPECT_EQ(again.run.backend().keys_left(), 0u) << accept;
    }
}

TEST(DriverChooser, EscCancelsAndTheSelectionIsRememberedAcrossFiles) {
    testing::working_directory dir;
    testing::write_bytes("hundred.dat", testing::numbered_drivers_text(100));
    testing::write_bytes("ten.dat", testing::numbered_drivers_text(10));
    scripted_run run("");
    int result = -99;
    // The calls share one run and one driver list, so what one call leaves in them, such as the
    // remembered selection, is there for the next.
    auto choose = [&](const std::string& typed) {
        run.backend().add_keys(keys(typed));
        run.run([&] { result = select_driver(); });
    };
    // Driver 30 of the 100 accepted.
    choose("hundred.dat<Enter><Home><PgDn><Down><Down><Down><Down><Down><Down><Enter>y");
    EXPECT_EQ(result, 29);
    // The 10-driver file opens on its last driver; Esc leaves the memory.
    choose("ten.dat<Enter><Esc>");
    EXPECT_EQ(result, -1);
    // The remembered index 29 lies beyond this file, so the list opens on driver 10. The list is
    // still readable after Esc because cancelling leaves it on the screen.
    expect_list_from(run, 10, 10, "ten.dat");
    EXPECT_EQ(console_screen().fg, 14);
    EXPECT_EQ(driver_list().select_hold, 29);
    // The list opens on driver 30 again. Had the shorter file stored the limited position, it
    // would open on driver 10.
    choose("hundred.dat<Enter><Esc>");
    expect_list_from(run, 30, 100, "hundred.dat again");
}

TEST(DriverChooser, TheFileNamePromptKeepsTheNameTypedEvenWhenItIsNotFound) {
    testing::working_directory dir;
    testing::write_bytes("speaker.dat", testing::numbered_drivers_text(3));
    scripted_run run("");
    int result = -99;
    auto choose = [&](const std::string& typed) {
        run.backend().add_keys(keys(typed));
        return run.run([&] { result = select_driver(); });
    };
    // The x answers "Hit any key to continue."; without it the chooser would wait and the run
    // would not return.
    EXPECT_TRUE(choose("missing.dat<Enter>x"));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(run.row(1), "Please enter the filename to read from (Default is speaker.dat).");
    EXPECT_EQ(run.row(2), "missing.dat");
    EXPECT_EQ(run.row(3), "Sorry, file not found.");
    EXPECT_EQ(run.row(4), "Hit any key to continue.");
    EXPECT_STREQ(driver_list().data_filename, "missing.dat");
    // A file that is not found leaves 0 here, while one that is found but holds no complete record
    // leaves -1, as a later test checks.
    EXPECT_EQ(driver_list().data_items, 0);
    // With no keys the chooser stops at its prompt, where the name typed before, wrong as it was,
    // now stands as the default.
    choose("");
    EXPECT_EQ(run.row(1), "Please enter the filename to read from (Default is missing.dat).");
    EXPECT_TRUE(choose("speaker.dat<Enter><Enter>y"));
    EXPECT_EQ(result, 0);
    // A file name takes "@" and up to 79 characters.
    std::string long_name = "a@b" + std::string(90, 'c');
    choose(long_name + "<Enter>x");
    EXPECT_EQ(std::string(driver_list().data_filename), long_name.substr(0, 79));
}

// A first start where there is no speaker.dat: the chooser names the sample
// file installed with the program (in the build tree, its copy there), for
// the default name only, and only in the chooser.
TEST(DriverChooser, WithoutTheDefaultFileItNamesTheInstalledSample) {
    testing::working_directory dir;
    const std::string hint =
        std::string("The sample driver file is ") + TUNELOFT_BUILD_SAMPLE + ".";
    struct first_start_case {
        // A std::function lets the lambdas, which drop the chooser's result, stand in the same
        // table as sort_drivers.
        std::function<void()> operation;
        const char* typed;
        bool hinted;
    };
    const first_start_case cases[] = {
        {[] { select_driver(); }, "<Enter>x", true},
        {[] { select_driver(); }, "speaker.dat<Enter>x", true},
        {[] { select_driver(); }, "other.dat<Enter>x", false},
        {sort_drivers, "<Enter>x", false},
    };
    // A long path goes on at the start of the next row, as console output
    // does; a line that fills its last row exactly puts the cursor on the
    // next one before its line end moves it once more.
    const int hint_rows = static_cast<int>(hint.size()) / screen_columns + 1;
    for (const first_start_case& c : cases) {
        // The name typed last stays as the default, so without this reset the Enter of the last
        // case would ask for other.dat rather than speaker.dat.
        reset_driver_list();
        scripted_run run(keys(c.typed));
        EXPECT_TRUE(run.run(c.operation)) << c.typed;
        EXPECT_EQ(run.row(3), "Sorry, file not found.") << c.typed;
        int rows = c.hinted ? hint_rows : 0;
        std::string shown;
        for (int r = 4; r < 4 + rows; ++r)
            shown += row_text(console_screen(), r);
        // The rows are joined at their full width, so a path broken at the edge of the screen
        // reads on without a gap, and the padding of the last row is cut off by the length of the
        // hint. Without a hint no rows are joined and both sides are empty.
        EXPECT_EQ(shown.substr(0, hint.size()), c.hinted ? hint : "") << c.typed;
        EXPECT_EQ(run.row_of("Hit any key to continue."), 4 + rows) << c.typed;
    }
}

TEST(DriverChooser, AFileWithoutACompleteRecordSaysSoAndChoosesNothing) {
    // One file is empty; the other has its three texts but stops after the first line of numbers,
    // so it must not count as a driver.
    for (const char* text : {"", "A@B@C@\r\n1 2 3 4 5\r\n"}) {
        testing::working_directory dir;
        testing::write_bytes("speaker.dat", text);
        scripted_run run("");
        driver_list().select_hold = 4;
        int result = -99;
        run.backend().add_keys(keys("<Enter>x"));
        EXPECT_TRUE(run.run([&] { result = select_driver(); }));
        EXPECT_EQ(result, -1);
        EXPECT_EQ(run.row(3), "Sorry, speaker.dat holds no drivers.");
        EXPECT_EQ(run.row(4), "Hit any key to continue.");
        EXPECT_EQ(driver_list().data_items, -1);
        // The 4 set before the run is still there: a file with nothing to choose from does not
        // disturb the remembered selection.
        EXPECT_EQ(driver_list().select_hold, 4);
    }
}

TEST(DriverChooser, OnlyARegularFileIsADataFile) {
    // /dev/zero can be opened and yields bytes without end, so a chooser that tried to read it
    // through would not come back; the kind of file has to be known before its content is read.
    const std::pair<const char*, const char*> names[] = {{"..", "a directory"},
                                                         {"/dev/zero", "a device"}};
    for (const auto& [name, kind] : names) {
        testing::working_directory dir;
        scripted_run run(keys(std::string(name) + "<Enter>x"));
        int result = -99;
        EXPECT_TRUE(run.run([&] { result = select_driver(); }));
        EXPECT_EQ(result, -1);
        EXPECT_EQ(run.row(3),
                  std::string("Sorry, ") + name + " is " + kind + ", not a driver file.");
    }
}

TEST(DriverChooser, ChoosingCopiesTheDriverWholeOrLeavesTheRecordAlone) {
    chooser_run chooser(5);
    driver d;
    // A pattern that a real record would not hold, so any write on the cancelled path shows in the
    // memcmp, even one that cleared the record to zeros.
    std::memset(&d, 0x55, sizeof d);
    driver untouched = d;
    int result = -1;
    chooser.run.backend().add_keys(keys("<Enter><Esc>"));
    chooser.run.run([&] { result = choose_driver_from_file(d); });
    // This function answers 0 for nothing chosen and 1 for a driver copied, unlike select_driver
    // with its -1 and indexes.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::memcmp(&d, &untouched, sizeof d), 0);
    chooser.run.backend().add_keys(keys("<Enter><Down><Enter>y"));
    chooser.run.run([&] { result = choose_driver_from_file(d); });
    EXPECT_EQ(result, 1);
    // Compared in the form written to a file, so that padding inside the structure and bytes
    // behind the ends of its strings do not matter.
    EXPECT_EQ(driver_record_text(d), driver_record_text(numbered_driver(2)));
}

TEST(DriverChooser, GetSpeakerMakesTheNextDesignWithTheAmplifierPowerOfItsWiring) {
    struct wiring_case {
        const char* configuration;
        std::int16_t amp_rms;
    };
    // Driver 2 has a thermal rating of 52 watts.
    const wiring_case cases[] = {
        {"o<Enter>", 52},  {"tp<Enter>", 52}, {"ts<Enter>", 13},
        {"is<Enter>", 13}, {"ps<Enter>", 13}, {"ip<Enter>", 52},
    };
    for (const wiring_case& c : cases) {
        chooser_run chooser(5);
        design_workspace& w = workspace();
        chooser.run.backend().add_keys(
            keys(std::string("<Enter><Down><Enter>y") + c.configuration));
        // The first free design, t[count], is handed over together with the current index and the
        // count. On success the count goes from 0 to 1 and v from -1 to 0, so v names the new
        // design.
        EXPECT_TRUE(chooser.run.run([&] { get_driver_from_file(w.t[w.count], w.v, w.count); }));
        EXPECT_EQ(w.count, 1);
        EXPECT_EQ(w.v, 0);
        EXPECT_EQ(driver_record_text(w.t[0].s), driver_record_text(numbered_driver(2)));
        EXPECT_EQ(w.t[0].amp_rms, c.amp_rms) << c.configuration;
        EXPECT_GT(w.t[0].f3, 0);
    }
    // Esc in the chooser makes no design.
    chooser_run chooser(5);
    design_workspace& w = workspace();
    chooser.run.backend().add_keys(keys("<Enter><Esc>"));
    EXPECT_TRUE(chooser.run.run([&] { get_driver_from_file(w.t[w.count], w.v, w.count); }));
    EXPECT_EQ(w.count, 0);
    // With no design there is no current one either, and v stays at -1.
    EXPECT_EQ(w.v, -1);
}

} // namespace
} // namespace tuneloft
