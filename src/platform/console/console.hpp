// The text console the system draws its screens with and reads keys from, in
// the manner of the classic DOS console library: an 80x25 screen of 16
// colours with windows, and keys as DOS codes (a key without a character code
// arrives as 0 and, on the next read, its scan code).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tuneloft {

// Key codes.
inline constexpr int key_enter = 13;
inline constexpr int key_escape = 27;
inline constexpr int key_backspace = 8;
// Scan codes, after a 0.
inline constexpr int scan_home = 71;
inline constexpr int scan_up = 72;
inline constexpr int scan_page_up = 73;
inline constexpr int scan_left = 75;
inline constexpr int scan_right = 77;
inline constexpr int scan_end = 79;
inline constexpr int scan_down = 80;
inline constexpr int scan_page_down = 81;
inline constexpr int scan_insert = 82;
inline constexpr int scan_delete = 83;
inline constexpr int scan_f1 = 59;
inline constexpr int scan_f10 = 68;

// Text window in 1-based screen coordinates; later output, clearing and line
// insertion are confined to it and counted from its top left corner.
void window(int left, int top, int right, int bottom);
struct text_info {
    int winleft, wintop, winright, winbottom;
    int curx, cury; // cursor inside the window
    int textcolor, textbackground;
};
void gettextinfo(text_info* info);
void clrscr();
void gotoxy(int x, int y);
int wherex();
int wherey();
// Formatted output at the cursor in the current colours.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void textcolor(int colour);
void textbackground(int colour);
void clreol();
void insline();
void delline();

// One key without Enter; getche also echoes a printable key at the cursor
// (and goes to column 1 on Enter).
int getch();
int getche();

// Line input into a console buffer: buffer[0] holds the size, buffer[1]
// receives the number of characters typed (at most buffer[0] - 1) and the
// text follows from buffer[2], null-terminated. Returns buffer + 2.
char* cgets(char* buffer);

// Line input of at most `max_chars` characters, echoed at the cursor; keys in
// `refused` are neither stored nor echoed. Enter ends it and is not echoed.
std::string read_text_line(int max_chars, std::string_view refused = {});

// Number prompts: one whole line is read, echoed, and converted as formatted
// input would ("%lf", "%d"); Enter moves to the next line. A line that holds
// no number, a number that is not finite, or an integer outside the 16-bit
// range is not converted: the target keeps its value and the result is
// false. The rest of the line is never left for the next prompt.
bool read_double(double& target);
bool read_int(std::int16_t& target);

} // namespace tuneloft
