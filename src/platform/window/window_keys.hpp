// The window's keys as DOS codes. Characters arrive as text (after the
// keyboard layout and any compose key did their work) and become their code
// page 437 bytes; the keys without a character code, and Enter, Esc,
// Backspace, Tab and the Ctrl letters, arrive as key presses and are looked
// up in the tables of window_keys.cpp.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace tuneloft {

// The codes of a key press: 0 and the scan code for a cursor, editing or
// function key, one code for Enter, Esc, Backspace, Tab and Ctrl with a
// letter, nothing for a key whose character comes as text (or that stands
// for no DOS key).
std::vector<std::uint8_t> dos_codes_of_key(SDL_Keycode key, std::uint16_t modifiers);

// Ctrl-C, which ends the program as it does in the terminal.
bool is_interrupt_key(SDL_Keycode key, std::uint16_t modifiers);

// The code page 437 bytes of typed UTF-8 text; characters code page 437
// lacks, and control characters, are dropped.
std::vector<std::uint8_t> dos_codes_of_text(std::string_view utf8);

} // namespace tuneloft
