#include "platform/console/line_input.hpp"

#include "platform/console/console.hpp"
#include "platform/console/console_state.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tuneloft {

namespace {

// Longest line a number prompt takes.
constexpr int number_line_chars = 79;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view without_leading_blanks(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && is_blank(line[start]))
        ++start;
    return line.substr(start);
}

bool only_blanks(std::string_view text) {
    for (char c : text)
        if (!is_blank(c))
            return false;
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_sign(char c) {
    return c == '+' || c == '-';
}

std::size_t skip_digits(std::string_view text, std::size_t i) {
    while (i < text.size() && is_digit(text[i]))
        ++i;
    return i;
}

// How many characters of `text` an integer takes: a sign, then digits; 0
// when it does not start with one.
std::size_t integer_length(std::string_view text) {
    std::size_t i = text.empty() || !is_sign(text[0]) ? 0 : 1;
    std::size_t end = skip_digits(text, i);
    return end == i ? 0 : end;
}

// How many characters of `text` a decimal real takes: a sign, digits with at
// most one point (at least one digit), and an exponent only where digits
// follow its "e". Only decimal notation counts: the standard conversion
// would also take hexadecimal reals, infinities and NaNs, none of which is a
// number a user means here.
std::size_t decimal_length(std::string_view text) {
    std::size_t i = text.empty() || !is_sign(text[0]) ? 0 : 1;
    std::size_t end = skip_digits(text, i);
    std::size_t digits = end - i;
    if (end < text.size() && text[end] == '.') {
        std::size_t fraction_end = skip_digits(text, end + 1);
        digits += fraction_end - (end + 1);
        end = fraction_end;
    }
    if (digits == 0)
        return 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && is_sign(text[exponent]))
            ++exponent;
        std::size_t exponent_end = skip_digits(text, exponent);
        if (exponent_end > exponent)
            end = exponent_end;
    }
    return end;
}

// The number that makes up the whole line but for blanks around it, or an
// empty text.
std::string whole_line_number(std::string_view line, std::size_t (*length_of)(std::string_view)) {
    std::string_view text = without_leading_blanks(line);
    std::size_t length = length_of(text);
    if (length == 0 || !only_blanks(text.substr(length)))
        return {};
    return std::string(text.substr(0, length));
}

// Takes back the last echoed character: back one cell (up a line when the
// echo had wrapped), a blank, and back again.
void erase_echo() {
    text_screen& s = console_screen();
    if (s.x > 1) {
        put_text(s, "\b \b");
        return;
    }
    if (s.y == 1)
        return;
    int width = window_width(s);
    move_cursor(s, width, s.y - 1);
    put_glyph(s, ' ');
    move_cursor(s, width, s.y - 1);
}

bool is_text_key(int key) {
    return key >= 32 && key != 127;
}

} // namespace

std::optional<double> convert_double(std::string_view line) {
    std::string text = whole_line_number(line, decimal_length);
    if (text.empty())
        return std::nullopt;
    // An underflow gives the nearest representable value, as formatted
    // input does; only an overflow is refused.
    double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int16_t> convert_int16(std::string_view line) {
    std::string text = whole_line_number(line, integer_length);
    if (text.empty())
        return std::nullopt;
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

std::string read_text_line(int max_chars, std::string_view refused) {
    std::string text;
    for (;;) {
        int key = getch();
        if (key == 0) {
            if (getch() == scan_left && !text.empty()) {
                text.pop_back();
                erase_echo();
            }
            continue;
        }
        if (key == key_enter)
            return text;
        if (key == key_backspace) {
            if (!text.empty()) {
                text.pop_back();
                erase_echo();
            }
            continue;
        }
        if (!is_text_key(key) || refused.find(static_cast<char>(key)) != std::string_view::npos)
            continue;
        if (static_cast<int>(text.size()) >= max_chars)
            continue;
        text.push_back(static_cast<char>(key));
        put_glyph(console_screen(), static_cast<std::uint8_t>(key));
    }
}

char* cgets(char* buffer) {
    int size = static_cast<unsigned char>(buffer[0]);
    std::string text = read_text_line(size > 0 ? size - 1 : 0);
    buffer[1] = static_cast<char>(text.size());
    std::memcpy(buffer + 2, text.c_str(), text.size() + 1);
    return buffer + 2;
}

namespace {

std::string read_number_line() {
    std::string line = read_text_line(number_line_chars);
    text_screen& s = console_screen();
    s.x = 1;
    line_feed(s);
    return line;
}

} // namespace

bool read_double(double& target) {
    std::optional<double> value = convert_double(read_number_line());
    if (value)
        target = *value;
    return value.has_value();
}

bool read_int(std::int16_t& target) {
    std::optional<std::int16_t> value = convert_int16(read_number_line());
    if (value)
        target = *value;
    return value.has_value();
}

} // namespace tuneloft
