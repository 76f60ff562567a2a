#include "drivers/chooser.hpp"

#include "alignment/box_configuration.hpp"
#include "drivers/driver_list.hpp"
#include "drivers/driver_parameters.hpp"
#include "engine/design_edits.hpp"
#include "platform/console/console.hpp"
#include "platform/installation.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace tuneloft {

namespace {

constexpr int white = 15;
constexpr int yellow = 14;
constexpr int list_lines = 23;

void write_entry(const driver& d) {
    cprintf("%-20s    %-10s    %-40s", d.brand, d.model, d.name);
}

void write_entry_line(const driver& d) {
    cprintf("%-20s    %-10s    %-40s\n\r", d.brand, d.model, d.name);
}

const driver& selected() {
    driver_list_state& s = driver_list();
    return s.list[s.select];
}

void redraw_top_line() {
    gotoxy(1, 1);
    clreol();
    textcolor(white);
    write_entry(selected());
}

// Up: the list moves down one line under the new selection.
void move_up() {
    driver_list_state& s = driver_list();
    if (s.select == 0) {
        redraw_top_line();
        return;
    }
    --s.select;
    gotoxy(1, 1);
    insline();
    textcolor(white);
    write_entry(selected());
    gotoxy(1, 2);
    clreol();
    textcolor(yellow);
    write_entry(s.list[s.select + 1]);
}

// Down: the list moves up one line and the bottom line shows the driver 22
// places below the new selection, if there is one.
void move_down() {
    driver_list_state& s = driver_list();
    if (s.select == s.data_items) {
        redraw_top_line();
        return;
    }
    ++s.select;
    gotoxy(1, 1);
    delline();
    redraw_top_line();
    int bottom = s.select + list_lines - 1;
    if (bottom <= s.data_items) {
        gotoxy(1, list_lines);
        clreol();
        textcolor(yellow);
        write_entry(s.list[bottom]);
    }
}

void jump_to(int index) {
    driver_list_state& s = driver_list();
    s.select = static_cast<std::int16_t>(std::clamp(index, 0, static_cast<int>(s.data_items)));
    select_screen();
}

// The driver's page and the question; true when the user accepts it.
bool confirmed() {
    textcolor(yellow);
    see_driver_specs(selected());
    cprintf("Is this the driver you want[Y/N]?");
    int key = menu_getche();
    return key != 'N' && key != 'n';
}

void show_chooser_screen() {
    window(1, 1, 80, 25);
    clrscr();
    cprintf("Return--select white | Up, Down, PgUp, PgDown, Home, End--move | Esc--cancel\n\r");
    cprintf("Drivers in this file: %03d              Max drivers in each file: 200",
            driver_list().data_items + 1);
    window(1, 3, 80, 25);
    select_screen();
}

// A first start, in a directory without a data file, tells the user what
// to type.
void name_the_sample_file() {
    std::string sample = installed_sample_file();
    if (!sample.empty())
        cprintf("The sample driver file is %s.\n\r", sample.c_str());
}

// Loads the file named at the prompt; false, after telling the user why,
// when there is nothing to choose from.
bool load_for_choosing() {
    driver_list_state& s = driver_list();
    cprintf("Please enter the filename to read from (Default is %s).\n\r", s.data_filename);
    char answer[filename_size];
    readstring(answer, filename_size);
    return load_drivers_or_say_why(take_filename(answer), true);
}

} // namespace

bool load_drivers_or_say_why(const char* filename, bool name_the_sample) {
    std::string reason;
    switch (load_driver_file(filename, reason)) {
    case load_outcome::not_opened:
        cprintf("Sorry, file not found.\n\r");
        if (name_the_sample && std::strcmp(filename, default_data_filename) == 0)
            name_the_sample_file();
        any_key();
        return false;
    case load_outcome::not_a_file:
        cprintf("Sorry, %s is %s, not a driver file.\n\r", filename, reason.c_str());
        any_key();
        return false;
    case load_outcome::not_read:
        cprintf("Sorry, %s could not be read (%s).\n\r", filename, reason.c_str());
        any_key();
        return false;
    case load_outcome::loaded:
        break;
    }
    if (driver_list().data_items < 0) {
        cprintf("Sorry, %s holds no drivers.\n\r", filename);
        any_key();
        return false;
    }
    return true;
}

void select_screen() {
    driver_list_state& s = driver_list();
    clrscr();
    int last = std::min(s.select + list_lines - 1, static_cast<int>(s.data_items));
    textcolor(white);
    write_entry_line(s.list[s.select]);
    textcolor(yellow);
    for (int i = s.select + 1; i < last; ++i)
        write_entry_line(s.list[i]);
    // The 23rd line gets no line end, so the window never scrolls.
    if (last != s.select)
        write_entry(s.list[last]);
}

int select_driver() {
    driver_list_state& s = driver_list();
    clrscr();
    s.select = s.select_hold;
    s.data_items = 0;
    if (!load_for_choosing())
        return -1;
    if (s.select > s.data_items)
        s.select = s.data_items;
    show_chooser_screen();
    for (;;) {
        gotoxy(1, 1);
        // Raw key bytes: a cursor key's 0 only redraws the top line, and its
        // scan code is then dispatched like any other byte.
        int key = getche();
        switch (key) {
        case key_enter:
            if (confirmed()) {
                s.select_hold = s.select;
                return s.select;
            }
            select_screen();
            break;
        case key_escape:
            textcolor(yellow);
            return -1;
        case scan_up:
        case '8':
            move_up();
            break;
        case scan_down:
        case '2':
            move_down();
            break;
        case scan_page_up:
        case '9':
            jump_to(s.select - list_lines);
            break;
        case scan_page_down:
        case '3':
            jump_to(s.select + list_lines);
            break;
        case scan_home:
        case '7':
            jump_to(0);
            break;
        case scan_end:
        case '1':
            jump_to(s.data_items);
            break;
        default:
            redraw_top_line();
            break;
        }
    }
}

int choose_driver_from_file(driver& new_d) {
    int chosen = select_driver();
    if (chosen == -1)
        return 0;
    new_d = driver_list().list[chosen];
    return 1;
}

void get_driver_from_file(box& t, std::int16_t& v, std::int16_t& count) {
    driver chosen;
    if (choose_driver_from_file(chosen) == 0)
        return;
    v = count;
    ++count;
    t.s = chosen;
    box_configuration(t);
    t.amp_rms = starting_amp_rms(t);
    calculate_response(t);
}

} // namespace tuneloft
