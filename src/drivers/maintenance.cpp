/*
 * Runs the editor menu and its four actions on a driver data file. Update, delete and sort work
 * from the shared driver list and send it back to disk through rewrite_from_list. Adding bypasses
 * the list: it checks the file first, collects the new driver, and hands change_file the finished
 * record text. The current file name is shared state too, so a name typed for one action is the
 * default of the next.
 */
#include "drivers/maintenance.hpp"

#include "drivers/chooser.hpp"
#include "drivers/driver_list.hpp"
#include "drivers/driver_parameters.hpp"
#include "engine/driver_file.hpp"
#include "platform/console/console.hpp"
#include "storage/safe_file.hpp"
#include "support/console_input.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

namespace {

void start_message_line() {
    // Any column but the first means that text is already on the line, such as the sorting notice,
    // which ends without a line break.
    if (wherex() != 1)
        cprintf("\n\r");
}

// Rewrites the loaded file from the list, unless another program changed
// the file since it was loaded: its changes are never overwritten.
void rewrite_from_list(const char* filename, int left_out) {
    // The lambda is given the file's content at the time of writing, which lets list_rewrite
    // compare it with what was loaded.
    change_result written = change_file(
        filename, [left_out](std::string_view current) { return list_rewrite(current, left_out); });
    if (written.ok())
        return;
    start_message_line();
    if (written.result == change_result::outcome::changed_meanwhile)
        cprintf("Sorry, %s changed since it was read; nothing was written.\n\r", filename);
    else
        cprintf("Sorry, %s was not rewritten (%s); it is unchanged.\n\r", filename,
                written.reason.c_str());
    any_key();
}

// Makes sure the named file can take a new driver before it is typed in:
// a missing file is created without a word, as opening it for appending
// would; a file that cannot be written, and a name that stands for no file,
// are refused with the reason.
bool ready_for_addition(const char* filename) {
    file_status status = status_of(filename);
    std::string reason;
    switch (status.kind) {
    case file_kind::missing:
        // Here and for write_access_problem, an empty text means success, and any other text is
        // the reason printed below.
        reason = create_new_file(filename);
        if (reason.empty())
            return true;
        break;
    case file_kind::regular:
        reason = write_access_problem(filename);
        if (reason.empty())
            return true;
        break;
    case file_kind::unknown:
        reason = status.reason;
        break;
    // The remaining kinds come with no error text, so they get a sentence of their own and skip
    // the shared message.
    default:
        cprintf("Sorry, %s is %s, not a driver file.\n\r", filename, kind_text(status.kind));
        any_key();
        return false;
    }
    cprintf("Sorry, %s cannot be written (%s).\n\r", filename, reason.c_str());
    any_key();
    return false;
}

void show_editor_menu() {
    // Set on every pass, so that clrscr clears the full 80 by 25 screen whatever window an action
    // left behind.
    window(1, 1, 80, 25);
    clrscr();
    gotoxy(1, 10);
    cprintf("[U] Update a driver\n\r");
    cprintf("[A] Add a driver\n\r");
    cprintf("[D] Delete a driver\n\r");
    cprintf("[S] Sort driver list\n\r");
    cprintf("[Esc] Return to main menu\n\r");
}

} // namespace

void edit_driver_specifications() {
    // Zero is not Esc, so the menu appears at least once. Esc itself passes through the default
    // case and ends the loop at its condition.
    int key = 0;
    while (key != key_escape) {
        show_editor_menu();
        key = menu_getche();
        switch (key) {
        case 'U':
        case 'u':
            update_driver();
            break;
        case 'A':
        case 'a':
            add_driver();
            break;
        case 'D':
        case 'd':
            delete_driver();
            break;
        case 'S':
        case 's':
            sort_drivers();
            break;
        default:
            break;
        }
    }
}

void add_driver() {
    clrscr();
    cprintf("Please enter the filename to add to (Default is %s).\n\r",
            driver_list().data_filename);
    char answer[filename_size];
    readstring(answer, filename_size);
    // Copied into a string because take_filename returns a pointer into the shared state, not a
    // name of the caller's own.
    std::string filename = take_filename(answer);
    if (!ready_for_addition(filename.c_str()))
        return;
    driver new_d{};
    get_specs(new_d);
    see_driver_specs(new_d);
    cprintf("Is this correct[Y/N]?\n\r");
    int key = menu_getche();
    // Any key but N accepts the driver. After N the change menu runs once, and its outcome is
    // taken without asking again.
    if (key == 'N' || key == 'n')
        change_driver(new_d);
    std::string record = driver_record_text(new_d);
    change_result added = change_file(filename.c_str(), [&](std::string_view current) {
        // The optional is never empty here, while list_rewrite may decline: a new record does not
        // depend on what was loaded earlier.
        return std::optional<file_change>(addition_to(current, record));
    });
    if (!added.ok()) {
        cprintf("Sorry, the driver was not added (%s); %s is unchanged.\n\r", added.reason.c_str(),
                filename.c_str());
        any_key();
    }
}

void update_driver() {
    int chosen = select_driver();
    if (chosen == -1)
        return;
    // The edit is made in the shared list itself, which is then written out; -1 leaves no entry
    // out.
    change_driver(driver_list().list[chosen]);
    rewrite_from_list(driver_list().data_filename, -1);
}

void delete_driver() {
    int chosen = select_driver();
    if (chosen == -1)
        return;
    // The list in memory keeps the entry; it is only left out of the content that is written.
    rewrite_from_list(driver_list().data_filename, chosen);
}

void sort_drivers() {
    driver_list_state& s = driver_list();
    clrscr();
    s.data_items = 0;
    cprintf("Please enter the filename to read from (Default is %s).\n\r", s.data_filename);
    char answer[filename_size];
    readstring(answer, filename_size);
    std::string filename = take_filename(answer);
    if (!load_drivers_or_say_why(filename.c_str()))
        return;
    clrscr();
    cprintf("Please wait while sorting drivers.");
    // Sorting moves the entries but not the stored mark and end, so the check against the loaded
    // file still holds.
    sort_list(s);
    rewrite_from_list(filename.c_str(), -1);
}

} // namespace tuneloft
