#include "platform/terminal/key_decoder.hpp"

#include "platform/console/console.hpp"
#include "platform/console/cp437.hpp"

#include <string>

namespace tuneloft {

namespace {

constexpr int esc = 0x1B;
constexpr std::size_t longest_sequence = 32;

struct letter_key {
    char final_byte;
    int scan;
};

struct number_key {
    int number;
    int scan;
};

struct keypad_key {
    char final_byte;
    std::uint8_t code;
};

// CSI sequences ending in a letter ("ESC [ A", also with modifier
// parameters such as "ESC [ 1 ; 5 A"), and the same letters after SS3
// ("ESC O A", application cursor mode). rxvt sends the lower-case letters
// for shifted and control arrows.
constexpr letter_key letter_keys[] = {
    {'A', scan_up},  {'B', scan_down}, {'C', scan_right},  {'D', scan_left},   {'H', scan_home},
    {'F', scan_end}, {'P', scan_f1},   {'Q', scan_f1 + 1}, {'R', scan_f1 + 2}, {'S', scan_f1 + 3},
    {'a', scan_up},  {'b', scan_down}, {'c', scan_right},  {'d', scan_left}};

// "ESC [ n ~" (and rxvt's ^, $ and @ endings): editing and function keys.
constexpr number_key numbered_keys[] = {
    {1, scan_home},      {2, scan_insert},  {3, scan_delete},  {4, scan_end},     {5, scan_page_up},
    {6, scan_page_down}, {7, scan_home},    {8, scan_end},     {11, scan_f1},     {12, scan_f1 + 1},
    {13, scan_f1 + 2},   {14, scan_f1 + 3}, {15, scan_f1 + 4}, {17, scan_f1 + 5}, {18, scan_f1 + 6},
    {19, scan_f1 + 7},   {20, scan_f1 + 8}, {21, scan_f1 + 9}};

// The Linux console's "ESC [ [ A" to "ESC [ [ E".
constexpr letter_key linux_function_keys[] = {
    {'A', scan_f1}, {'B', scan_f1 + 1}, {'C', scan_f1 + 2}, {'D', scan_f1 + 3}, {'E', scan_f1 + 4}};

// The numeric keypad in application mode ("ESC O p" is 0): the characters
// of its keys, as with Num Lock on.
constexpr keypad_key keypad_keys[] = {
    {'M', key_enter}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'},
    {'o', '/'},       {'X', '='}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},
    {'t', '4'},       {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}};

std::vector<std::uint8_t> extended(int scan) {
    return {0, static_cast<std::uint8_t>(scan)};
}

template <typename Table> const letter_key* find_letter(const Table& table, int final_byte) {
    for (const letter_key& k : table)
        if (k.final_byte == final_byte)
            return &k;
    return nullptr;
}

std::vector<std::uint8_t> from_letter(int final_byte) {
    if (const letter_key* k = find_letter(letter_keys, final_byte))
        return extended(k->scan);
    return {};
}

std::vector<std::uint8_t> from_number(int number) {
    for (const number_key& k : numbered_keys)
        if (k.number == number)
            return extended(k.scan);
    return {};
}

std::vector<std::uint8_t> from_keypad(int final_byte) {
    for (const keypad_key& k : keypad_keys)
        if (k.final_byte == final_byte)
            return {k.code};
    return from_letter(final_byte);
}

std::vector<std::uint8_t> from_code_point(char32_t cp) {
    if (std::optional<std::uint8_t> byte = unicode_to_cp437(cp))
        return {*byte};
    return {};
}

// The first parameter of a CSI sequence, or 1 when it has none.
int first_parameter(const std::string& parameters) {
    int value = 0;
    bool any = false;
    for (char c : parameters) {
        if (c < '0' || c > '9')
            break;
        any = true;
        value = value * 10 + (c - '0');
        if (value > 1000)
            return -1;
    }
    return any ? value : 1;
}

bool is_parameter_byte(int b) {
    return b >= 0x20 && b <= 0x3F;
}
bool is_final_byte(int b) {
    return b >= 0x40 && b <= 0x7E;
}

} // namespace

int key_decoder::next(byte_source& in, int timeout_ms) {
    if (pushed_back_) {
        int b = *pushed_back_;
        pushed_back_.reset();
        return b;
    }
    return in.next_byte(timeout_ms);
}

std::vector<std::uint8_t> key_decoder::read_key(byte_source& in) {
    int b = next(in, -1);
    if (b < 0)
        return {};
    switch (b) {
    case esc:
        return escape_key(in);
    case 127:
    case 8:
        return {key_backspace};
    case '\n':
    case '\r':
        return {key_enter};
    case 0:
        // A NUL would pass for the start of a key without a character code.
        return {};
    default:
        break;
    }
    if (b < 128)
        return {static_cast<std::uint8_t>(b)};
    if (!settings_.utf8)
        return from_code_point(static_cast<char32_t>(b));
    return utf8_character(in, b);
}

std::vector<std::uint8_t> key_decoder::escape_key(byte_source& in) {
    int b = next(in, settings_.escape_timeout_ms);
    if (b == '[')
        return control_sequence(in);
    if (b == 'O')
        return single_shift_sequence(in);
    // A lone Esc; a byte that follows (Alt and a key, or another Esc) is a
    // key of its own.
    if (b >= 0)
        pushed_back_ = b;
    return {key_escape};
}

std::vector<std::uint8_t> key_decoder::control_sequence(byte_source& in) {
    int b = next(in, settings_.sequence_timeout_ms);
    if (b == '[') {
        int final_byte = next(in, settings_.sequence_timeout_ms);
        if (const letter_key* k = find_letter(linux_function_keys, final_byte))
            return extended(k->scan);
        return {};
    }
    std::string parameters;
    // Parameters beyond the longest any key uses are read and dropped, so
    // that an overlong sequence is still swallowed whole.
    while (b >= 0 && is_parameter_byte(b)) {
        if (parameters.size() < longest_sequence)
            parameters.push_back(static_cast<char>(b));
        b = next(in, settings_.sequence_timeout_ms);
    }
    if (b < 0)
        return {};
    if (!is_final_byte(b)) {
        // Not a sequence after all: give back what broke it off.
        if (!is_parameter_byte(b))
            pushed_back_ = b;
        return {};
    }
    if (!parameters.empty() && (parameters[0] == '?' || parameters[0] == '>'))
        return {}; // answers to queries, not keys
    if (b == '~' || b == '^' || b == '$' || b == '@')
        return from_number(first_parameter(parameters));
    return from_letter(b);
}

std::vector<std::uint8_t> key_decoder::single_shift_sequence(byte_source& in) {
    int b = next(in, settings_.sequence_timeout_ms);
    // Some terminals put a modifier digit before the final byte.
    while (b >= '0' && b <= '9')
        b = next(in, settings_.sequence_timeout_ms);
    if (b < 0)
        return {};
    return from_keypad(b);
}

std::vector<std::uint8_t> key_decoder::utf8_character(byte_source& in, int lead) {
    int continuation_bytes = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_bytes = 1;
        cp = static_cast<char32_t>(lead & 0x1F);
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_bytes = 2;
        cp = static_cast<char32_t>(lead & 0x0F);
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_bytes = 3;
        cp = static_cast<char32_t>(lead & 0x07);
    } else {
        return {};
    }
    for (int i = 0; i < continuation_bytes; ++i) {
        int b = next(in, settings_.sequence_timeout_ms);
        if (b < 0)
            return {};
        if ((b & 0xC0) != 0x80) {
            pushed_back_ = b;
            return {};
        }
        cp = (cp << 6) | static_cast<char32_t>(b & 0x3F);
    }
    return from_code_point(cp);
}

} // namespace tuneloft
