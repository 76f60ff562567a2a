// Code page 437: glyphs shown, characters typed, the ASCII stand-ins.
#include "platform/console/cp437.hpp"

#include <gtest/gtest.h>

namespace tuneloft {
namespace {

TEST(Cp437, MapsBytesToGlyphsAndTypedCharactersBack) {
    EXPECT_EQ(cp437_to_unicode('A'), U'A');
    EXPECT_EQ(cp437_to_unicode(0x82), U'\u00E9');
    EXPECT_EQ(cp437_to_unicode(0xC4), U'\u2500');
    EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
    EXPECT_EQ(cp437_to_unicode(0), U' ');
    EXPECT_EQ(unicode_to_cp437(U'\u00E9'), 0x82);
    EXPECT_EQ(unicode_to_cp437(U'\u00FC'), 0x81);
    EXPECT_EQ(unicode_to_cp437(U'~'), '~');
    EXPECT_FALSE(unicode_to_cp437(U'\u20AC').has_value()); // the euro sign has no byte
    EXPECT_FALSE(unicode_to_cp437(U'\u263A').has_value()); // control-range glyphs are not typed
    for (int b = 128; b < 256; ++b)
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(b))), b) << b;
}

TEST(Cp437, AsciiStandInsArePrintable) {
    for (int b = 0; b < 256; ++b) {
        char c = cp437_to_ascii(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(c >= 32 && c < 127) << b;
    }
    EXPECT_EQ(cp437_to_ascii(0x82), 'e');
    EXPECT_EQ(cp437_to_ascii(0xB3), '|');
}

TEST(Cp437, Utf8Encoding) {
    EXPECT_EQ(cp437_to_utf8("a\x82\xC4"), "a\u00E9\u2500");
}

// Texts of files shown outside the screen: every control character in
// caret notation, the C1 controls and what is no UTF-8 as U+FFFD, the rest
// as it is.
TEST(Cp437, ShownTextsHoldNoControlCharacter) {
    struct shown_case {
        std::string utf8;
        std::string shown;
    };
    const shown_case cases[] = {
        {"\x1b[31mRED\x1b]0;x\x07", "^[[31mRED^[]0;x^G"},
        {"tab\there\r\n\x7f", "tab^Ihere^M^J^?"},
        {"M\u00fcller \u2500", "M\u00fcller \u2500"},
        {"\xc2\x9b"
         "2J",
         "\ufffd"
         "2J"},                                                               // U+009B, the C1 CSI
        {"\xff\xc0\xaf\xed\xa0\x80", "\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd"}, // no UTF-8
        {"\xe2\x82", "\ufffd\ufffd"},                                         // cut short
    };
    for (const shown_case& c : cases)
        EXPECT_EQ(shown_utf8_text(c.utf8), c.shown) << c.shown;
    // A record's bytes: code page 437 above 127, caret notation below 32.
    EXPECT_EQ(cp437_text_to_shown_utf8("\x1b\x81\x7f\x01"), "^[\u00fc^?^A");
    EXPECT_EQ(shown_cp437_bytes("\x1b\x81\x09"), "^[\x81^I");
    EXPECT_EQ(shown_cp437_width("\x1b\x81\x09"
                                "a"),
              6u);
}

} // namespace
} // namespace tuneloft
