#include "engine/formatted_text.hpp"

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace tuneloft {

std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The measuring pass uses up its argument list, so the writing pass needs a copy.
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A negative length, vsnprintf's error result, leaves the text empty.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void append_fixed(std::string& out, double value, int decimals) {
    // A double below 1e308 has at most 309 digits before the point.
    char digits[400];
    auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    // Fails only if the digits overflow the buffer, as with several hundred decimals; formatted
    // then sizes its own.
    if (error == std::errc())
        out.append(digits, end);
    else
        out += formatted("%.*f", decimals, value);
}

} // namespace tuneloft
