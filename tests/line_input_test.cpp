// Line input: the console's cgets, text fields and the number prompts.
#include "platform/console/console.hpp"
#include "platform/console/line_input.hpp"
#include "support/console_input.hpp"
#include "support/key_notation.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tuneloft {
namespace {

using testing::keys;
using testing::scripted_run;

// The length given to readstring counts the terminating null, so 10 leaves room for nine letters.
// The j, k and l are neither stored nor echoed, but Enter still ends the line.
TEST(Readstring, TakesOneCharacterLessThanTheArrayAndEchoesNoMore) {
    scripted_run run(keys("abcdefghijkl<Enter>"));
    char text[10] = "xxxxxxxxx";
    // The run yields true only if the function came back by itself; if the keys run out while it
    // still waits for input, the result is false.
    ASSERT_TRUE(run.run([&] {
        cprintf("Model? ");
        readstring(text, 10);
    }));
    EXPECT_STREQ(text, "abcdefghi");
    // row() gives the text without the blanks that fill the rest of the line, which is why the
    // expected string can stop after the last letter.
    EXPECT_EQ(run.row(1), "Model? abcdefghi");
    // After Enter the cursor is at the start of the next line.
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 2);
}

// Left erases just as Backspace does: after abc, Left and d, the line is abd. Up, Home, F1, Del,
// Tab and other control codes are ignored, and erasing past the start of the line is harmless to
// what is typed next.
TEST(Readstring, BackspaceAndLeftEditTheLine) {
    // The stored text and the echoed text are compared separately, since an edit could reach the
    // buffer and miss the screen, or the other way round.
    struct edit_case {
        const char* typed;
        const char* stored;
        const char* shown;
    };
    const edit_case cases[] = {
        {"abc<BS><BS>d<Enter>", "ad", "ad"}, {"abc<Left>d<Enter>", "abd", "abd"},
        {"<BS><BS>x<Enter>", "x", "x"},      {"a<Up><Home><F1><Del>b<Enter>", "ab", "ab"},
        {"a<x01><Tab>b<Enter>", "ab", "ab"},
    };
    for (const edit_case& c : cases) {
        scripted_run run(keys(c.typed));
        char text[20] = {};
        ASSERT_TRUE(run.run([&] { readstring(text, 20); })) << c.typed;
        EXPECT_STREQ(text, c.stored) << c.typed;
        EXPECT_EQ(run.row(1), c.shown) << c.typed;
    }
}

// The script has no Enter, so readstring is still waiting when the keys run out. That makes the
// cursor visible in the middle of the input, and it is also why the result of the run is not
// checked.
TEST(Readstring, BackspaceOnAnEmptyLineDoesNotMoveTheCursor) {
    scripted_run run(keys("<BS>"));
    char text[20] = {};
    run.run([&] {
        // Starting at column 7 leaves room on the left, so a wrong step back would show as column
        // 6 instead of being hidden by the screen edge.
        gotoxy(7, 3);
        readstring(text, 20);
    });
    EXPECT_EQ(wherex(), 7);
    EXPECT_EQ(wherey(), 3);
}

TEST(Readstring, AnEmptyLineGivesAnEmptyString) {
    scripted_run run(keys("<Enter>"));
    // The old text must go: Enter alone still writes the terminating null at the start.
    char text[20] = "old";
    ASSERT_TRUE(run.run([&] { readstring(text, 20); }));
    EXPECT_STREQ(text, "");
}

// The @ is refused at the keyboard, wherever it comes and however often, and is not echoed. The
// letters around it close up, so a@b@@c becomes abc both in the array and on screen.
TEST(TextField, RefusesTheFieldSeparator) {
    scripted_run run(keys("a@b@@c<Enter>"));
    char text[20] = {};
    ASSERT_TRUE(run.run([&] { read_text_field(text, 20); }));
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(run.row(1), "abc");
}

TEST(Cgets, FillsTheConsoleBuffer) {
    scripted_run run(keys("hello world<Enter>"));
    // The first byte tells cgets how much room there is for text and its null. With 6, five
    // characters fit, and together with the two leading bytes the whole array of 8 is used.
    char buffer[8] = {6};
    char* text = nullptr;
    ASSERT_TRUE(run.run([&] { text = cgets(buffer); }));
    // The text starts behind the room byte and the length byte, and buffer[1] receives the number
    // of characters stored without the null.
    EXPECT_EQ(text, buffer + 2);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_STREQ(text, "hello");
}

// Each line as a real ("%lf") and as an integer ("%d") prompt takes it: the
// number must start the line, after blanks, and only blanks may follow.
TEST(NumberConversion, OneNumberAndNothingButBlanksAfterIt) {
    // An empty optional means that the line is not converted, which differs from a line converted
    // to zero.
    struct line_case {
        const char* line;
        std::optional<double> as_real;
        std::optional<int> as_integer;
    };
    const std::optional<double> no_real;
    const std::optional<int> no_integer;
    // An integer must be written as one: 5. and 1E+2 have whole values but convert only as reals.
    // Integers also end at the 16-bit limits, so 32767 passes both ways and 32768 only as a real.
    const line_case cases[] = {
        {"3", 3, 3},
        {"  42", 42, 42},
        {"\t8", 8, 8},
        {"12  ", 12, 12},
        {" -12 \t", -12, -12},
        {"+7", 7, 7},
        {"007", 7, 7},
        {"1.5", 1.5, no_integer},
        {"2.9", 2.9, no_integer},
        {"+.25", 0.25, no_integer},
        {"5.", 5, no_integer},
        {"-3e2", -300, no_integer},
        {"1E+2 ", 100, no_integer},
        {"32767", 32767, 32767},
        {"-32768", -32768, -32768},
        {"32768", 32768, no_integer},
        {"-32769", -32769, no_integer},
        {"99999999999999999999", 1e20, no_integer},
        // Something after the number but blanks: no number at all.
        {"3,5", no_real, no_integer},
        {"12abc", no_real, no_integer},
        {"+7x", no_real, no_integer},
        {"-3e2xyz", no_real, no_integer},
        {"+.25 7", no_real, no_integer},
        {"12 34", no_real, no_integer},
        {"1.2.3", no_real, no_integer},
        {"1e", no_real, no_integer},
        {"1e+", no_real, no_integer},
        // Beyond the range of a real, and what only the C library calls a
        // number.
        {"1e309", no_real, no_integer},
        {"-1e999", no_real, no_integer},
        {"0x10", no_real, no_integer},
        {"0x1p3", no_real, no_integer},
        {"nan", no_real, no_integer},
        {"inf", no_real, no_integer},
        {"-infinity", no_real, no_integer},
        // No number at the start.
        {"", no_real, no_integer},
        {"   ", no_real, no_integer},
        {"abc", no_real, no_integer},
        {"x1", no_real, no_integer},
        {"- 1", no_real, no_integer},
        {".", no_real, no_integer},
        {"+", no_real, no_integer},
    };
    for (const line_case& c : cases) {
        std::optional<double> real = convert_double(c.line);
        EXPECT_EQ(real.has_value(), c.as_real.has_value()) << c.line;
        // Presence is compared first and the values only if both sides have one, so a wrong
        // refusal is reported as a failure without reading an empty optional.
        if (real && c.as_real) {
            EXPECT_DOUBLE_EQ(*real, *c.as_real) << c.line;
        }
        std::optional<std::int16_t> integer = convert_int16(c.line);
        EXPECT_EQ(integer.has_value(), c.as_integer.has_value()) << c.line;
        if (integer && c.as_integer) {
            EXPECT_EQ(*integer, *c.as_integer) << c.line;
        }
    }
    // An underflow is the nearest real, as formatted input has it.
    EXPECT_EQ(convert_double("1e-320"), 1e-320);
    // This lies below the smallest subnormal double, about 4.9e-324, so the nearest real is zero.
    // An empty optional would not equal 0.0, so the line must count as converted.
    EXPECT_EQ(convert_double("1e-400"), 0.0);
}

TEST(NumberPrompt, ReadsOneWholeLineAndLeavesNothingForTheNext) {
    scripted_run run(keys("12 34<Enter>abc<Enter>7<Enter>"));
    // -1 is not in any of the typed lines, so finding it afterwards proves that the target was
    // left alone.
    double first = -1;
    double second = -1;
    std::int16_t third = 0;
    // Both flags start as true, so the false expected below can come only from the calls.
    bool converted_first = true;
    bool converted_second = true;
    ASSERT_TRUE(run.run([&] {
        cprintf("First? ");
        converted_first = read_double(first);
        cprintf("Second? ");
        converted_second = read_double(second);
        cprintf("Third? ");
        read_int(third);
    }));
    // "12 34" is no number, and its "34" is not the answer to the second.
    EXPECT_FALSE(converted_first);
    EXPECT_EQ(first, -1); // not converted: the target keeps its value
    EXPECT_FALSE(converted_second);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(third, 7);
    // A refused line stays on screen as it was typed, and the next prompt starts on the row below
    // it.
    EXPECT_EQ(run.row(1), "First? 12 34");
    EXPECT_EQ(run.row(2), "Second? abc");
    EXPECT_EQ(run.row(3), "Third? 7");
    EXPECT_EQ(wherey(), 4);
    EXPECT_EQ(wherex(), 1);
}

// 70000 is a well-formed number but exceeds 32767. Cutting it to 16 bits would give 4464, so the
// target still holding 5 shows that the range is tested before anything is stored.
TEST(NumberPrompt, OutOfRangeIntegerIsNotConverted) {
    scripted_run run(keys("70000<Enter>"));
    std::int16_t target = 5;
    bool converted = true;
    ASSERT_TRUE(run.run([&] { converted = read_int(target); }));
    EXPECT_FALSE(converted);
    EXPECT_EQ(target, 5);
}

TEST(NumberPrompt, ErasingAcrossAWrappedEchoGoesBackUpALine) {
    // The 2 columns of the prompt and 79 digits make 81 characters, one more than a row holds. The
    // first Backspace clears the digit on row 2, the second has to return to column 80 of row 1
    // and clear the 78th digit there, and the 2 then takes that place behind 77 ones.
    scripted_run run(keys(std::string(79, '1') + "<BS><BS>2<Enter>"));
    double value = 0;
    ASSERT_TRUE(run.run([&] {
        cprintf("ab");
        read_double(value);
    }));
    // "ab" and 78 digits fill row 1; the 79th digit wrapped to row 2.
    EXPECT_EQ(run.row(1), "ab" + std::string(77, '1') + "2");
    EXPECT_EQ(run.row(2), "");
}

// The prompt and the following getch run in one script because a cursor key gives two codes, 0 and
// 72. If any_key took only the first, getch would return 72 instead of x.
TEST(AnyKey, PromptsAndTakesOneKeyOfAnyKindWithoutEcho) {
    scripted_run run(keys("<Up>x"));
    int next = 0;
    ASSERT_TRUE(run.run([&] {
        any_key();
        next = getch();
    }));
    EXPECT_EQ(run.row(1), "Hit any key to continue.");
    EXPECT_EQ(run.row(2), "");
    // The whole cursor key was taken, its scan code too.
    EXPECT_EQ(next, 'x');
}

TEST(Getche, EchoesPrintableKeysAndGoesToColumnOneOnEnter) {
    scripted_run run(keys("ab<Enter><Up><Esc>"));
    ASSERT_TRUE(run.run([] {
        gotoxy(5, 2);
        // Five keys need six calls, as Up is delivered as 0 and then its scan code.
        for (int i = 0; i < 6; ++i)
            getche();
    }));
    // After Enter the cursor is back in column 1 of the same row, so an echoed scan code 72 would
    // have put an H there. The four blanks show that neither it nor Esc was printed.
    EXPECT_EQ(run.row(2), "    ab");
    EXPECT_EQ(wherex(), 1);
    // Enter is echoed as a carriage return without a line feed, so the row stays 2, unlike after
    // readstring, which goes on to the next line.
    EXPECT_EQ(wherey(), 2);
}

TEST(Getch, DeliversAKeyWithoutCharacterCodeAsZeroAndScanCode) {
    scripted_run run(keys("<PgDn>"));
    // Starting from -1 makes sure that the 0 expected as the first code really came from getch.
    int first = -1;
    int second = -1;
    ASSERT_TRUE(run.run([&] {
        first = getch();
        second = getch();
    }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, scan_page_down);
}

} // namespace
} // namespace tuneloft
