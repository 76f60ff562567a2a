// Code page 437, the encoding of the text bytes on the screen and in driver
// files: each byte's glyph as a Unicode code point, the way back for typed
// characters, and a plain-ASCII stand-in for terminals without UTF-8.
#pragma once

#include <cstddef>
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

// Texts of files shown outside the screen (a terminal, a CSV, a plot's
// legend): a control character could move the cursor, recolour or retitle
// a terminal, so each shows in caret notation, as a terminal echoes it
// ("^[" for ESC, "^G" for BEL, "^?" for DEL). The notation is plain ASCII,
// so it reads the same in UTF-8, in code page 437 and in a CSV that is
// imported again. A record's text field in UTF-8 so:
std::string cp437_text_to_shown_utf8(std::string_view bytes);
void append_cp437_text_shown_utf8(std::string& out, std::string_view bytes);
// How many characters that takes on a terminal (a control byte two).
std::size_t shown_cp437_width(std::string_view bytes);
// A record's bytes with only their control bytes in caret notation, for
// texts drawn with the code page 437 glyphs (a plot's legend).
std::string shown_cp437_bytes(std::string_view bytes);
// A UTF-8 text of a file (a kept design's value or key) so: control
// characters in caret notation, the C1 controls and bytes that are no UTF-8
// as U+FFFD.
std::string shown_utf8_text(std::string_view utf8);

} // namespace tuneloft
