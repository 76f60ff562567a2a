// The driver database editor: its menu, and add, update, delete and sort as
// round trips on files in a temporary directory.
#include "drivers/driver_list.hpp"
#include "drivers/maintenance.hpp"
#include "engine/data_file.hpp"
#include "support/driver_files.hpp"
#include "support/key_notation.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::entered_record;
using testing::entry_keys;
using testing::keys;
using testing::named_record;
using testing::numbered_driver;
using testing::numbered_record;
using testing::read_bytes;
using testing::scripted_run;
using testing::write_bytes;

// Queues the typed keys and runs one operation on them. The result is true when the operation came
// to its end, and false when the keys ran out while it still waited for one. Calling it again with
// the same run continues the session, which lets a test follow a remembered file name or selection
// from one operation to the next.
bool run_operation(scripted_run& run, void (*operation)(), const std::string& typed) {
    run.backend().add_keys(keys(typed));
    return run.run(operation);
}

TEST(DriverEditor, ShowsItsMenuAndTakesNoScanCodeForALetter) {
    testing::working_directory dir;
    write_bytes("speaker.dat", testing::numbered_drivers_text(3));
    scripted_run run("");
    // F7, F10 and Delete have the scan codes of "A", "D" and "S".
    EXPECT_TRUE(run_operation(run, edit_driver_specifications, "x<F7><F10><Del><Up><Esc>"));
    // An operation started by mistake would put its file name prompt in row 1, so empty rows above
    // the menu show that none was started.
    for (int r = 1; r <= 9; ++r)
        EXPECT_EQ(run.row(r), "") << r;
    EXPECT_EQ(run.row(10), "[U] Update a driver");
    EXPECT_EQ(run.row(11), "[A] Add a driver");
    EXPECT_EQ(run.row(12), "[D] Delete a driver");
    EXPECT_EQ(run.row(13), "[S] Sort driver list");
    EXPECT_EQ(run.row(14), "[Esc] Return to main menu");
    EXPECT_EQ(read_bytes("speaker.dat"), testing::numbered_drivers_text(3));
}

// Each case types a single letter and nothing more, so the operation stops at its first prompt and
// the run ends with false. That leaves the prompt on the screen to be compared.
TEST(DriverEditor, EachLetterInEitherCaseStartsItsOperation) {
    struct letter_case {
        const char* key;
        const char* first_row;
    };
    const letter_case cases[] = {
        {"U", "Please enter the filename to read from (Default is speaker.dat)."},
        {"u", "Please enter the filename to read from (Default is speaker.dat)."},
        {"A", "Please enter the filename to add to (Default is speaker.dat)."},
        {"a", "Please enter the filename to add to (Default is speaker.dat)."},
        {"D", "Please enter the filename to read from (Default is speaker.dat)."},
        {"d", "Please enter the filename to read from (Default is speaker.dat)."},
        {"S", "Please enter the filename to read from (Default is speaker.dat)."},
        {"s", "Please enter the filename to read from (Default is speaker.dat)."},
    };
    for (const letter_case& c : cases) {
        // A new run for each letter keeps the prompt of the case before from passing for this one.
        scripted_run run("");
        EXPECT_FALSE(run_operation(run, edit_driver_specifications, c.key));
        EXPECT_EQ(run.row(1), c.first_row) << c.key;
    }
}

TEST(DriverEditor, AddAppendsTheEnteredDriverToTheFile) {
    testing::working_directory dir;
    std::string before = testing::numbered_drivers_text(3);
    write_bytes("speaker.dat", before);
    scripted_run run("");
    // Enter takes the default file, entry_keys fills in a complete driver, and "y" answers the
    // question whether it is correct.
    EXPECT_TRUE(run_operation(run, add_driver, "<Enter>" + entry_keys("Acme") + "y"));
    EXPECT_EQ(run.row(13), "Is this correct[Y/N]?");
    // The old bytes must stand unchanged in front of the new record.
    EXPECT_EQ(read_bytes("speaker.dat"), before + entered_record("Acme"));
}

TEST(DriverEditor, AddCreatesAMissingFileWithoutAWordAndTheNameBecomesTheDefault) {
    testing::working_directory dir;
    scripted_run run("");
    EXPECT_TRUE(run_operation(run, add_driver, "new.dat<Enter>" + entry_keys("Acme") + "Y"));
    EXPECT_EQ(read_bytes("new.dat"), entered_record("Acme"));
    EXPECT_STREQ(driver_list().data_filename, "new.dat");
    // Enter alone must now lead to new.dat, where the second driver goes after the first.
    EXPECT_TRUE(run_operation(run, add_driver, "<Enter>" + entry_keys("Bolt") + "Y"));
    EXPECT_EQ(read_bytes("new.dat"), entered_record("Acme") + entered_record("Bolt"));

    // The entry follows the file name at once, whether the file is new or
    // not: the new file is made before the driver is typed in.
    for (bool exists : {false, true}) {
        // The keys end after the file name, so the run stops at the first question about the
        // driver. The first pass makes other.dat and the second finds it there, still empty.
        scripted_run created(keys("other.dat<Enter>"));
        EXPECT_FALSE(created.run(add_driver));
        EXPECT_NE(created.row_of("Manufacturer?"), 0) << exists;
        EXPECT_EQ(created.row_of("No data file found"), 0) << exists;
        EXPECT_EQ(created.row_of("Hit any key"), 0) << exists;
        // The file exists at this point but holds nothing, since no driver has been entered and
        // confirmed.
        EXPECT_EQ(read_bytes("other.dat"), "") << exists;
    }
}

TEST(DriverEditor, AddWithNShowsTheChangeMenuOnceAndAppendsTheChangedDriver) {
    testing::working_directory dir;
    scripted_run run("");
    // "N" opens the change menu, "1" picks the manufacturer, "Bolt" and Enter replace it, and the
    // last Enter leaves the menu.
    EXPECT_TRUE(
        run_operation(run, add_driver, "<Enter>" + entry_keys("Acme") + "N1Bolt<Enter><Enter>"));
    EXPECT_EQ(read_bytes("speaker.dat"), entered_record("Bolt"));
    // With no key left over and the run at its end, the driver was saved straight from the change
    // menu, without asking again whether it is correct.
    EXPECT_EQ(run.backend().keys_left(), 0u);
}

TEST(DriverEditor, AddToADirectoryWritesNothingAndSaysWhy) {
    testing::working_directory dir;
    fs::create_directory("folder");
    scripted_run run("");
    // The "x" answers the request to hit a key; without it the run would end with false.
    EXPECT_TRUE(run_operation(run, add_driver, "folder<Enter>x"));
    EXPECT_EQ(run.row(3), "Sorry, folder is a directory, not a driver file.");
    EXPECT_EQ(run.row(4), "Hit any key to continue.");
    EXPECT_TRUE(fs::is_directory("folder"));
}

TEST(DriverEditor, UpdateChangesTheChosenDriverAndRewritesTheFile) {
    testing::working_directory dir;
    write_bytes("speaker.dat", testing::numbered_drivers_text(3));
    scripted_run run("");
    // Down and Enter choose the second driver and "y" confirms it. In the change menu "1" sets the
    // manufacturer to Acme, "c" sets rms to 75, and the last Enter leaves the menu and saves.
    EXPECT_TRUE(
        run_operation(run, update_driver, "<Enter><Down><Enter>y1Acme<Enter>c75<Enter><Enter>"));
    // The change menu stands in the list window, under the two header rows.
    EXPECT_EQ(run.row(1), "Return--select white | Up, Down, PgUp, PgDown, Home, End--move | "
                          "Esc--cancel");
    EXPECT_EQ(run.row(3), "[1] Manufacturer: Acme");
    // The expected record is the second driver with just the two typed changes, so a change to
    // some other field would show up as a difference in the file.
    driver changed = numbered_driver(2, "Acme");
    changed.rms = 75;
    EXPECT_EQ(read_bytes("speaker.dat"),
              numbered_record(1) + driver_record_text(changed) + numbered_record(3));
}

TEST(DriverEditor, UpdateThatChangesNothingStillRewritesTheFileInItsOwnForm) {
    testing::working_directory dir;
    std::string canonical = testing::numbered_drivers_text(3);
    write_bytes("speaker.dat", canonical);
    scripted_run run("");
    // Enter takes the default file, the second Enter chooses the highlighted driver, "y" confirms
    // it, and the last Enter leaves the change menu with nothing typed.
    EXPECT_TRUE(run_operation(run, update_driver, "<Enter><Enter>y<Enter>"));
    EXPECT_EQ(read_bytes("speaker.dat"), canonical);
    // A hand-written file comes back in the system's form, its truncated last
    // record carried over as it stood.
    write_bytes("hand.dat", "A@B@C@\n1 2  3 4 5\n6 7 8 9\nX@Y@Z@\n");
    EXPECT_TRUE(run_operation(run, update_driver, "hand.dat<Enter><Enter>y<Enter>"));
    // The whole record loses its uneven spacing and takes the form that named_record gives, while
    // the incomplete one keeps its bytes, bare line feeds included.
    EXPECT_EQ(read_bytes("hand.dat"), named_record("A", "B", "C") + "X@Y@Z@\n");
}

TEST(DriverEditor, EscOrAMissingFileWritesNothing) {
    testing::working_directory dir;
    std::string before = testing::numbered_drivers_text(3);
    write_bytes("speaker.dat", before);
    scripted_run run("");
    // Esc in the chooser is a normal end of the operation, so the run gives true although nothing
    // was chosen.
    EXPECT_TRUE(run_operation(run, update_driver, "<Enter><Esc>"));
    EXPECT_TRUE(run_operation(run, delete_driver, "<Enter><Esc>"));
    // The chooser leaves its list window current, so the prompts follow there.
    EXPECT_TRUE(run_operation(run, delete_driver, "gone.dat<Enter>x"));
    EXPECT_EQ(run.row_of("Sorry, file not found."), 5);
    // Sort reads its file without the chooser, yet must refuse a missing one in the same way.
    EXPECT_TRUE(run_operation(run, sort_drivers, "gone.dat<Enter>x"));
    EXPECT_EQ(run.row_of("Sorry, file not found."), 5);
    // Checked after all four operations, so none of them may have touched the file.
    EXPECT_EQ(read_bytes("speaker.dat"), before);
    // Unlike add, which makes a missing file, these operations must not leave one behind under the
    // mistyped name.
    EXPECT_FALSE(fs::exists("gone.dat"));
}

TEST(DriverEditor, DeleteRewritesTheFileWithoutTheChosenDriver) {
    testing::working_directory dir;
    write_bytes("speaker.dat", testing::numbered_drivers_text(3));
    scripted_run run("");
    // Down moves to the second of the three drivers, and "y" confirms the deletion.
    EXPECT_TRUE(run_operation(run, delete_driver, "<Enter><Down><Enter>y"));
    EXPECT_EQ(read_bytes("speaker.dat"), numbered_record(1) + numbered_record(3));
    // The list stays as loaded; the next operation loads the file again.
    EXPECT_EQ(driver_list().data_items, 2);
    // The remembered selection now highlights the driver that followed.
    EXPECT_TRUE(run_operation(run, delete_driver, "<Enter><Enter>y"));
    // No Down was typed this time: the highlight was still on the second place, where driver 3 had
    // moved up, so driver 1 is left.
    EXPECT_EQ(read_bytes("speaker.dat"), numbered_record(1));
    // Deleting the only driver leaves an empty file.
    EXPECT_TRUE(run_operation(run, delete_driver, "<Enter><Enter>y"));
    // The file itself must stay when its last driver goes.
    EXPECT_TRUE(fs::exists("speaker.dat"));
    EXPECT_EQ(read_bytes("speaker.dat"), "");
}

// Checks the order in two steps: brands alone in the table, then equal brands told apart by their
// models. The result is compared as a whole file, so records must move as units and keep their
// bytes.
TEST(DriverEditor, SortOrdersByBrandBytesAndKeepsTheOrderOfEqualBrands) {
    struct sort_case {
        const char* what;
        std::vector<std::string> brands, sorted;
    };
    // The order is that of unsigned byte values: space is 32, "9" is 57, "Z" is 90 and "a" is 97.
    // Bytes such as 0x82 must come after "z", which is 122; compared as signed characters they
    // would be negative and come first.
    const sort_case cases[] = {
        {"case counts", {"b", "A", "a", "B"}, {"A", "B", "a", "b"}},
        {"a beginning sorts first", {"Acer", "Ace", "Ac"}, {"Ac", "Ace", "Acer"}},
        {"digits and the space before letters", {"Z", "9", " z", "a"}, {" z", "9", "Z", "a"}},
        {"bytes above 127 after every letter", {"\x82t", "zz", "\xe1"}, {"zz", "\x82t", "\xe1"}},
        {"one driver", {"Only"}, {"Only"}},
        {"already sorted", {"A", "B", "C"}, {"A", "B", "C"}},
    };
    for (const sort_case& c : cases) {
        // Each case has a directory of its own, so the file of one case cannot reach the next.
        testing::working_directory dir;
        std::string before, after;
        for (const std::string& b : c.brands)
            before += named_record(b);
        for (const std::string& b : c.sorted)
            after += named_record(b);
        write_bytes("speaker.dat", before);
        scripted_run run("");
        EXPECT_TRUE(run_operation(run, sort_drivers, "<Enter>")) << c.what;
        EXPECT_EQ(read_bytes("speaker.dat"), after) << c.what;
        EXPECT_EQ(run.row(1), "Please wait while sorting drivers.") << c.what;
    }
    // Equal brands keep their file order, whatever their models.
    testing::working_directory dir;
    // The models run against the alphabet within each brand: "y" stands before "b" for A, and "z"
    // before "a" for B. A sort that also looked at models, or did not keep equal brands in order,
    // would swap them.
    write_bytes("speaker.dat", named_record("B", "z") + named_record("A", "y") +
                                   named_record("B", "a") + named_record("A", "b"));
    scripted_run run("");
    EXPECT_TRUE(run_operation(run, sort_drivers, "<Enter>"));
    EXPECT_EQ(read_bytes("speaker.dat"), named_record("A", "y") + named_record("A", "b") +
                                             named_record("B", "z") + named_record("B", "a"));
}

TEST(DriverEditor, SortsPromptNamesTheCurrentDataFile) {
    testing::working_directory dir;
    write_bytes("other.dat", named_record("b") + named_record("a"));
    scripted_run run("");
    // Typing a name here also makes it the default for the operations that follow in this run.
    EXPECT_TRUE(run_operation(run, sort_drivers, "other.dat<Enter>"));
    EXPECT_EQ(read_bytes("other.dat"), named_record("a") + named_record("b"));
    // Puts the file out of order again, so that the later sort has something to do.
    write_bytes("other.dat", named_record("d") + named_record("c"));
    // With no keys the operation stops at its prompt, which leaves row 1 to be read and the file
    // unsorted.
    EXPECT_FALSE(run_operation(run, sort_drivers, ""));
    EXPECT_EQ(run.row(1), "Please enter the filename to read from (Default is other.dat).");
    EXPECT_TRUE(run_operation(run, sort_drivers, "<Enter>"));
    EXPECT_EQ(read_bytes("other.dat"), named_record("c") + named_record("d"));
    // The chooser's and the add's prompts offer it too.
    EXPECT_FALSE(run_operation(run, add_driver, ""));
    EXPECT_EQ(run.row(1), "Please enter the filename to add to (Default is other.dat).");
}

TEST(DriverEditor, RoundTripsKeepEveryOtherRecordByteForByte) {
    testing::working_directory dir;
    write_bytes("speaker.dat", testing::numbered_drivers_text(12));
    scripted_run run("");
    // Add two, update the 5th, delete the 1st, sort: every file on the way
    // is valid and holds exactly the drivers it should.
    EXPECT_TRUE(run_operation(run, add_driver, "<Enter>" + entry_keys("Brand000") + "y"));
    EXPECT_TRUE(run_operation(run, add_driver, "<Enter>" + entry_keys("Aardvark") + "y"));
    // Home comes first because the chooser remembers its selection; four Downs from the first
    // driver then reach the fifth. In the change menu "9" sets fs to 44.
    EXPECT_TRUE(run_operation(run, update_driver,
                              "<Enter><Home><Down><Down><Down><Down><Enter>y9"
                              "44<Enter><Enter>"));
    // Home is needed again, as the highlight would otherwise still be on the driver just updated.
    EXPECT_TRUE(run_operation(run, delete_driver, "<Enter><Home><Enter>y"));
    // An empty text means that no problem was found. Checking before the sort as well keeps a bad
    // file from being blamed on the wrong step.
    EXPECT_EQ(testing::driver_file_problem(read_bytes("speaker.dat")), "");
    EXPECT_TRUE(run_operation(run, sort_drivers, "<Enter>"));
    std::string file = read_bytes("speaker.dat");
    EXPECT_EQ(testing::driver_file_problem(file), "");
    driver fifth = numbered_driver(5);
    fifth.fs = 44;
    // Both added drivers were appended at the end, Brand000 first, so the sort has to bring them
    // to the front and swap them.
    std::string expected = entered_record("Aardvark") + entered_record("Brand000");
    // Starts at 2 because driver 1 was deleted; driver 5 is the one with the changed fs.
    for (int n = 2; n <= 12; ++n)
        expected += n == 5 ? driver_record_text(fifth) : numbered_record(n);
    EXPECT_EQ(file, expected);
}

} // namespace
} // namespace tuneloft
