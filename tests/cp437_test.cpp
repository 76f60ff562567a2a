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

} // namespace
} // namespace tuneloft
