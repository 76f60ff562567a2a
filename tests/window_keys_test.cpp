// The window's keys: the same DOS codes as the terminal delivers.
#include "platform/window/window_keys.hpp"

#include <gtest/gtest.h>

namespace tuneloft {
namespace {

using codes = std::vector<std::uint8_t>;

TEST(WindowKeys, KeyPressesBecomeDosCodes) {
    struct key_case {
        SDL_Keycode key;
        std::uint16_t modifiers;
        codes expected;
    };
    const key_case cases[] = {
        {SDLK_UP, KMOD_NONE, {0, 72}},
        {SDLK_DOWN, KMOD_NONE, {0, 80}},
        {SDLK_LEFT, KMOD_NONE, {0, 75}},
        {SDLK_RIGHT, KMOD_SHIFT, {0, 77}},
        {SDLK_HOME, KMOD_NONE, {0, 71}},
        {SDLK_END, KMOD_NONE, {0, 79}},
        {SDLK_PAGEUP, KMOD_NONE, {0, 73}},
        {SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
        {SDLK_INSERT, KMOD_NONE, {0, 82}},
        {SDLK_DELETE, KMOD_NONE, {0, 83}},
        {SDLK_F1, KMOD_NONE, {0, 59}},
        {SDLK_F5, KMOD_NONE, {0, 63}},
        {SDLK_F10, KMOD_NONE, {0, 68}},
        {SDLK_F11, KMOD_NONE, {}},
        {SDLK_RETURN, KMOD_NONE, {13}},
        {SDLK_KP_ENTER, KMOD_NUM, {13}},
        {SDLK_ESCAPE, KMOD_NONE, {27}},
        {SDLK_BACKSPACE, KMOD_NONE, {8}},
        {SDLK_TAB, KMOD_NONE, {9}},
        // The keypad is the cursor block with Num Lock off; with it on its
        // digits come as text.
        {SDLK_KP_8, KMOD_NONE, {0, 72}},
        {SDLK_KP_3, KMOD_NONE, {0, 81}},
        {SDLK_KP_PERIOD, KMOD_NONE, {0, 83}},
        {SDLK_KP_8, KMOD_NUM, {}},
        // Letters come as text, Ctrl letters as their control codes.
        {SDLK_b, KMOD_NONE, {}},
        {SDLK_b, KMOD_SHIFT, {}},
        {SDLK_a, KMOD_LCTRL, {1}},
        {SDLK_h, KMOD_RCTRL, {8}},
        {SDLK_j, KMOD_LCTRL, {13}},
        {SDLK_z, KMOD_LCTRL, {26}},
        {SDLK_a, KMOD_LCTRL | KMOD_LALT, {}},
        {SDLK_1, KMOD_LCTRL, {}},
        {SDLK_LSHIFT, KMOD_NONE, {}},
    };
    for (const key_case& c : cases)
        EXPECT_EQ(dos_codes_of_key(c.key, c.modifiers), c.expected) << c.key << " " << c.modifiers;
}

TEST(WindowKeys, OnlyCtrlCInterrupts) {
    EXPECT_TRUE(is_interrupt_key(SDLK_c, KMOD_LCTRL));
    EXPECT_TRUE(is_interrupt_key(SDLK_c, KMOD_RCTRL | KMOD_SHIFT));
    EXPECT_FALSE(is_interrupt_key(SDLK_c, KMOD_NONE));
    EXPECT_FALSE(is_interrupt_key(SDLK_c, KMOD_LCTRL | KMOD_LALT));
    EXPECT_FALSE(is_interrupt_key(SDLK_d, KMOD_LCTRL));
}

TEST(WindowKeys, TypedTextBecomesCodePage437AndTheRestIsRefused) {
    struct text_case {
        const char* utf8;
        codes expected;
    };
    const text_case cases[] = {
        {"b", {'b'}},
        {" ~", {' ', '~'}},
        {"\xC3\xA9", {0x82}},               // é
        {"\xC3\xBC\xC3\x9F", {0x81, 0xE1}}, // ü ß
        {"\xC2\xB5", {0xE6}},               // µ
        {"\xE2\x82\xAC", {}},               // € is not in code page 437
        {"a\xE2\x82\xAC"
         "b",
         {'a', 'b'}},
        {"\xF0\x9F\x94\x8A", {}}, // a four-byte emoji
        {"\x7F\x01", {}},         // control characters
        {"\xFF"
         "a",
         {'a'}},      // an ill-formed byte
        {"\xC3", {}}, // a sequence cut short
        {"\xE2\x82"
         "a",
         {'a'}},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(dos_codes_of_text(c.utf8), c.expected) << c.utf8;
}

} // namespace
} // namespace tuneloft
