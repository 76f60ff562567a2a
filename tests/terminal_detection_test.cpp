// Choosing how the terminal shows pictures: the setting, the environment and
// the terminal's device-attributes answer.
#include "platform/terminal/terminal_detection.hpp"

#include "platform/terminal/chafa_presenter.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace tuneloft {
namespace {

// The tests go from parsing to choosing. Literal byte strings first check how an answer is
// recognised and cut out of the input, then two pipes stand in for the terminal so that the
// request and the reading of the answer run for real. The last two tests check the order of
// precedence, with a callback that counts how often the terminal is asked, and the reading of TMUX
// and TERM. That last test changes the process environment and puts it back at its end.
TEST(DeviceAttributes, SixelIsAFourAmongTheParameters) {
    struct answer_case {
        const char* answer;
        bool sixel;
    };
    for (const answer_case& c : {
             answer_case{"\x1b[?62;4;6c", true},                  // xterm -ti vt340
             answer_case{"\x1b[?4c", true},                       //
             answer_case{"\x1b[?64;1;2;4;6;9;15;22c", true},      // a VT420-like with sixel
             answer_case{"\x1b[?64;1;2;6;9;15;18;21;22c", false}, // xterm's default
             answer_case{"\x1b[?1;2c", false},                    // tmux
             answer_case{"\x1b[?14;44c", false}, // 4 as part of a number is no sixel
             answer_case{"\x1b[?62;4", false},   // not ended
             answer_case{"\x1b[62;4c", false},   // not an answer
             answer_case{"", false},
         })
        EXPECT_EQ(answer_reports_sixel(c.answer), c.sixel) << ::testing::PrintToString(c.answer);
}

TEST(DeviceAttributes, KeysTypedAroundTheAnswerAreKept) {
    // The answer is cut out of the middle, so the bytes before and after it join up: "ab" and the
    // arrow key's sequence come back as one string in their typed order.
    attributes_reply r = find_attributes_reply("ab\x1b[?62;4c\x1b[A");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.answer, "\x1b[?62;4c");
    EXPECT_EQ(r.other_bytes, "ab\x1b[A");
    // Not yet complete: every byte so far counts as keys until it is.
    attributes_reply partial = find_attributes_reply("x\x1b[?62;");
    EXPECT_FALSE(partial.complete);
    EXPECT_EQ(partial.other_bytes, "x\x1b[?62;");
    // Another report first, then the answer.
    attributes_reply other = find_attributes_reply("\x1b[?1;2$y\x1b[?1;2c");
    EXPECT_TRUE(other.complete);
    EXPECT_EQ(other.answer, "\x1b[?1;2c");
    EXPECT_EQ(other.other_bytes, "\x1b[?1;2$y");
}

// The terminal, played by two pipes: what the program writes, and what the
// terminal has answered.
struct fake_terminal {
    // Index 0 of each pair is the reading end and index 1 the writing end, as pipe() fills them.
    int to_program[2] = {-1, -1};
    int from_program[2] = {-1, -1};
    std::FILE* out = nullptr;
    fake_terminal() {
        EXPECT_EQ(pipe(to_program), 0);
        EXPECT_EQ(pipe(from_program), 0);
        // The stream takes over this descriptor: fclose in the destructor closes it, which is why
        // the list of descriptors closed there leaves it out.
        out = fdopen(from_program[1], "w");
    }
    ~fake_terminal() {
        std::fclose(out);
        for (int fd : {to_program[0], to_program[1], from_program[0]})
            close(fd);
    }
    void answer(const std::string& bytes) {
        EXPECT_EQ(write(to_program[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    std::string request() {
        char buffer[16];
        // The read blocks while the pipe is empty and its writing end open, so call this only
        // after the request was written and flushed out of the stream's buffer.
        ssize_t n = read(from_program[0], buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }
};

TEST(DeviceAttributes, AskingSendsTheRequestAndReadsTheAnswer) {
    fake_terminal t;
    // The answer is put in the pipe before the question is asked. The pipe holds it, so one thread
    // can play both sides.
    t.answer("q\x1b[?62;4;6cw");
    std::string typed;
    std::optional<std::string> answer = ask_device_attributes(t.to_program[0], t.out, 1000, typed);
    EXPECT_EQ(t.request(), "\x1b[c");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "\x1b[?62;4;6c");
    EXPECT_EQ(typed, "qw");
}

TEST(DeviceAttributes, ATerminalThatDoesNotAnswerIsGivenUpOn) {
    fake_terminal t;
    t.answer("k");
    std::string typed;
    // The pipe's writing end stays open, so after "k" there is neither more input nor an end of
    // file. The call has to return by its own limit, and the key it read meanwhile must still
    // reach the caller.
    EXPECT_FALSE(ask_device_attributes(t.to_program[0], t.out, 30, typed));
    EXPECT_EQ(typed, "k");
}

TEST(PictureWay, SettingThenEnvironmentThenTheTerminalsAnswer) {
    using gp = graphics_protocol;
    using pw = picture_way;
    struct way_case {
        gp setting;
        bool built_in;
        pw environment;
        const char* answer; // null: the terminal does not answer
        pw expected;
        bool asks;
    };
    const char* sixel = "\x1b[?62;4c";
    const char* plain = "\x1b[?1;2c";
    // In the rows with a fixed setting, the environment and the answer both point elsewhere, so
    // only the setting can give the expected way. With automatic, an environment of symbols leaves
    // the question open: the sixel answer then gives sixel after one request, the plain one
    // symbols.
    for (const way_case& c : {
             way_case{gp::kitty, true, pw::symbols, sixel, pw::kitty, false},
             way_case{gp::sixel, true, pw::kitty, plain, pw::sixel, false},
             way_case{gp::symbols, true, pw::kitty, sixel, pw::symbols, false},
             way_case{gp::automatic, true, pw::kitty, sixel, pw::kitty, false},
             way_case{gp::automatic, true, pw::sixel, plain, pw::sixel, false},
             way_case{gp::automatic, true, pw::symbols, sixel, pw::sixel, true},
             way_case{gp::automatic, true, pw::symbols, plain, pw::symbols, true},
             way_case{gp::automatic, true, pw::symbols, nullptr, pw::symbols, true},
             // Without libchafa nothing but symbols, and nothing is asked.
             way_case{gp::kitty, false, pw::kitty, sixel, pw::symbols, false},
             way_case{gp::automatic, false, pw::symbols, sixel, pw::symbols, false},
         }) {
        // The count starts anew for each row, so the check below catches both a needless request
        // and a repeated one.
        int asked = 0;
        auto ask = [&]() -> std::optional<std::string> {
            ++asked;
            if (c.answer == nullptr)
                return std::nullopt;
            return std::string(c.answer);
        };
        EXPECT_EQ(choose_picture_way(c.setting, c.built_in, c.environment, ask), c.expected)
            << static_cast<int>(c.setting) << " " << c.built_in << " "
            << static_cast<int>(c.environment);
        EXPECT_EQ(asked, c.asks ? 1 : 0);
    }
}

TEST(PictureWay, InsideTmuxTheEnvironmentNamesNoPictures) {
    if (!pixel_pictures_built_in())
        GTEST_SKIP() << "built without libchafa";
    const char* saved_tmux = std::getenv("TMUX");
    // The value is copied because the setenv and unsetenv calls below may invalidate the pointer
    // getenv returned.
    std::string tmux = saved_tmux != nullptr ? saved_tmux : "";
    const char* saved_term = std::getenv("TERM");
    std::string term = saved_term != nullptr ? saved_term : "";
    // TMUX has to go first, or the kitty check would fail when the tests themselves run inside
    // tmux.
    unsetenv("TMUX");
    setenv("TERM", "xterm-kitty", 1);
    EXPECT_EQ(picture_way_from_environment(), picture_way::kitty);
    // TERM still says xterm-kitty here, so TMUX alone turns the result to symbols. The next step
    // tries the reverse, a screen TERM without TMUX.
    setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
    EXPECT_EQ(picture_way_from_environment(), picture_way::symbols);
    unsetenv("TMUX");
    setenv("TERM", "screen-256color", 1);
    EXPECT_EQ(picture_way_from_environment(), picture_way::symbols);
    // TMUX is already unset at this point, so it needs work only if it had a value. TERM was
    // overwritten and must be removed again if it was absent.
    if (saved_tmux != nullptr)
        setenv("TMUX", tmux.c_str(), 1);
    if (saved_term != nullptr)
        setenv("TERM", term.c_str(), 1);
    else
        unsetenv("TERM");
}

} // namespace
} // namespace tuneloft
