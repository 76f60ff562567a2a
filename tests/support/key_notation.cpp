/*
 * Turns readable key scripts into the bytes a program would get from the keyboard: plain
 * characters stand for themselves, and a name in angle brackets is looked up and replaced by its
 * code. A mistyped name or a missing bracket throws, so that a wrong script does not run as
 * different keys.
 */
#include "support/key_notation.hpp"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace tuneloft::testing {

namespace {

struct named_key {
    std::string_view name;
    std::string_view codes;
};

using namespace std::string_view_literals;

// The sv suffix keeps each literal's full length; without it the codes that begin with a zero byte
// would come out empty. Extended keys are two bytes, zero and then the scan code.
constexpr named_key named_keys[] = {
    {"Enter", "\r"sv},    {"Esc", "\x1b"sv},    {"BS", "\b"sv},       {"Tab", "\t"sv},
    {"Up", "\0\x48"sv},   {"Down", "\0\x50"sv}, {"Left", "\0\x4b"sv}, {"Right", "\0\x4d"sv},
    {"Home", "\0\x47"sv}, {"End", "\0\x4f"sv},  {"PgUp", "\0\x49"sv}, {"PgDn", "\0\x51"sv},
    {"Ins", "\0\x52"sv},  {"Del", "\0\x53"sv},  {"F1", "\0\x3b"sv},   {"F2", "\0\x3c"sv},
    {"F3", "\0\x3d"sv},   {"F4", "\0\x3e"sv},   {"F5", "\0\x3f"sv},   {"F6", "\0\x40"sv},
    {"F7", "\0\x41"sv},   {"F8", "\0\x42"sv},   {"F9", "\0\x43"sv},   {"F10", "\0\x44"sv},
    {"lt", "<"sv},        {"NUL", "\0"sv}};

std::string codes_of(std::string_view name) {
    for (const named_key& k : named_keys)
        if (k.name == name)
            return std::string(k.codes);
    // Any byte by its two hex digits: "x1b" gives the same byte as "Esc".
    if (name.size() == 3 && name[0] == 'x')
        return std::string(
            1, static_cast<char>(std::strtol(std::string(name.substr(1)).c_str(), nullptr, 16)));
    throw std::invalid_argument("unknown key <" + std::string(name) + ">");
}

} // namespace

std::string keys(std::string_view notation) {
    std::string out;
    for (std::size_t i = 0; i < notation.size(); ++i) {
        char c = notation[i];
        // Line breaks only lay out the script; a pressed Enter has to be written <Enter>.
        if (c == '\n' || c == '\r')
            continue;
        if (c != '<') {
            out.push_back(c);
            continue;
        }
        std::size_t close = notation.find('>', i);
        if (close == std::string_view::npos)
            throw std::invalid_argument("unclosed < in key notation");
        out += codes_of(notation.substr(i + 1, close - i - 1));
        // Moves to the ">", which the loop's own step then passes: "a<Up>b" gives four bytes, a,
        // 0, 0x48 and b.
        i = close;
    }
    return out;
}

} // namespace tuneloft::testing
