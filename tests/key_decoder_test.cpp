// The key decoder, from tables of terminal byte strings to DOS codes.
#include "support/fake_byte_source.hpp"

#include <gtest/gtest.h>

namespace tuneloft {
namespace {

using testing::decode_all;
using codes = std::vector<int>;

// Each row pairs raw terminal bytes with the codes that getch-style reading should give. The bytes
// are a std::string, not a C string, so a row can hold a NUL, and a '|' in them stands for a pause
// between bytes.
struct decoding {
    const char* name;
    std::string bytes;
    codes expected;
};

// Modifiers are dropped: Ctrl-Up, sent as 1;5A, gives the same 0 and 72 as plain Up. The numbers
// in the vt form of the function keys have a gap that the scan codes lack: F5 is 15 and F6 is 17,
// yet they become 63 and 64.
TEST(KeyDecoder, CursorEditingAndFunctionKeysBecomeZeroAndScanCode) {
    const decoding table[] = {
        {"up", "\x1b[A", {0, 72}},
        {"up, cursor mode", "\x1bOA", {0, 72}},
        {"down", "\x1b[B", {0, 80}},
        {"right", "\x1b[C", {0, 77}},
        {"left", "\x1b[D", {0, 75}},
        {"ctrl up", "\x1b[1;5A", {0, 72}},
        {"rxvt shift up", "\x1b[a", {0, 72}},
        {"rxvt ctrl down", "\x1bOb", {0, 80}},
        {"home", "\x1b[H", {0, 71}},
        {"home vt", "\x1b[1~", {0, 71}},
        {"home rxvt", "\x1b[7~", {0, 71}},
        {"home cursor mode", "\x1bOH", {0, 71}},
        {"end", "\x1b[F", {0, 79}},
        {"end vt", "\x1b[4~", {0, 79}},
        {"end rxvt", "\x1b[8~", {0, 79}},
        {"end cursor mode", "\x1bOF", {0, 79}},
        {"page up", "\x1b[5~", {0, 73}},
        {"page down", "\x1b[6~", {0, 81}},
        {"ctrl page down", "\x1b[6;5~", {0, 81}},
        {"rxvt ctrl page up", "\x1b[5^", {0, 73}},
        {"insert", "\x1b[2~", {0, 82}},
        {"delete", "\x1b[3~", {0, 83}},
        {"F1", "\x1bOP", {0, 59}},
        {"F4", "\x1bOS", {0, 62}},
        {"F1 vt", "\x1b[11~", {0, 59}},
        {"F5", "\x1b[15~", {0, 63}},
        {"F6", "\x1b[17~", {0, 64}},
        {"F10", "\x1b[21~", {0, 68}},
        {"F1 linux", "\x1b[[A", {0, 59}},
        {"F5 linux", "\x1b[[E", {0, 63}},
    };
    for (const decoding& d : table)
        EXPECT_EQ(decode_all(d.bytes), d.expected) << d.name;
}

// A character takes one code even when it arrives as two bytes, and one without a DOS byte yields
// nothing. After a broken lead byte only that byte is lost, so the y behind it still arrives.
TEST(KeyDecoder, CharacterAndControlKeys) {
    const decoding table[] = {
        {"letter", "a", {'a'}},
        {"backspace as DEL", "\x7f", {8}},
        {"backspace as BS", "\b", {8}},
        {"enter", "\r", {13}},
        {"line feed as enter", "\n", {13}},
        {"tab", "\t", {9}},
        {"lone esc", "\x1b", {27}},
        {"esc esc", "\x1b\x1b", {27, 27}},
        {"alt x", "\x1bx", {27, 'x'}},
        {"esc after a pause before [", "\x1b|[A", {27, '[', 'A'}},
        {"keypad enter", "\x1bOM", {13}},
        {"keypad 8", "\x1bOx", {'8'}},
        {"keypad 0", "\x1bOp", {'0'}},
        {"keypad minus", "\x1bOm", {'-'}},
        {"NUL is no key", std::string("\0x", 2), {'x'}},
        {"e acute", "\xc3\xa9", {0x82}},
        {"u umlaut", "\xc3\xbc", {0x81}},
        {"euro has no byte",
         "\xe2\x82\xac"
         "z",
         {'z'}},
        {"stray continuation", "\x80y", {'y'}},
        {"broken sequence", "\xc3y", {'y'}},
        {"invalid lead",
         "\xff"
         "y",
         {'y'}},
    };
    for (const decoding& d : table)
        EXPECT_EQ(decode_all(d.bytes), d.expected) << d.name;
}

// The q behind most sequences shows that decoding resumes right after the final byte, with nothing
// lost or left over. A control byte inside a sequence ends it and is still delivered, hence 13
// before q, while a pause or the end of input drops the half sequence.
TEST(KeyDecoder, SequencesThatAreNoKeysAreSwallowedWhole) {
    const decoding table[] = {
        {"device attributes answer", "\x1b[?62;4;22cq", {'q'}},
        {"unknown number", "\x1b[99~q", {'q'}},
        {"shift tab", "\x1b[Zq", {'q'}},
        {"overlong parameters", "\x1b[" + std::string(100, '1') + "~q", {'q'}},
        {"sequence cut by a control byte", "\x1b[1\rq", {13, 'q'}},
        {"sequence cut by the end", "\x1b[1;", {}},
        {"half a sequence then a pause", "\x1b[1|q", {'q'}},
    };
    for (const decoding& d : table)
        EXPECT_EQ(decode_all(d.bytes), d.expected) << d.name;
}

TEST(KeyDecoder, WithoutUtf8BytesAreLatin1) {
    // The other tests pass no settings and get UTF-8, where 0xe9 alone would only start a longer
    // character.
    decoder_settings latin1;
    latin1.utf8 = false;
    // The same two codes come from the two-byte forms in the character table above, so the input
    // encoding does not change what the program sees.
    EXPECT_EQ(decode_all("\xe9\xfc", latin1), (codes{0x82, 0x81}));
    EXPECT_EQ(decode_all("\xa4", latin1), codes{}); // the currency sign has no byte
}

} // namespace
} // namespace tuneloft
