// Line input: the console's cgets, text fields and the number prompts.
#include "platform/console.hpp"
#include "platform/line_input.hpp"
#include "support/console_input.hpp"
#include "support/key_notation.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tuneloft {
namespace {

using testing::keys;
using testing::scripted_run;

TEST(Readstring, TakesOneCharacterLessThanTheArrayAndEchoesNoMore) {
    scripted_run run(keys("abcdefghijkl<Enter>"));
    char text[10] = "xxxxxxxxx";
    ASSERT_TRUE(run.run([&] {
        cprintf("Model? ");
        readstring(text, 10);
    }));
    EXPECT_STREQ(text, "abcdefghi");
    EXPECT_EQ(run.row(1), "Model? abcdefghi");
    // After Enter the cursor is at the start of the next line.
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 2);
}

TEST(Readstring, BackspaceAndLeftEditTheLine) {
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

TEST(Readstring, BackspaceOnAnEmptyLineDoesNotMoveTheCursor) {
    scripted_run run(keys("<BS>"));
    char text[20] = {};
    run.run([&] {
        gotoxy(7, 3);
        readstring(text, 20);
    });
    EXPECT_EQ(wherex(), 7);
    EXPECT_EQ(wherey(), 3);
}

TEST(Readstring, AnEmptyLineGivesAnEmptyString) {
    scripted_run run(keys("<Enter>"));
    char text[20] = "old";
    ASSERT_TRUE(run.run([&] { readstring(text, 20); }));
    EXPECT_STREQ(text, "");
}

TEST(TextField, RefusesTheFieldSeparator) {
    scripted_run run(keys("a@b@@c<Enter>"));
    char text[20] = {};
    ASSERT_TRUE(run.run([&] { read_text_field(text, 20); }));
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(run.row(1), "abc");
}

TEST(Cgets, FillsTheConsoleBuffer) {
    scripted_run run(keys("hello world<Enter>"));
    char buffer[8] = {6};
    char* text = nullptr;
    ASSERT_TRUE(run.run([&] { text = cgets(buffer); }));
    EXPECT_EQ(text, buffer + 2);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_STREQ(text, "hello");
}

TEST(NumberConversion, FollowsFormattedInput) {
    struct double_case {
        const char* line;
        bool converted;
        double value;
    };
    const double_case doubles[] = {
        {"1.5", true, 1.5}, {"  42", true, 42}, {"-3e2xyz", true, -300}, {"+.25 7", true, 0.25},
        {"\t8", true, 8},   {"", false, 0},     {"   ", false, 0},       {"abc", false, 0},
        {"nan", false, 0},  {"inf", false, 0},  {"-infinity", false, 0}, {"1e999", false, 0},
        {"x1", false, 0},   {"- 1", false, 0},
    };
    for (const double_case& c : doubles) {
        std::optional<double> v = convert_double(c.line);
        EXPECT_EQ(v.has_value(), c.converted) << c.line;
        if (v && c.converted) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.line;
        }
    }
    struct int_case {
        const char* line;
        bool converted;
        int value;
    };
    const int_case ints[] = {
        {"3", true, 3},
        {" -12", true, -12},
        {"32767", true, 32767},
        {"-32768", true, -32768},
        {"32768", false, 0},
        {"-32769", false, 0},
        {"99999999999999999999", false, 0},
        {"2.9", true, 2},
        {"+7x", true, 7},
        {"", false, 0},
        {"x", false, 0},
    };
    for (const int_case& c : ints) {
        std::optional<std::int16_t> v = convert_int16(c.line);
        EXPECT_EQ(v.has_value(), c.converted) << c.line;
        if (v && c.converted) {
            EXPECT_EQ(*v, c.value) << c.line;
        }
    }
}

TEST(NumberPrompt, ReadsOneWholeLineAndLeavesNothingForTheNext) {
    scripted_run run(keys("12 34<Enter>abc<Enter>7<Enter>"));
    double first = 0;
    double second = -1;
    std::int16_t third = 0;
    bool converted_second = true;
    ASSERT_TRUE(run.run([&] {
        cprintf("First? ");
        read_double(first);
        cprintf("Second? ");
        converted_second = read_double(second);
        cprintf("Third? ");
        read_int(third);
    }));
    EXPECT_EQ(first, 12);
    EXPECT_FALSE(converted_second);
    EXPECT_EQ(second, -1); // not converted: the target keeps its value
    EXPECT_EQ(third, 7);
    EXPECT_EQ(run.row(1), "First? 12 34");
    EXPECT_EQ(run.row(2), "Second? abc");
    EXPECT_EQ(run.row(3), "Third? 7");
    EXPECT_EQ(wherey(), 4);
    EXPECT_EQ(wherex(), 1);
}

TEST(NumberPrompt, OutOfRangeIntegerIsNotConverted) {
    scripted_run run(keys("70000<Enter>"));
    std::int16_t target = 5;
    bool converted = true;
    ASSERT_TRUE(run.run([&] { converted = read_int(target); }));
    EXPECT_FALSE(converted);
    EXPECT_EQ(target, 5);
}

TEST(NumberPrompt, ErasingAcrossAWrappedEchoGoesBackUpALine) {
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
        for (int i = 0; i < 6; ++i)
            getche();
    }));
    EXPECT_EQ(run.row(2), "    ab");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 2);
}

TEST(Getch, DeliversAKeyWithoutCharacterCodeAsZeroAndScanCode) {
    scripted_run run(keys("<PgDn>"));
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
