#include "platform/terminal/terminal_backend.hpp"

#include "platform/console/cp437.hpp"
#include "platform/console/text_screen.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"
#include "platform/terminal/braille_renderer.hpp"
#include "platform/terminal/chafa_presenter.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/terminal_colours.hpp"
#include "platform/terminal/terminal_detection.hpp"
#include "platform/terminal/terminal_graphics.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
// term.h names every terminfo capability as a macro; these two would clash
// with the fields of the same name and are read through COLS and LINES.
#undef columns
#undef lines

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <langinfo.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace tuneloft {

namespace {

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

std::string terminal_string(const char* capability) {
    char* value = tigetstr(const_cast<char*>(capability));
    if (value == nullptr || value == reinterpret_cast<char*>(-1))
        return {};
    return value;
}

// Moves the cursor to the top left corner.
std::string home_sequence() {
    std::string cup = terminal_string("cup");
    if (cup.empty())
        return "\x1b[H";
    const char* home = tiparm(cup.c_str(), 0, 0);
    return home != nullptr ? home : "\x1b[H";
}

// How long the terminal may take to answer the device-attributes request.
constexpr int attributes_timeout_ms = 250;

// One character cell as ncurses was given it.
struct drawn_cell {
    char32_t glyph = U' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    bool operator==(const drawn_cell&) const = default;
};

// Never a real cell: ncurses is given every cell marked so.
constexpr drawn_cell unknown_cell{0xFFFFFFFF, 0xFF, 0xFF};

struct shown_cursor {
    int row = 0;
    int column = 0;
    bool visible = false;
    bool operator==(const shown_cursor&) const = default;
};

constexpr shown_cursor hidden_cursor{-1, -1, false};

// How ncurses shows a pair of DOS colours: its colour pair and attributes.
struct cell_look {
    bool known = false;
    short pair = 0;
    attr_t attributes = A_NORMAL;
};

bool same_size(const terminal_size& a, const terminal_size& b) {
    return a.columns == b.columns && a.rows == b.rows && a.pixel_width == b.pixel_width &&
           a.pixel_height == b.pixel_height;
}

// A copy of the graphics screen last put on the terminal, with the size it
// was made for, so that an unchanged one is told for certain and cheaply.
struct graphics_shown {
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<graphics_text> texts;
    terminal_size size;

    bool same_as(const surface& s, const terminal_size& t) const {
        return height == s.height && same_size(size, t) && texts == graphics_texts() &&
               std::memcmp(pixels.data(), &s.pixels[0][0], pixels.size()) == 0;
    }
    void take(const surface& s, const terminal_size& t) {
        height = s.height;
        const std::uint8_t* first = &s.pixels[0][0];
        pixels.assign(first, first + static_cast<std::size_t>(s.height) * surface_width);
        texts = graphics_texts();
        size = t;
    }
};

} // namespace

// The terminal's key bytes, read directly from its file descriptor; signals
// that arrive during the wait are acted on here.
class tty_byte_source : public byte_source {
  public:
    explicit tty_byte_source(terminal_backend::state& owner) : owner_(owner) {}
    int next_byte(int timeout_ms) override;
    // Bytes read by someone else (keys typed while the terminal was asked
    // something), to be read first.
    void give_back(const std::string& bytes) { returned_ += bytes; }

  private:
    terminal_backend::state& owner_;
    std::string returned_;
    unsigned char buffer_[256];
    ssize_t length_ = 0;
    ssize_t position_ = 0;
};

struct terminal_backend::state {
    int tty_fd = -1;
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    bool owns_streams = false;
    SCREEN* screen = nullptr;
    bool utf8 = false;
    int colours = 0;
    bool restored = false;
    bool have_modes = false;
    termios shell_modes{};
    std::string reset_sequence;
    graphics_protocol graphics = graphics_protocol::automatic;
    // Decided at the first graphics screen, so that a run without one never
    // asks the terminal anything.
    std::optional<picture_way> way;
    // A kitty or sixel picture is on the terminal, behind ncurses' back.
    bool picture_shown = false;
    // The graphics screen in `graphics` is what the terminal shows.
    bool graphics_current = false;
    graphics_shown graphics_drawn;
    bool have_frame = false;
    text_screen last_text;
    const surface* last_graphics = nullptr;
    // The cells ncurses holds, as this backend gave them, so that a redraw
    // gives it only the cells that changed: giving it all 2,000 cost more
    // than everything else of a key.
    int drawn_columns = 0;
    int drawn_rows = 0;
    std::vector<drawn_cell> drawn;
    // The text screen's own cells, when the cells drawn are theirs: an
    // unchanged row is told by comparing its bytes alone.
    bool drawn_is_text = false;
    cell drawn_text[screen_rows][screen_columns];
    // Where the cursor was left at the last refresh; unknown when empty.
    std::optional<shown_cursor> cursor;
    // The terminal is to be cleared and drawn whole at the next refresh.
    bool clear_due = false;
    std::array<cell_look, 256> looks{};
    std::map<int, short> pairs;
    short next_pair = 1;
    key_decoder decoder;
    std::deque<std::uint8_t> pending;
    tty_byte_source source{*this};

    void draw();
    void draw_text_screen(const text_screen& text);
    void draw_size_notice();
    void draw_graphics(const surface& s);
    bool draw_picture(const surface& s, const terminal_size& t);
    void draw_symbols(const surface& s);
    void take_picture_off();
    picture_way choose_way();
    terminal_size size() const;
    void set_glyph(int row, int column, char32_t glyph, int fg, int bg);
    const cell_look& look_of(int fg, int bg);
    void start_grid(int columns, int rows);
    bool put_row(int row, const drawn_cell* wanted);
    void show_cells(bool changed, const shown_cursor& wanted);
    void forget_drawn();
    void clear_terminal();
    short pair_for(const terminal_colour& fg, const terminal_colour& bg);
    void act_on_signals();
    void resize();
    void suspend();
    void restore();
};

int tty_byte_source::next_byte(int timeout_ms) {
    if (!returned_.empty()) {
        auto byte = static_cast<unsigned char>(returned_.front());
        returned_.erase(0, 1);
        return byte;
    }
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
        if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) {
            drain_signal_wakeup();
            continue;
        }
        if (ready == 0)
            return -1;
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

const cell_look& terminal_backend::state::look_of(int fg, int bg) {
    cell_look& look = looks[static_cast<std::size_t>((fg & 15) << 4 | (bg & 15))];
    if (look.known)
        return look;
    look.known = true;
    if (colours >= 8) {
        terminal_colour fore = terminal_colour_of(fg, colours);
        terminal_colour back = terminal_colour_of(bg, colours);
        look.pair = pair_for(fore, back);
        if (fore.bold)
            look.attributes |= A_BOLD;
    } else if ((fg & 15) >= 8) {
        look.attributes |= A_BOLD;
    }
    return look;
}

void terminal_backend::state::set_glyph(int row, int column, char32_t glyph, int fg, int bg) {
    wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
    const cell_look& look = look_of(fg, bg);
    cchar_t cc;
    setcchar(&cc, text, look.attributes, look.pair, nullptr);
    mvadd_wch(row, column, &cc);
}

// ncurses' screen holds something else than the cells recorded: the next
// redraw gives it every cell.
void terminal_backend::state::forget_drawn() {
    drawn_columns = 0;
    drawn_rows = 0;
    drawn.clear();
    drawn_is_text = false;
    cursor.reset();
    graphics_current = false;
}

void terminal_backend::state::clear_terminal() {
    clearok(curscr, TRUE);
    clear_due = true;
    graphics_current = false;
}

// A grid of another size than the one drawn starts from a blank screen, so
// that nothing of a larger picture stays around a smaller one.
void terminal_backend::state::start_grid(int columns, int rows) {
    if (columns == drawn_columns && rows == drawn_rows)
        return;
    erase();
    drawn_columns = columns;
    drawn_rows = rows;
    drawn.assign(static_cast<std::size_t>(columns) * rows, unknown_cell);
    drawn_is_text = false;
    cursor.reset();
}

bool terminal_backend::state::put_row(int row, const drawn_cell* wanted) {
    drawn_cell* held = &drawn[static_cast<std::size_t>(row) * drawn_columns];
    if (std::equal(wanted, wanted + drawn_columns, held))
        return false;
    for (int column = 0; column < drawn_columns; ++column)
        if (!(wanted[column] == held[column])) {
            set_glyph(row, column, wanted[column].glyph, wanted[column].fg, wanted[column].bg);
            held[column] = wanted[column];
        }
    return true;
}

// Refreshes when anything changed. A hidden cursor is left after the last
// cell, where drawing every cell left it, so that the terminal's cursor goes
// where it went when every cell was drawn.
void terminal_backend::state::show_cells(bool changed, const shown_cursor& wanted) {
    if (!changed && !clear_due && cursor == wanted)
        return;
    if (wanted.visible) {
        move(wanted.row, wanted.column);
        curs_set(1);
    } else {
        if (changed) {
            const drawn_cell& last = drawn.back();
            set_glyph(drawn_rows - 1, drawn_columns - 1, last.glyph, last.fg, last.bg);
        }
        curs_set(0);
    }
    refresh();
    cursor = wanted;
    clear_due = false;
}

// The notice wraps to the terminal's width, so that even a narrow one says
// what size is needed and what size it has; rows past the last are dropped.
void terminal_backend::state::draw_size_notice() {
    forget_drawn();
    erase();
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "Tuneloft needs a terminal of at least 80x25 characters; this one is %dx%d.",
                  COLS, LINES);
    std::vector<std::string> lines = wrap_words(notice, COLS);
    for (int row = 0; row < LINES && row < static_cast<int>(lines.size()); ++row)
        mvaddnstr(row, 0, lines[static_cast<std::size_t>(row)].c_str(), COLS);
    curs_set(0);
}

void terminal_backend::state::draw_text_screen(const text_screen& text) {
    static_assert(std::has_unique_object_representations_v<cell>, "cells compared as bytes");
    graphics_current = false;
    start_grid(screen_columns, screen_rows);
    bool changed = false;
    drawn_cell row_cells[screen_columns];
    for (int row = 0; row < screen_rows; ++row) {
        if (drawn_is_text &&
            std::memcmp(text.cells[row], drawn_text[row], sizeof drawn_text[row]) == 0)
            continue;
        std::memcpy(drawn_text[row], text.cells[row], sizeof drawn_text[row]);
        for (int column = 0; column < screen_columns; ++column) {
            const cell& c = text.cells[row][column];
            char32_t glyph =
                utf8 ? cp437_to_unicode(c.ch) : static_cast<char32_t>(cp437_to_ascii(c.ch));
            row_cells[column] = drawn_cell{glyph, c.fg, c.bg};
        }
        changed = put_row(row, row_cells) || changed;
    }
    drawn_is_text = true;
    int cursor_row = text.win.top - 1 + text.y - 1;
    int cursor_column = text.win.left - 1 + text.x - 1;
    bool visible = cursor_row < screen_rows && cursor_column < screen_columns;
    show_cells(changed, visible ? shown_cursor{cursor_row, cursor_column, true} : hidden_cursor);
}

terminal_size terminal_backend::state::size() const {
    terminal_size t{COLS, LINES, 0, 0};
    winsize window{};
    if (ioctl(tty_fd, TIOCGWINSZ, &window) == 0) {
        t.pixel_width = window.ws_xpixel;
        t.pixel_height = window.ws_ypixel;
    }
    return t;
}

picture_way terminal_backend::state::choose_way() {
    auto ask = [this]() -> std::optional<std::string> {
        // Only a terminal answers; a file or a pipe would only be waited on.
        if (!isatty(tty_fd) || !isatty(fileno(out)))
            return std::nullopt;
        std::string typed;
        std::optional<std::string> answer =
            ask_device_attributes(tty_fd, out, attributes_timeout_ms, typed);
        source.give_back(typed);
        return answer;
    };
    picture_way from_environment = graphics == graphics_protocol::automatic
                                       ? picture_way_from_environment()
                                       : picture_way::symbols;
    picture_way chosen =
        choose_picture_way(graphics, pixel_pictures_built_in(), from_environment, ask);
    if (chosen == picture_way::kitty && have_modes) {
        // Kitty keeps pictures past a clear screen: a crash deletes them too.
        std::string reset = std::string(pixel_pictures_removal(chosen)) + reset_sequence;
        set_crash_restore(tty_fd, shell_modes, reset.c_str());
    }
    return chosen;
}

void terminal_backend::state::take_picture_off() {
    if (!picture_shown)
        return;
    picture_shown = false;
    if (way)
        std::fputs(std::string(pixel_pictures_removal(*way)).c_str(), out);
    std::fflush(out);
    // The next refresh clears the whole terminal, the picture with it.
    clear_terminal();
}

// A kitty or sixel picture, written at the top left corner past ncurses.
// ncurses' screen is left blank with the cursor at home, as the terminal is
// around the picture, so that its next refresh starts from the truth.
bool terminal_backend::state::draw_picture(const surface& s, const terminal_size& t) {
    std::string picture = pixel_picture(s, *way, t);
    if (picture.empty())
        return false;
    bool first = !picture_shown;
    forget_drawn();
    erase();
    curs_set(0);
    move(0, 0);
    if (first)
        clearok(curscr, TRUE);
    refresh();
    clear_due = false;
    std::string home = home_sequence();
    std::string removal(pixel_pictures_removal(*way));
    std::fwrite(removal.data(), 1, removal.size(), out);
    std::fwrite(home.data(), 1, home.size(), out);
    std::fwrite(picture.data(), 1, picture.size(), out);
    std::fwrite(home.data(), 1, home.size(), out);
    std::fflush(out);
    picture_shown = true;
    return true;
}

void terminal_backend::state::draw_symbols(const surface& s) {
    take_picture_off();
    symbol_picture picture = render_symbols(s, graphics_texts(), COLS, LINES,
                                            utf8 ? dot_style::braille : dot_style::ascii);
    start_grid(picture.columns, picture.rows);
    drawn_is_text = false;
    bool changed = false;
    std::vector<drawn_cell> row_cells(static_cast<std::size_t>(picture.columns));
    for (int row = 0; row < picture.rows; ++row) {
        // A blank keeps the colour before it, so that a text and the blanks
        // between its words go out as one run.
        std::uint8_t colour = 7;
        for (int column = 0; column < picture.columns; ++column) {
            const symbol_cell& c = picture.at(column, row);
            if (c.glyph != U' ')
                colour = c.colour;
            row_cells[static_cast<std::size_t>(column)] = drawn_cell{c.glyph, colour, 0};
        }
        changed = put_row(row, row_cells.data()) || changed;
    }
    show_cells(changed, hidden_cursor);
}

// An unchanged graphics screen is not drawn again: making its picture costs
// far more than comparing it.
void terminal_backend::state::draw_graphics(const surface& s) {
    if (!way)
        way = choose_way();
    terminal_size t = *way == picture_way::symbols ? terminal_size{COLS, LINES, 0, 0} : size();
    if (graphics_current && graphics_drawn.same_as(s, t))
        return;
    if (*way != picture_way::symbols) {
        if (draw_picture(s, t)) {
            graphics_drawn.take(s, t);
            graphics_current = true;
            return;
        }
        // No picture for this terminal: symbols from now on.
        way = picture_way::symbols;
        t = terminal_size{COLS, LINES, 0, 0};
    }
    draw_symbols(s);
    graphics_drawn.take(s, t);
    graphics_current = true;
}

void terminal_backend::state::draw() {
    if (!have_frame)
        return;
    if (LINES < screen_rows || COLS < screen_columns) {
        take_picture_off();
        draw_size_notice();
        refresh();
        clear_due = false;
    } else if (last_graphics != nullptr) {
        draw_graphics(*last_graphics);
    } else {
        draw_text_screen(last_text);
    }
}

void terminal_backend::state::resize() {
    winsize size{};
    if (ioctl(tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    take_picture_off();
    forget_drawn();
    erase();
    clear_terminal();
    draw();
}

void terminal_backend::state::suspend() {
    take_picture_off();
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
    if (screen != nullptr) {
        take_picture_off();
        endwin();
        delscreen(screen);
        screen = nullptr;
    }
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
    int in_fd = dup(fd);
    std::FILE* out = fdopen(fd, "w");
    std::FILE* in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (out == nullptr || in == nullptr) {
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
    std::optional<graphics_protocol> graphics = graphics_setting();
    if (!graphics) {
        error = "TUNELOFT_GRAPHICS=" + std::string(std::getenv("TUNELOFT_GRAPHICS")) +
                " is not known; use auto, kitty, sixel or symbols";
        return nullptr;
    }
    s->graphics = *graphics;
    const char* type = term != nullptr ? term : std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        error = "TERM is not set, so the terminal's type is unknown";
        return nullptr;
    }
    s->have_modes = tcgetattr(s->tty_fd, &s->shell_modes) == 0;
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
    keypad(stdscr, FALSE);
    typeahead(-1);
    if (has_colors()) {
        start_color();
        s->colours = COLORS;
    }
    install_signal_handlers();
    if (s->have_modes) {
        s->reset_sequence =
            terminal_string("sgr0") + terminal_string("cnorm") + terminal_string("rmcup");
        set_crash_restore(s->tty_fd, s->shell_modes, s->reset_sequence.c_str());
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
    while (state_->pending.empty()) {
        std::vector<std::uint8_t> codes = state_->decoder.read_key(state_->source);
        state_->pending.insert(state_->pending.end(), codes.begin(), codes.end());
    }
    int key = state_->pending.front();
    state_->pending.pop_front();
    return key;
}

void terminal_backend::graphics_closed() {
    state_->last_graphics = nullptr;
    // The picture goes at once; the text screen comes back, whole, at the
    // next show.
    state_->take_picture_off();
    state_->clear_terminal();
}

void terminal_backend::restore() {
    state_->restore();
}

} // namespace tuneloft
