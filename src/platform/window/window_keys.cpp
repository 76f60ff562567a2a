/*
 * Turns SDL key presses and typed text into DOS code bytes. A press is looked up in constant
 * tables in a fixed order and yields two bytes, one or none; text is decoded one code point at a
 * time and mapped to code page 437. A plain character key gives nothing as a press, so that it
 * does not count twice when its text arrives.
 */
#include "platform/window/window_keys.hpp"

#include "platform/console/console.hpp"
#include "platform/console/cp437.hpp"

namespace tuneloft {

namespace {

struct scan_key {
    SDL_Keycode key;
    int scan;
};

struct code_key {
    SDL_Keycode key;
    std::uint8_t code;
};

// F2 to F9 are counted up from scan_f1, which relies on consecutive scan codes.
constexpr scan_key extended_keys[] = {
    {SDLK_UP, scan_up},          {SDLK_DOWN, scan_down},
    {SDLK_LEFT, scan_left},      {SDLK_RIGHT, scan_right},
    {SDLK_HOME, scan_home},      {SDLK_END, scan_end},
    {SDLK_PAGEUP, scan_page_up}, {SDLK_PAGEDOWN, scan_page_down},
    {SDLK_INSERT, scan_insert},  {SDLK_DELETE, scan_delete},
    {SDLK_F1, scan_f1},          {SDLK_F2, scan_f1 + 1},
    {SDLK_F3, scan_f1 + 2},      {SDLK_F4, scan_f1 + 3},
    {SDLK_F5, scan_f1 + 4},      {SDLK_F6, scan_f1 + 5},
    {SDLK_F7, scan_f1 + 6},      {SDLK_F8, scan_f1 + 7},
    {SDLK_F9, scan_f1 + 8},      {SDLK_F10, scan_f10},
};

// The numeric keypad with Num Lock off is the cursor block; with it on, its
// digits come as text.
constexpr scan_key keypad_keys[] = {
    {SDLK_KP_8, scan_up},          {SDLK_KP_2, scan_down},      {SDLK_KP_4, scan_left},
    {SDLK_KP_6, scan_right},       {SDLK_KP_7, scan_home},      {SDLK_KP_1, scan_end},
    {SDLK_KP_9, scan_page_up},     {SDLK_KP_3, scan_page_down}, {SDLK_KP_0, scan_insert},
    {SDLK_KP_PERIOD, scan_delete},
};

constexpr code_key control_keys[] = {
    {SDLK_RETURN, key_enter},
    {SDLK_KP_ENTER, key_enter},
    {SDLK_ESCAPE, key_escape},
    {SDLK_BACKSPACE, key_backspace},
    {SDLK_TAB, 9},
};

template <typename Table> const auto* find_key(const Table& table, SDL_Keycode key) {
    for (const auto& entry : table)
        if (entry.key == key)
            return &entry;
    // The cast gives both returns the same pointer type, which the deduced return type needs.
    return static_cast<decltype(&table[0])>(nullptr);
}

bool ctrl_alone(std::uint16_t modifiers) {
    return (modifiers & KMOD_CTRL) && !(modifiers & (KMOD_ALT | KMOD_GUI));
}

// Decodes one UTF-8 sequence at `pos`; an ill-formed one yields U+FFFD, which
// code page 437 lacks.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos++);
    // A continuation byte in lead position gives -1; only that byte is consumed and decoding goes
    // on at the next.
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return 0xFFFD;
    // The mask drops the length bits: for C3 A9 it is 0x1F, leaving 3, and 3 << 6 | 0x29 makes
    // U+00E9.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // The byte that breaks the sequence is not consumed and starts the next one: E2 41 gives
        // U+FFFD, then A.
        if (pos >= text.size() || (byte(pos) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = cp << 6 | (byte(pos++) & 0x3F);
    }
    return cp;
}

} // namespace

std::vector<std::uint8_t> dos_codes_of_key(SDL_Keycode key, std::uint16_t modifiers) {
    if (const scan_key* k = find_key(extended_keys, key))
        return {0, static_cast<std::uint8_t>(k->scan)};
    if (!(modifiers & KMOD_NUM))
        if (const scan_key* k = find_key(keypad_keys, key))
            return {0, static_cast<std::uint8_t>(k->scan)};
    if (const code_key* k = find_key(control_keys, key))
        return {k->code};
    if (ctrl_alone(modifiers) && key >= SDLK_a && key <= SDLK_z) {
        // Ctrl-J is a line feed, which the console takes for Enter, as the
        // terminal does.
        if (key == SDLK_j)
            return {key_enter};
        // The keycodes of a to z are consecutive, so Ctrl-A gives 1 and Ctrl-Z 26.
        return {static_cast<std::uint8_t>(key - SDLK_a + 1)};
    }
    return {};
}

// dos_codes_of_key gives 3 for the same press, so a caller that wants the interrupt has to ask
// here as well.
bool is_interrupt_key(SDL_Keycode key, std::uint16_t modifiers) {
    return key == SDLK_c && ctrl_alone(modifiers);
}

std::vector<std::uint8_t> dos_codes_of_text(std::string_view utf8) {
    std::vector<std::uint8_t> codes;
    // Each call consumes at least one byte, so the loop ends on ill-formed text too.
    for (std::size_t pos = 0; pos < utf8.size();)
        if (std::optional<std::uint8_t> byte = unicode_to_cp437(next_code_point(utf8, pos)))
            codes.push_back(*byte);
    return codes;
}

} // namespace tuneloft
