#include "drivers/maintenance.hpp"

#include "drivers/chooser.hpp"
#include "drivers/data_file.hpp"
#include "drivers/driver_list.hpp"
#include "drivers/driver_parameters.hpp"
#include "drivers/safe_file.hpp"
#include "platform/console.hpp"
#include "support/console_input.hpp"

#include <cstring>
#include <string>

namespace tuneloft {

namespace {

// The new content of the current data file: the list without the entry
// `left_out` (-1 for none), then the part of the file beyond the list as it
// stood.
std::string list_content(int left_out) {
    const driver_list_state& s = driver_list();
    std::string content;
    for (int i = 0; i <= s.data_items; ++i)
        if (i != left_out)
            content += driver_record_text(s.list[i]);
    content += s.beyond_list;
    return content;
}

void rewrite_from_list(const char* filename, int left_out) {
    std::string reason = replace_file_content(filename, list_content(left_out));
    if (reason.empty())
        return;
    if (wherex() != 1)
        cprintf("\n\r");
    cprintf("Sorry, %s was not rewritten (%s); it is unchanged.\n\r", filename, reason.c_str());
    any_key();
}

// Only a strictly greater brand moves, so drivers of one brand keep their
// order; bytes compare unsigned, a text that begins another sorts first.
bool brand_after(const driver& a, const driver& b) {
    return std::strncmp(a.brand, b.brand, sizeof a.brand) > 0;
}

void sort_list() {
    driver_list_state& s = driver_list();
    int bound = s.data_items;
    while (bound > 0) {
        int last_exchange = 0;
        for (int i = 0; i < bound; ++i) {
            if (brand_after(s.list[i], s.list[i + 1])) {
                swap(s.list[i], s.list[i + 1]);
                last_exchange = i;
            }
        }
        bound = last_exchange;
    }
}

void show_editor_menu() {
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
    std::string filename = take_filename(answer);
    appending_file file;
    if (!file.open_for_append(filename.c_str())) {
        std::string reason = file.failure();
        cprintf("No data file found. New one being created.\n\r");
        // Only a missing file is created: one that could not be opened for
        // appending is never emptied.
        if (!file.create_new(filename.c_str())) {
            cprintf("Sorry, %s cannot be written (%s).\n\r", filename.c_str(), reason.c_str());
            any_key();
            return;
        }
        any_key();
    }
    driver new_d{};
    get_specs(new_d);
    see_driver_specs(new_d);
    cprintf("Is this correct[Y/N]?\n\r");
    int key = menu_getche();
    if (key == 'N' || key == 'n')
        change_driver(new_d);
    if (!file.append_and_close(driver_record_text(new_d))) {
        cprintf("Sorry, the driver was not added (%s); %s is unchanged.\n\r",
                file.failure().c_str(), filename.c_str());
        any_key();
    }
}

void update_driver() {
    int chosen = select_driver();
    if (chosen == -1)
        return;
    change_driver(driver_list().list[chosen]);
    rewrite_from_list(driver_list().data_filename, -1);
}

void delete_driver() {
    int chosen = select_driver();
    if (chosen == -1)
        return;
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
    std::string reason;
    switch (load_driver_file(filename.c_str(), reason)) {
    case load_outcome::not_opened:
        cprintf("Sorry, file not found.\n\r");
        any_key();
        return;
    case load_outcome::not_read:
        cprintf("Sorry, %s could not be read (%s).\n\r", filename.c_str(), reason.c_str());
        any_key();
        return;
    case load_outcome::loaded:
        break;
    }
    clrscr();
    cprintf("Please wait while sorting drivers.");
    sort_list();
    rewrite_from_list(filename.c_str(), -1);
}

void swap(driver& d1, driver& d2) {
    driver temp = d1;
    d1 = d2;
    d2 = temp;
}

} // namespace tuneloft
