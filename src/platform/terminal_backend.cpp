/*
 * Runs the program on a character terminal, drawing through curses but reading key bytes straight
 * from the descriptor. Showing a screen stores a copy and draws it, so the same frame can be drawn
 * again after a resize or a stop. A key request empties a queue of codes, which the decoder
 * refills from the byte source. Signals are acted on inside that byte wait, so a request for a key
 * can redraw, suspend the program or throw. Restoring gives the terminal back once, however often
 * it is asked for.
 */
#include "platform/terminal_backend.hpp"

#include "platform/cp437.hpp"
#include "platform/key_decoder.hpp"
#include "platform/signals.hpp"
#include "platform/surface.hpp"
#include "platform/terminal_colours.hpp"
#include "platform/text_screen.hpp"

// Must come before curses.h, which declares cchar_t, setcchar and mvadd_wch only when wide
// characters are asked for.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <langinfo.h>
#include <map>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tuneloft {

namespace {

// Answers for the locale in force, so setlocale has to run first, as it does in open_on.
bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// tigetstr returns null for a capability the terminal lacks and -1 for a name that is not a string
// capability. Both become an empty string, so results can be joined unchecked. The terminal's
// entry must already be loaded by newterm.
std::string terminal_string(const char* capability) {
    char* value = tigetstr(const_cast<char*>(capability));
    if (value == nullptr || value == reinterpret_cast<char*>(-1))
        return {};
    return value;
}

} // namespace

// The terminal's key bytes, read directly from its file descriptor; signals
// that arrive during the wait are acted on here.
class tty_byte_source : public byte_source {
  public:
    explicit tty_byte_source(terminal_backend::state& owner) : owner_(owner) {}
    int next_byte(int timeout_ms) override;

  private:
    terminal_backend::state& owner_;
    unsigned char buffer_[256];
    ssize_t length_ = 0;
    ssize_t position_ = 0;
};

struct terminal_backend::state {
    int tty_fd = -1;
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    // Set only by open, which made the streams itself; streams handed to open_on stay the caller's
    // to close.
    bool owns_streams = false;
    SCREEN* screen = nullptr;
    bool utf8 = false;
    int colours = 0;
    bool restored = false;
    bool have_frame = false;
    text_screen last_text;
    const surface* last_graphics = nullptr;
    std::map<int, short> pairs;
    // Pair 0 is the terminal's default colours and cannot be redefined, so numbering starts at 1.
    short next_pair = 1;
    key_decoder decoder;
    // One key can decode to several codes; next_key hands them out one at a time.
    std::deque<std::uint8_t> pending;
    // Holds a reference to this very object, so a state must stay where it was built and not be
    // copied or moved.
    tty_byte_source source{*this};

    void draw();
    void draw_text_screen(const text_screen& text);
    void draw_size_notice();
    void set_cell(int row, int column, const cell& c);
    short pair_for(const terminal_colour& fg, const terminal_colour& bg);
    void act_on_signals();
    void resize();
    void suspend();
    void restore();
};

// Hands out buffered bytes before looking at signals or the terminal. Returns -1 when timeout_ms
// passes without input, and throws input_ended when the terminal is gone. An interruption or a
// wake-up starts the wait again with the full timeout.
int tty_byte_source::next_byte(int timeout_ms) {
    for (;;) {
        if (position_ < length_)
            return buffer_[position_++];
        owner_.act_on_signals();
        pollfd fds[2] = {{owner_.tty_fd, POLLIN, 0}, {signal_wakeup_fd(), POLLIN, 0}};
        int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw input_ended{};
        }
        // Drained before going round, or poll would return at once each time. The signal itself is
        // handled at the top of the loop.
        if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) {
            drain_signal_wakeup();
            continue;
        }
        if (ready == 0)
            return -1;
        // Hang-up and error also lead to read, so bytes still waiting are delivered before the end
        // is reported.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            ssize_t n = read(owner_.tty_fd, buffer_, sizeof buffer_);
            if (n > 0) {
                length_ = n;
                position_ = 0;
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // End of input: the terminal hung up.
            throw input_ended{};
        }
    }
}

// Gives each colour combination one curses pair, defined on first use. The key for foreground 7 on
// background 1 is 7 * 256 + 1 = 1793, unique while background indices stay below 256. Once the
// pairs run out, new combinations get the default colours.
short terminal_backend::state::pair_for(const terminal_colour& fg, const terminal_colour& bg) {
    int key = fg.index * 256 + bg.index;
    auto found = pairs.find(key);
    if (found != pairs.end())
        return found->second;
    if (next_pair >= COLOR_PAIRS)
        return 0;
    short pair = next_pair++;
    init_pair(pair, fg.index, bg.index);
    pairs.emplace(key, pair);
    return pair;
}

void terminal_backend::state::set_cell(int row, int column, const cell& c) {
    wchar_t glyph[2] = {L' ', L'\0'};
    if (utf8)
        glyph[0] = static_cast<wchar_t>(cp437_to_unicode(c.ch));
    else
        glyph[0] = static_cast<wchar_t>(cp437_to_ascii(c.ch));
    attr_t attributes = A_NORMAL;
    short pair = 0;
    // With fewer than 8 colours the cell's colours are dropped, and only the bright foregrounds, 8
    // and up, still show, as bold.
    if (colours >= 8) {
        terminal_colour fg = terminal_colour_of(c.fg, colours);
        terminal_colour bg = terminal_colour_of(c.bg, colours);
        pair = pair_for(fg, bg);
        if (fg.bold)
            attributes |= A_BOLD;
    } else if (c.fg >= 8) {
        attributes |= A_BOLD;
    }
    cchar_t cc;
    setcchar(&cc, glyph, attributes, pair, nullptr);
    mvadd_wch(row, column, &cc);
}

void terminal_backend::state::draw_size_notice() {
    erase();
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "Tuneloft needs a terminal of at least 80x25 characters; this one is %dx%d.",
                  COLS, LINES);
    mvaddnstr(0, 0, notice, COLS);
    curs_set(0);
}

void terminal_backend::state::draw_text_screen(const text_screen& text) {
    for (int row = 0; row < screen_rows; ++row)
        for (int column = 0; column < screen_columns; ++column)
            set_cell(row, column, text.cells[row][column]);
    // Window edges and cursor position both count from 1, curses from 0: top 5 and y 3 give row 6.
    int cursor_row = text.win.top - 1 + text.y - 1;
    int cursor_column = text.win.left - 1 + text.x - 1;
    if (cursor_row < screen_rows && cursor_column < screen_columns) {
        move(cursor_row, cursor_column);
        curs_set(1);
    } else {
        curs_set(0);
    }
}

// Does nothing before the first show, since a resize can arrive earlier.
void terminal_backend::state::draw() {
    if (!have_frame)
        return;
    if (LINES < screen_rows || COLS < screen_columns)
        draw_size_notice();
    else
        draw_text_screen(last_text);
    refresh();
}

// Keeps the size curses has when the terminal reports none. The clearok call makes the next
// refresh repaint everything instead of only the differences, because the screen may no longer
// hold what curses last wrote.
void terminal_backend::state::resize() {
    winsize size{};
    if (ioctl(tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    erase();
    clearok(curscr, TRUE);
    draw();
}

// The shell must get its own modes back before the process stops, hence endwin and the flush
// first. The resume notice is taken here so that act_on_signals does not repaint again for it.
void terminal_backend::state::suspend() {
    endwin();
    std::fflush(out);
    stop_until_continued();
    // Continued: the next refresh puts the program's modes back.
    take_resume_notice();
    resize();
}

void terminal_backend::state::act_on_signals() {
    if (int s = pending_end_signal())
        throw end_requested{s};
    if (take_suspend_request())
        suspend();
    // A continue that did not come through suspend, as after SIGSTOP, had no endwin before it, so
    // the program's modes are set again explicitly.
    if (take_resume_notice()) {
        reset_prog_mode();
        resize();
    }
    if (take_resize_notice())
        resize();
}

void terminal_backend::state::restore() {
    if (restored)
        return;
    restored = true;
    // Curses still writes to the output stream here, so this comes before the streams are closed.
    if (screen != nullptr) {
        endwin();
        delscreen(screen);
        screen = nullptr;
    }
    // The crash restore was given tty_fd, so it is cleared before that descriptor can be closed.
    clear_crash_restore();
    remove_signal_handlers();
    if (owns_streams) {
        if (out != nullptr)
            std::fclose(out);
        if (in != nullptr)
            std::fclose(in);
    }
    out = nullptr;
    in = nullptr;
}

terminal_backend::terminal_backend(std::unique_ptr<state> s) : state_(std::move(s)) {}

terminal_backend::~terminal_backend() {
    restore();
}

std::unique_ptr<terminal_backend> terminal_backend::open(std::string& error) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "no terminal to run in (/dev/tty: " + std::string(std::strerror(errno)) +
                "); TUNELOFT_DISPLAY=script reads keys from standard input";
        return nullptr;
    }
    // Each stream gets a descriptor of its own, so closing one does not close the other's.
    int in_fd = dup(fd);
    std::FILE* out = fdopen(fd, "w");
    std::FILE* in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (out == nullptr || in == nullptr) {
        // The message is built before the clean-up, which could change errno. A stream that was
        // made owns its descriptor and is closed with fclose; otherwise the bare descriptor is
        // closed.
        error = "cannot use the terminal: " + std::string(std::strerror(errno));
        if (out != nullptr)
            std::fclose(out);
        else
            ::close(fd);
        if (in != nullptr)
            std::fclose(in);
        else if (in_fd >= 0)
            ::close(in_fd);
        return nullptr;
    }
    std::unique_ptr<terminal_backend> backend = open_on(out, in, nullptr, error);
    if (!backend) {
        std::fclose(out);
        std::fclose(in);
        return nullptr;
    }
    backend->state_->owns_streams = true;
    return backend;
}

std::unique_ptr<terminal_backend> terminal_backend::open_on(std::FILE* out, std::FILE* in,
                                                            const char* term, std::string& error) {
    // Only the character type follows the user's locale: numbers are read
    // and written the same everywhere.
    std::setlocale(LC_CTYPE, "");
    auto s = std::make_unique<state>();
    s->out = out;
    s->in = in;
    s->tty_fd = fileno(in);
    s->utf8 = locale_is_utf8();
    s->decoder = key_decoder(decoder_settings{s->utf8, 25, 100});
    const char* type = term != nullptr ? term : std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        error = "TERM is not set, so the terminal's type is unknown";
        return nullptr;
    }
    // Read before newterm and cbreak change the modes, so that a crash can bring back those of the
    // shell.
    termios shell_modes{};
    bool have_modes = tcgetattr(s->tty_fd, &shell_modes) == 0;
    s->screen = newterm(type, out, in);
    if (s->screen == nullptr) {
        error = std::string("the terminal type '") + type + "' is not known";
        return nullptr;
    }
    set_term(s->screen);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // Escape sequences are left whole for the decoder, and with typeahead off curses does not cut
    // a refresh short because keys are waiting.
    keypad(stdscr, FALSE);
    typeahead(-1);
    if (has_colors()) {
        start_color();
        s->colours = COLORS;
    }
    install_signal_handlers();
    if (have_modes) {
        std::string reset =
            terminal_string("sgr0") + terminal_string("cnorm") + terminal_string("rmcup");
        set_crash_restore(s->tty_fd, shell_modes, reset.c_str());
    }
    return std::unique_ptr<terminal_backend>(new terminal_backend(std::move(s)));
}

void terminal_backend::show(const text_screen& text, const surface* graphics) {
    state_->last_text = text;
    state_->last_graphics = graphics;
    state_->have_frame = true;
    state_->draw();
}

int terminal_backend::next_key() {
    // A read may yield no codes at all, so it is repeated until there is one to return.
    while (state_->pending.empty()) {
        std::vector<std::uint8_t> codes = state_->decoder.read_key(state_->source);
        state_->pending.insert(state_->pending.end(), codes.begin(), codes.end());
    }
    int key = state_->pending.front();
    state_->pending.pop_front();
    return key;
}

// Draws nothing itself; the next refresh repaints the whole screen.
void terminal_backend::graphics_closed() {
    state_->last_graphics = nullptr;
    clearok(curscr, TRUE);
}

void terminal_backend::restore() {
    state_->restore();
}

} // namespace tuneloft
