/*
 * Translates between code page 437 bytes, Unicode code points and UTF-8 by table lookup and bit
 * arithmetic. Two kinds of text pass through it: screen bytes, where control codes have glyphs of
 * their own, and file texts, where control codes are either kept as they are or written in caret
 * notation for display. The string functions go byte by byte through the single-character ones,
 * and the append variants do the work for those that return a new string. Decoding UTF-8 comes in
 * a form that refuses the whole text at the first problem and a form that replaces what it can't
 * show.
 */
#include "platform/console/cp437.hpp"

namespace tuneloft {

namespace {

// Glyphs of the bytes 0 to 31 and 127; 32 to 126 are ASCII.
constexpr char32_t low_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t glyph_127 = 0x2302;

// Glyphs of the bytes 128 to 255.
constexpr char32_t high_glyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// ASCII stand-ins for the bytes 128 to 255: accented letters lose their
// accents, lines and blocks become the nearest ASCII drawing characters.
constexpr char high_ascii[129] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
                                 "aiounNao?--24!<>###||||++||+++++"
                                 "+--|-+||++--|-+----++++++++#####"
                                 "aBGpSsmtPTOdifen=+><()/=o..Vn2# ";

} // namespace

char32_t cp437_to_unicode(std::uint8_t byte) {
    if (byte < 32)
        return low_glyphs[byte];
    if (byte == 127)
        return glyph_127;
    if (byte < 128)
        return byte;
    return high_glyphs[byte - 128];
}

// Searches only the upper half of the code page, so the pictures of bytes 0 to 31 and 127 have no
// way back: U+263A gives nothing, although byte 1 shows it. U+00E9 is found at index 2 and gives
// byte 130.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point) {
    if (code_point >= 32 && code_point < 127)
        return static_cast<std::uint8_t>(code_point);
    for (int i = 0; i < 128; ++i)
        if (high_glyphs[i] == code_point)
            return static_cast<std::uint8_t>(128 + i);
    return std::nullopt;
}

char cp437_to_ascii(std::uint8_t byte) {
    if (byte >= 32 && byte < 127)
        return static_cast<char>(byte);
    if (byte >= 128)
        return high_ascii[byte - 128];
    return byte == 0 ? ' ' : '.';
}

// The lead byte carries the length and the top bits, each further byte six bits more: U+00E9
// becomes C3 A9, and U+2500 becomes E2 94 80. The code point is not checked here, so surrogates
// and values above U+10FFFF must be kept out by the caller.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Differs from cp437_text_to_utf8 in the control codes: byte 10 becomes the picture U+25D9 here,
// but stays a line feed there.
std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    return out;
}

std::string cp437_text_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_cp437_text_utf8(out, bytes);
    return out;
}

void append_cp437_text_utf8(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        // A plain char may be signed, so bytes from 128 up could be negative and pass for ASCII
        // without this cast.
        auto byte = static_cast<std::uint8_t>(c);
        if (byte < 128)
            out += c;
        else
            append_utf8(out, cp437_to_unicode(byte));
    }
}

std::optional<std::string> utf8_to_cp437_text(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<std::uint8_t>(utf8[i]);
        if (lead < 128) {
            out += utf8[i++];
            continue;
        }
        int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
        // Refuses a continuation byte in lead position, a lead byte from F8 up, and a sequence cut
        // off by the end of the text, which also keeps the loop below inside the string.
        if (length == 0 || lead >= 0xf8 || i + length > utf8.size())
            return std::nullopt;
        // The shift leaves just the payload bits of the lead byte: 1F for two bytes, 0F for three,
        // 07 for four.
        char32_t code_point = lead & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<std::uint8_t>(utf8[i + k]);
            if ((next & 0xc0) != 0x80)
                return std::nullopt;
            code_point = (code_point << 6) | (next & 0x3f);
        }
        i += length;
        std::optional<std::uint8_t> byte = unicode_to_cp437(code_point);
        // ASCII has to come as a single byte, so a longer spelling is refused: C1 81 decodes to
        // 65, which is below 128.
        if (!byte || *byte < 128)
            return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

namespace {

bool is_control(std::uint8_t byte) {
    return byte < 32 || byte == 127;
}

// Flipping bit 6 pairs a control code with a printable character: 27 becomes 91, "[", and 127
// becomes 63, "?". The byte must be a control code.
void append_caret(std::string& out, std::uint8_t byte) {
    out += '^';
    out += static_cast<char>(byte ^ 0x40);
}

// The length of the well-formed UTF-8 sequence at the start of `text`, and
// its code point; 0 where it is no such sequence.
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
    // The text must not be empty. Lead bytes C0 and C1 could only spell ASCII in two bytes, and
    // those from F5 up would exceed U+10FFFF, so both ranges count as malformed. `code_point` may
    // already be overwritten when the result is 0.
    auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = lead < 0x80   ? 1
                         : lead < 0xC2 ? 0
                         : lead < 0xE0 ? 2
                         : lead < 0xF0 ? 3
                         : lead < 0xF5 ? 4
                                       : 0;
    if (length == 0 || length > text.size())
        return 0;
    code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        auto next = static_cast<std::uint8_t>(text[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    // Smallest code point that needs each length, indexed by the length. E0 82 A9 decodes to A9,
    // below the 800 required for three bytes, and is refused as overlong.
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < least[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string cp437_text_to_shown_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_cp437_text_shown_utf8(out, bytes);
    return out;
}

void append_cp437_text_shown_utf8(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        auto byte = static_cast<std::uint8_t>(c);
        if (is_control(byte))
            append_caret(out, byte);
        else if (byte < 128)
            out += c;
        else
            append_utf8(out, cp437_to_unicode(byte));
    }
}

// Must agree with append_caret, which writes two characters for a control byte; other bytes show
// as one glyph. The bytes 97, 7, 130 take 3 + 1 = 4 columns. Counting the UTF-8 bytes instead
// would misalign a table, since 130 alone becomes two.
std::size_t shown_cp437_width(std::string_view bytes) {
    std::size_t width = bytes.size();
    for (char c : bytes)
        width += is_control(static_cast<std::uint8_t>(c)) ? 1 : 0;
    return width;
}

// Bytes from 128 up stay untouched, so the result is still code page 437 and must not be treated
// as UTF-8.
std::string shown_cp437_bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<std::uint8_t>(c);
        if (is_control(byte))
            append_caret(out, byte);
        else
            out += c;
    }
    return out;
}

std::string shown_utf8_text(std::string_view utf8) {
    constexpr char32_t replacement = 0xFFFD;
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t code_point = 0;
        std::size_t length = utf8_sequence(utf8, code_point);
        // A malformed sequence costs one byte, not its announced length, so a valid character
        // right after it is still found. A text ending in E2 94 gives two replacement characters.
        // Since the length is then set to 1, the loop always advances.
        if (length == 0) {
            append_utf8(out, replacement);
            length = 1;
        } else if (code_point < 128 && is_control(static_cast<std::uint8_t>(code_point))) {
            // Tested on the decoded value, because the C1 controls arrive as the two bytes C2 80
            // to C2 9F and look harmless byte by byte.
            append_caret(out, static_cast<std::uint8_t>(code_point));
        } else if (code_point >= 0x80 && code_point < 0xA0) {
            append_utf8(out, replacement);
        } else {
            out.append(utf8.substr(0, length));
        }
        utf8.remove_prefix(length);
    }
    return out;
}

} // namespace tuneloft
