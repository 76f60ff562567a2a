/*
 * Keeps one text screen for the process and turns the console calls into operations on it, so
 * output changes the model without presenting it. The picture goes out when a key is read: getch
 * hands the screen, with the graphics surface if one is shown, to the active backend and then asks
 * it for a key. A flag shared by getch and getche remembers that a 0 was read and that its scan
 * code comes next.
 */
#include "platform/console/console.hpp"

#include "platform/backend.hpp"
#include "platform/console/console_state.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/snapshot.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tuneloft {

namespace {

struct console_module {
    text_screen screen;
    bool scan_code_next = false; // the last key read was 0
};

console_module& state() {
    static console_module module;
    return module;
}

bool echoes_as_glyph(int key) {
    return key >= 32 && key != 127;
}

} // namespace

text_screen& console_screen() {
    return state().screen;
}

void reset_console() {
    state() = console_module{};
}

void window(int left, int top, int right, int bottom) {
    set_window(state().screen, left, top, right, bottom);
}

void gettextinfo(text_info* info) {
    const text_screen& s = state().screen;
    *info = text_info{s.win.left, s.win.top, s.win.right, s.win.bottom, s.x, s.y, s.fg, s.bg};
}

void clrscr() {
    clear_window(state().screen);
}

void gotoxy(int x, int y) {
    move_cursor(state().screen, x, y);
}

int wherex() {
    return state().screen.x;
}

int wherey() {
    return state().screen.y;
}

int cprintf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it works on a copy and `args` stays fresh
    // for the pass that writes the text.
    std::va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) {
        va_end(args);
        return length;
    }
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    put_text(state().screen, std::string_view(text.data(), static_cast<std::size_t>(length)));
    return length;
}

void textcolor(int colour) {
    set_text_colour(state().screen, colour);
}

void textbackground(int colour) {
    set_background_colour(state().screen, colour);
}

void clreol() {
    clear_to_end_of_line(state().screen);
}

void insline() {
    insert_line(state().screen);
}

void delline() {
    delete_line(state().screen);
}

int getch() {
    console_module& c = state();
    // A scan code belongs to a key press already begun, so its read neither shows the screen again
    // nor writes a second snapshot.
    bool scan_half = c.scan_code_next;
    if (!scan_half) {
        // A graphics screen waiting for a key is kept as a snapshot when the
        // user asked for them.
        if (graphics_screen_open())
            write_snapshot_if_wanted(graphics_surface());
        active_backend().show(c.screen, shown_graphics_surface());
    }
    // Cleared before the read because next_key may throw, and a flag left set would mark the next
    // key as a scan code.
    c.scan_code_next = false;
    int key = active_backend().next_key();
    c.scan_code_next = !scan_half && key == 0;
    return key;
}

int getche() {
    // Taken before getch changes the flag: the scan code of the up arrow, 72, would otherwise echo
    // as "H".
    bool scan_half = state().scan_code_next;
    int key = getch();
    if (scan_half || key == 0)
        return key;
    if (key == key_enter)
        state().screen.x = 1;
    else if (echoes_as_glyph(key))
        put_glyph(state().screen, static_cast<std::uint8_t>(key));
    return key;
}

} // namespace tuneloft
