// Code page 437, the encoding of the text bytes on the screen and in driver
// files: each byte's glyph as a Unicode code point, the way back for typed
// characters, and a plain-ASCII stand-in for terminals without UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

// The glyph of a byte; 0 shows as a blank.
char32_t cp437_to_unicode(std::uint8_t byte);
// The byte of a typed character: ASCII as itself, others where code page 437
// has them (bytes 128 to 255), nothing otherwise.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);
// A printable ASCII character standing for a byte.
char cp437_to_ascii(std::uint8_t byte);
// UTF-8 encoding of one code point.
void append_utf8(std::string& out, char32_t code_point);
// A line of bytes in UTF-8, each byte as its glyph (control bytes too).
std::string cp437_to_utf8(std::string_view bytes);
// A text of a driver file outside the screen (a JSON or CSV file, a shell):
// ASCII bytes, control codes too, as themselves, bytes 128 to 255 as their
// glyphs. The way back gives nothing for text that is not UTF-8 or holds a
// character code page 437 has not.
std::string cp437_text_to_utf8(std::string_view bytes);
// The same, added to the end of `out` (a table of many rows made in one).
void append_cp437_text_utf8(std::string& out, std::string_view bytes);
std::optional<std::string> utf8_to_cp437_text(std::string_view utf8);

} // namespace tuneloft
