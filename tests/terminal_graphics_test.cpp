// The terminal backend showing a graphics screen: what it writes for each
// way of showing pictures, that an unchanged picture is not sent again, that
// a resize sends it again, and that closing the screen takes the picture off
// and brings the text screen back whole; and that a redraw sends every change
// of a text screen and nothing when there is none.
#include "platform/backend.hpp"
#include "platform/console/console.hpp"
#include "platform/console/console_state.hpp"
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/terminal/chafa_presenter.hpp"
#include "platform/terminal/terminal_backend.hpp"
#include "support/picture_decoders.hpp"
#include "support/sample_plot.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tuneloft {
namespace {

// A terminal backend writing to a file, keys from a pipe, 80x25 unless
// told; the picture way as TUNELOFT_GRAPHICS says.
class TerminalGraphics : public ::testing::Test {
  protected:
    void open(const char* way, const char* rows = "25", const char* columns = "80") {
        setenv("LINES", rows, 1);
        setenv("COLUMNS", columns, 1);
        setenv("TUNELOFT_GRAPHICS", way, 1);
        out_ = std::tmpfile();
        ASSERT_EQ(pipe(keys_), 0);
        in_ = fdopen(keys_[0], "r");
        std::string error;
        terminal_ = terminal_backend::open_on(out_, in_, "xterm-256color", error);
        ASSERT_TRUE(terminal_) << error;
        draw_plot();
    }
    void TearDown() override {
        if (terminal_)
            terminal_->restore();
        terminal_.reset();
        if (out_ != nullptr)
            std::fclose(out_);
        if (in_ != nullptr)
            std::fclose(in_);
        if (keys_[1] >= 0)
            close(keys_[1]);
        unsetenv("TUNELOFT_GRAPHICS");
        testing::reset_system_state();
    }

    static void draw_plot() {
        testing::reset_system_state();
        int driver = ega_driver, mode = ega_high_mode;
        initgraph(&driver, &mode, "");
        testing::draw_sample_plot(4);
    }
    static text_screen menu_screen() {
        reset_console();
        textbackground(1);
        textcolor(14);
        clrscr();
        cprintf("[B] Build enclosures\n\r[E] Edit driver specifications");
        return console_screen();
    }

    // Everything written since the last call.
    std::string written() {
        std::fflush(out_);
        struct stat info {};
        fstat(fileno(out_), &info);
        std::string bytes(static_cast<std::size_t>(info.st_size) - seen_, '\0');
        if (!bytes.empty()) {
            EXPECT_EQ(pread(fileno(out_), bytes.data(), bytes.size(), static_cast<off_t>(seen_)),
                      static_cast<ssize_t>(bytes.size()));
        }
        seen_ = static_cast<std::size_t>(info.st_size);
        return bytes;
    }
    void show_graphics() { terminal_->show(menu_screen(), &graphics_surface()); }
    void resize_and_read_a_key() {
        std::raise(SIGWINCH);
        ASSERT_EQ(write(keys_[1], "x", 1), 1);
        EXPECT_EQ(terminal_->next_key(), 'x');
    }

    // After closegraph the whole terminal is cleared, the picture with it,
    // and the text screen drawn again.
    void graphics_closed_and_text_back() {
        terminal_->graphics_closed();
        written();
        terminal_->show(menu_screen(), nullptr);
        std::string text = written();
        EXPECT_TRUE(text.find("\x1b[H\x1b[2J") != std::string::npos);
        EXPECT_TRUE(text.find("Build enclosures") != std::string::npos);
        EXPECT_TRUE(text.find("Edit driver specifications") != std::string::npos);
    }

    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    int keys_[2] = {-1, -1};
    std::size_t seen_ = 0;
    std::unique_ptr<terminal_backend> terminal_;
};

const std::string clear_screen = "\x1b[H\x1b[2J";

bool contains(const std::string& bytes, const std::string& part) {
    return bytes.find(part) != std::string::npos;
}

TEST_F(TerminalGraphics, SymbolsShowTheTextsAndDotsThenTheTextScreenComesBack) {
    open("symbols");
    terminal_->show(menu_screen(), nullptr);
    written();
    show_graphics();
    std::string picture = written();
    for (const char* text : {"10 hz", "Esc to quit", "+ 12 db", "Acme Audio", "Brindlewood",
                             "W10-44", "Design Type", "to redraw plot"})
        EXPECT_TRUE(contains(picture, text)) << text;
    EXPECT_TRUE(contains(picture, "\u2812")) << "no braille dots"; // a horizontal line
    EXPECT_FALSE(contains(picture, "Build enclosures"));

    graphics_closed_and_text_back();
}

TEST_F(TerminalGraphics, SixelPictureIsSentOnceAndAgainWhenItChanges) {
    if (!pixel_pictures_built_in())
        GTEST_SKIP() << "built without libchafa";
    open("sixel");
    terminal_->show(menu_screen(), nullptr);
    written();
    show_graphics();
    std::string first = written();
    // The terminal is cleared first, then the picture drawn at the top left.
    std::size_t picture_at = first.find("\x1bP");
    ASSERT_NE(picture_at, std::string::npos);
    EXPECT_LT(first.find(clear_screen), picture_at);
    EXPECT_EQ(first.rfind("\x1b[1;1H", picture_at) + 6, picture_at);
    testing::decoded_picture p = testing::decode_sixel(first.substr(picture_at));
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 354);
    EXPECT_FALSE(contains(first, "Esc to quit")) << "the texts are in the picture";

    show_graphics();
    EXPECT_EQ(written(), "") << "an unchanged picture is not sent again";
    putpixel(320, 200, 15);
    show_graphics();
    std::string changed = written();
    EXPECT_TRUE(contains(changed, "\x1bP"));
    EXPECT_FALSE(contains(changed, clear_screen)) << "a changed picture overdraws the old";

    // A resize sends it again, the terminal cleared first.
    resize_and_read_a_key();
    std::string resized = written();
    EXPECT_LT(resized.find(clear_screen), resized.find("\x1bP"));

    graphics_closed_and_text_back();
}

TEST_F(TerminalGraphics, KittyPictureIsDeletedWhenTheScreenCloses) {
    if (!pixel_pictures_built_in())
        GTEST_SKIP() << "built without libchafa";
    open("kitty");
    show_graphics();
    std::string shown = written();
    testing::decoded_picture p = testing::decode_kitty(shown);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.columns, 80);
    EXPECT_EQ(p.rows, 22);
    terminal_->graphics_closed();
    EXPECT_EQ(written(), "\x1b_Ga=d,d=A,q=2\x1b\\");
    terminal_->show(menu_screen(), nullptr);
    std::string text = written();
    EXPECT_TRUE(contains(text, clear_screen));
    EXPECT_TRUE(contains(text, "Build enclosures"));
}

// Only the rows that changed are sent, and each kind of change is.
TEST_F(TerminalGraphics, ARedrawSendsEveryChangeAndNothingWhenNothingChanged) {
    open("symbols");
    text_screen screen = menu_screen();
    terminal_->show(screen, nullptr);
    ASSERT_TRUE(contains(written(), "Build enclosures"));
    terminal_->show(screen, nullptr);
    EXPECT_EQ(written(), "");

    struct change {
        const char* what;
        void (*apply)(text_screen&);
    };
    for (const change& c : {
             change{"a letter", [](text_screen& t) { t.cells[1][4].ch = 'X'; }},
             change{"a text colour", [](text_screen& t) { t.cells[1][5].fg = 12; }},
             change{"a background", [](text_screen& t) { t.cells[1][6].bg = 4; }},
             change{"the cursor", [](text_screen& t) { t.x = 40; }},
             change{"the last cell", [](text_screen& t) { t.cells[24][79].ch = '#'; }},
         }) {
        c.apply(screen);
        terminal_->show(screen, nullptr);
        std::string sent = written();
        EXPECT_NE(sent, "") << c.what;
        EXPECT_FALSE(contains(sent, "Build enclosures")) << c.what << ": an unchanged row sent";
        terminal_->show(screen, nullptr);
        EXPECT_EQ(written(), "") << c.what << ": sent twice";
    }

    // A resize draws the whole screen again, the terminal cleared first.
    resize_and_read_a_key();
    std::string resized = written();
    EXPECT_LT(resized.find(clear_screen), resized.find("Build enclosures"));
    EXPECT_TRUE(contains(resized, "t driver specifications"));
}

// A terminal larger than 80x25 holds a larger braille picture: after the
// screen closes, none of it may stay around the text screen.
TEST_F(TerminalGraphics, NothingOfALargerSymbolPictureStaysAfterItCloses) {
    open("symbols", "40", "120");
    show_graphics();
    ASSERT_TRUE(contains(written(), "to redraw plot"));
    show_graphics();
    EXPECT_EQ(written(), "") << "an unchanged picture is not drawn again";
    putpixel(320, 200, 15);
    show_graphics();
    std::string changed = written();
    EXPECT_NE(changed, "");
    EXPECT_FALSE(contains(changed, "to redraw plot")) << "an unchanged row sent";

    terminal_->graphics_closed();
    written();
    terminal_->show(menu_screen(), nullptr);
    std::string text = written();
    EXPECT_TRUE(contains(text, clear_screen));
    EXPECT_TRUE(contains(text, "Build enclosures"));
    for (const char* left : {"to redraw plot", "Tallmere", "Esc to quit"})
        EXPECT_FALSE(contains(text, left)) << left;
}

TEST_F(TerminalGraphics, AnUnknownSettingIsRefusedInOneLine) {
    setenv("TUNELOFT_GRAPHICS", "ascii-art", 1);
    out_ = std::tmpfile();
    ASSERT_EQ(pipe(keys_), 0);
    in_ = fdopen(keys_[0], "r");
    std::string error;
    EXPECT_FALSE(terminal_backend::open_on(out_, in_, "xterm-256color", error));
    EXPECT_EQ(error, "TUNELOFT_GRAPHICS=ascii-art is not known; use auto, kitty, sixel or symbols");
}

TEST_F(TerminalGraphics, AutoAsksNothingWhenTheOutputIsNoTerminal) {
    // An environment that names no picture protocol, so that auto would ask.
    const char* saved = std::getenv("TERM");
    std::string term = saved != nullptr ? saved : "";
    setenv("TERM", "xterm-256color", 1);
    for (const char* name : {"KITTY_WINDOW_ID", "TERM_PROGRAM", "MLTERM", "TMUX"})
        unsetenv(name);
    open("auto");
    show_graphics();
    std::string shown = written();
    EXPECT_FALSE(contains(shown, "\x1b[c"));
    EXPECT_TRUE(contains(shown, "Esc to quit")) << "symbols were not chosen";
    if (saved != nullptr)
        setenv("TERM", term.c_str(), 1);
}

} // namespace
} // namespace tuneloft
