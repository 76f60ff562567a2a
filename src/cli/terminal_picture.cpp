/*
 * Turns a plot into text or image bytes for a terminal. Cairo draws the lines into a pixel buffer,
 * which is reduced to palette indexes, while the labels come back separately and are laid on top
 * afterwards. From there one path stamps the labels as font pixels and encodes a sixel or kitty
 * picture, and the other packs the dots into braille or ASCII characters and puts each label
 * letter in a cell of its own. If the encoder returns nothing, the plot is drawn again as symbols.
 * Helpers find the terminal's size, whether the locale is UTF-8, and which way of drawing to use,
 * asking the terminal itself if necessary.
 */
#include "cli/terminal_picture.hpp"

#include "designs/plain_text.hpp"

#include "platform/console/cp437.hpp"
#include "platform/surface/font8x8.hpp"
#include "platform/surface/surface.hpp"
#include "platform/terminal/chafa_presenter.hpp"
#include "platform/terminal/picture_encoders.hpp"
#include "platform/terminal/terminal_colours.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tuneloft {

namespace {

constexpr int glyph_size = 8;
// A braille character holds 2 by 4 dots, so a character cell is treated as that many pixels in the
// symbol drawing. braille_bit and upper_dots depend on these two sizes.
constexpr int dots_across = 2;
constexpr int dots_down = 4;
// Limits in pixels for sixel and kitty pictures. With cells of 10 by 20 pixels they allow 120
// columns and 45 rows.
constexpr int largest_picture_width = 1200;
constexpr int largest_picture_height = 900;
// Limits in cells for symbol plots, so the largest drawing is 400 by 400 dots.
constexpr int most_symbol_columns = 200;
constexpr int most_symbol_rows = 100;
// As long as the program waits for the terminal's answer.
constexpr int attributes_timeout_ms = 250;

// The braille bit of each dot of a cell, by column and row.
constexpr std::uint8_t braille_bit[dots_across][dots_down] = {{0x01, 0x02, 0x04, 0x40},
                                                              {0x08, 0x10, 0x20, 0x80}};
// The bits of the top two rows in both columns, used to tell the upper half of a cell from the
// lower one.
constexpr std::uint8_t upper_dots = 0x01 | 0x02 | 0x08 | 0x10;

// Compares squared distances in RGB. An exact palette colour has distance 0, and on a tie the
// lower index stays because the test is strict. The largest possible distance, 3 * 255 * 255 =
// 195075, is well below the starting value.
std::uint8_t nearest_screen_colour(std::uint32_t pixel) {
    int r = static_cast<int>((pixel >> 16) & 255);
    int g = static_cast<int>((pixel >> 8) & 255);
    int b = static_cast<int>(pixel & 255);
    std::uint8_t best = 0;
    int best_distance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        int dr = r - palette[i].r, dg = g - palette[i].g, db = b - palette[i].b;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

// Reduces eight dots to three characters by halves: bits 0x41, top left and bottom left, give a
// colon. Zero would give a full stop, so the caller skips empty cells first.
char ascii_dots(std::uint8_t bits) {
    bool upper = (bits & upper_dots) != 0;
    bool lower = (bits & ~upper_dots) != 0;
    return upper && lower ? ':' : upper ? '\'' : '.';
}

// The ANSI foreground of a screen colour.
std::string colour_sequence(std::uint8_t colour) {
    // The sixteen colours have two ranges of codes: index 4 gives 34, and index 12 gives 90 + 12 -
    // 8 = 94.
    short index = terminal_colour_of(colour, 16).index;
    int code = index < 8 ? 30 + index : 90 + index - 8;
    return "\x1b[" + std::to_string(code) + "m";
}

// Rounds towards minus infinity, for positive b, where plain division rounds towards zero.
// floor_div(-1, 4) is -1, so a label just above the picture falls outside it; -1 / 4 is 0 and
// would put it in the first row.
int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The plot drawn by cairo at the size given, as palette indexes, with the
// texts still to be put on it; all black where cairo could not make the image.
struct indexed_drawing {
    indexed_picture picture;
    std::vector<plot_text> texts;
};

indexed_drawing draw_indexed(const plot_contents& c, int width, int height, plot_look look) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
    // Declared after the surface, so it is destroyed before it. On failure cairo returns objects
    // in an error state rather than null, which is why the status is tested only once drawing is
    // over.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                          cairo_destroy);
    indexed_drawing d;
    d.texts = draw_plot(cr.get(), c, width, height, look);
    // Cairo may hold back drawing operations; the flush completes them before the pixels are read
    // directly.
    cairo_surface_flush(surface.get());
    if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS)
        d.picture = indexed_pixels(cairo_image_surface_get_data(surface.get()), width, height,
                                   cairo_image_surface_get_stride(surface.get()));
    else
        d.picture = {width, height,
                     std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    return d;
}

std::string symbol_plot(const plot_contents& c, const terminal_size& size, bool utf8) {
    int columns = std::clamp(size.columns, 1, most_symbol_columns);
    // One row is kept free. Each line ends in a newline, so a plot as tall as the window would
    // scroll its own top line away. A terminal of 80 by 24 gives 80 by 23 cells, or 160 by 92
    // dots.
    int rows = std::clamp(size.rows - 1, 1, most_symbol_rows);
    indexed_drawing d =
        draw_indexed(c, columns * dots_across, rows * dots_down, plot_look::screen_symbols);
    return symbol_text(d.picture, d.texts, utf8);
}

bool names_utf8(const char* value) {
    std::string v = lower_case(value);
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

// The terminal's device attributes, asked on /dev/tty with its echo off for
// the moment; signals wait until its modes are back, so that no way out of
// the program leaves the terminal without echo.
std::optional<std::string> ask_terminal_attributes() {
    // Opening /dev/tty reaches the terminal even when the standard streams are redirected, and
    // O_NOCTTY keeps the call from acquiring a controlling terminal.
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    termios saved{};
    if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Once fdopen succeeds the stream owns fd, and fclose closes both. The early returns before
    // that point have to close fd themselves.
    std::FILE* out = ::fdopen(fd, "w");
    if (out == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    sigset_t held, before;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        sigaddset(&held, s);
    ::sigprocmask(SIG_BLOCK, &held, &before);
    termios quiet = saved;
    // With ICANON on, the terminal's answer would be held back until a line end, which it does not
    // contain.
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both values at 0 a read returns at once with whatever has arrived, so the wait is
    // governed by the timeout passed below.
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    std::optional<std::string> answer;
    if (::tcsetattr(fd, TCSANOW, &quiet) == 0) {
        std::string typed;
        answer = ask_device_attributes(fd, out, attributes_timeout_ms, typed);
        ::tcsetattr(fd, TCSANOW, &saved);
    }
    // The modes are already restored here. Signals that came in meanwhile are delivered when the
    // mask is put back after this, so that step has to stay last.
    std::fclose(out);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return answer;
}

} // namespace

// Negative sizes count as 0 and give an empty picture, in which case data is not read. stride is
// the distance between rows in bytes and may exceed width * 4.
indexed_picture indexed_pixels(const unsigned char* data, int width, int height, int stride) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    indexed_picture picture{width, height,
                            std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    // Without antialiasing nearly every pixel is exactly a palette colour;
    // runs of one colour are the rule.
    std::uint32_t last_pixel = 0;
    // The remembered pair starts as pixel 0 with index 0, with no search made for it, so entry 0
    // of the palette has to be black.
    std::uint8_t last_index = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            // Copying the four bytes avoids alignment and aliasing trouble, and reads the pixel in
            // the machine's own byte order, as cairo stores it.
            std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
            // The top byte is unused in this cairo format. Without the mask, equal colours could
            // look different and defeat the comparison with the last pixel.
            pixel &= 0xffffff;
            if (pixel != last_pixel) {
                last_pixel = pixel;
                last_index = nearest_screen_colour(pixel);
            }
            picture.pixels[static_cast<std::size_t>(y) * width + x] = last_index;
        }
    }
    return picture;
}

// Only the set pixels of a glyph are written, so the plot shows through between them. Clipping is
// done per pixel, which lets a label stick out on any side.
void write_texts(indexed_picture& picture, const std::vector<plot_text>& texts) {
    for (const plot_text& t : texts)
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            // The cast matters for bytes above 127: where char is signed they would index before
            // the start of the font.
            const std::uint8_t* glyph = font8x8[static_cast<std::uint8_t>(t.text[i])];
            long long left = t.x + glyph_size * static_cast<long long>(i);
            // Later letters lie further right, so the label is finished here. Nothing similar is
            // done on the left, where a later letter may still come into view.
            if (left >= picture.width)
                break;
            for (int gy = 0; gy < glyph_size; ++gy)
                for (int gx = 0; gx < glyph_size; ++gx) {
                    long long x = left + gx;
                    long long y = static_cast<long long>(t.y) + gy;
                    // The highest bit of a glyph row is its leftmost pixel.
                    if ((glyph[gy] & (0x80 >> gx)) == 0 || x < 0 || x >= picture.width || y < 0 ||
                        y >= picture.height)
                        continue;
                    picture.pixels[static_cast<std::size_t>(y) * picture.width +
                                   static_cast<std::size_t>(x)] = t.colour & 15;
                }
        }
}

indexed_picture indexed_plot(const plot_contents& c, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    indexed_drawing d = draw_indexed(c, width, height, plot_look::screen_pixels);
    write_texts(d.picture, d.texts);
    return d.picture;
}

// Works in two passes, first filling a grid of characters and colours, then writing it out line by
// line. The grid is rounded up, so a picture 161 dots wide takes 81 columns, and dots beyond its
// edge count as empty.
std::string symbol_text(const indexed_picture& dots, const std::vector<plot_text>& texts,
                        bool utf8) {
    int columns = (dots.width + dots_across - 1) / dots_across;
    int rows = (dots.height + dots_down - 1) / dots_down;
    std::size_t cells = static_cast<std::size_t>(columns) * rows;
    std::vector<char32_t> glyphs(cells, U' ');
    std::vector<std::uint8_t> colours(cells, 0);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            std::uint8_t bits = 0;
            std::array<int, 16> counts{};
            for (int dx = 0; dx < dots_across; ++dx)
                for (int dy = 0; dy < dots_down; ++dy) {
                    int x = column * dots_across + dx, y = row * dots_down + dy;
                    // Index 0 is the background and sets no dot.
                    if (x >= dots.width || y >= dots.height || dots.at(x, y) == 0)
                        continue;
                    bits |= braille_bit[dx][dy];
                    ++counts[dots.at(x, y) & 15];
                }
            if (bits == 0)
                continue;
            std::size_t cell = static_cast<std::size_t>(row) * columns + column;
            // Unicode orders the braille patterns by their dot bits from U+2800, so a full left
            // column, 0x47, becomes U+2847.
            glyphs[cell] = utf8 ? static_cast<char32_t>(0x2800 + bits) : ascii_dots(bits);
            // A cell can have only one colour, so the most frequent one wins: three dots of colour
            // 2 and two of colour 5 give 2. On a tie max_element returns the first, the lower
            // index.
            colours[cell] = static_cast<std::uint8_t>(
                std::max_element(counts.begin() + 1, counts.end()) - counts.begin());
        }
    // Labels come after the dots and replace the cells they cover. Their positions are in dots: x
    // 7, y 9 starts at column 3, row 2. From there each letter moves on by one cell.
    for (const plot_text& t : texts) {
        int row = floor_div(t.y, dots_down);
        int column = floor_div(t.x, dots_across);
        if (row < 0 || row >= rows)
            continue;
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            long long at = column + static_cast<long long>(i);
            // A letter left of the edge is skipped, as later ones may be visible; past the right
            // edge the rest of the label is dropped.
            if (at < 0)
                continue;
            if (at >= columns)
                break;
            auto byte = static_cast<std::uint8_t>(t.text[i]);
            std::size_t cell =
                static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(at);
            glyphs[cell] =
                utf8 ? cp437_to_unicode(byte) : static_cast<char32_t>(cp437_to_ascii(byte));
            colours[cell] = t.colour & 15;
        }
    }
    std::string out;
    for (int row = 0; row < rows; ++row) {
        const char32_t* line = &glyphs[static_cast<std::size_t>(row) * columns];
        const std::uint8_t* line_colours = &colours[static_cast<std::size_t>(row) * columns];
        // Trailing blanks are cut, and an empty row becomes a bare newline.
        int end = columns;
        while (end > 0 && line[end - 1] == U' ')
            --end;
        // No colour is set at the start of a line. A sequence is written only when a visible
        // character changes the colour; blanks leave it as it is.
        int current = -1;
        for (int column = 0; column < end; ++column) {
            if (line[column] != U' ' && line_colours[column] != current) {
                current = line_colours[column];
                out += colour_sequence(line_colours[column]);
            }
            append_utf8(out, line[column]);
        }
        // Resetting on each coloured line keeps the colour from running into whatever is printed
        // next.
        if (current >= 0)
            out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

// The picture is sized in whole cells. With cells of 10 by 20 pixels, a terminal of 200 by 60
// gives min(200, 120) columns and min(59, 45) rows, so 1200 by 900 pixels. The lower bound of 1
// covers tiny terminals and cells larger than the limits.
std::string terminal_plot(const plot_contents& c, picture_way way, const terminal_size& size,
                          bool utf8) {
    if (way == picture_way::symbols)
        return symbol_plot(c, size, utf8);
    int cw = cell_width(size), ch = cell_height(size);
    int columns = std::clamp(std::min(size.columns, largest_picture_width / cw), 1, 1000);
    int rows = std::clamp(std::min(size.rows - 1, largest_picture_height / ch), 1, 1000);
    indexed_picture picture = indexed_plot(c, columns * cw, rows * ch);
    std::string bytes = way == picture_way::sixel ? sixel_image(picture)
                                                  : kitty_png_picture(picture, columns, rows);
    // Empty bytes mean the encoder produced no picture, so the plot is drawn afresh as symbols.
    if (bytes.empty())
        return symbol_plot(c, size, utf8);
    return bytes + "\n";
}

// When the call fails or reports no columns or rows, the result keeps the values terminal_size
// starts with. The pixel sizes can be 0 even on success, as many terminals do not fill them in.
terminal_size size_of_terminal(int fd) {
    terminal_size t;
    winsize window{};
    if (::ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        t.columns = window.ws_col;
        t.rows = window.ws_row;
        t.pixel_width = window.ws_xpixel;
        t.pixel_height = window.ws_ypixel;
    }
    return t;
}

// The first variable that is set and not empty decides, in the order the locale system gives them:
// LC_ALL=C with LANG=en_US.UTF-8 is therefore not UTF-8.
bool locale_is_utf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return names_utf8(value);
    }
    return false;
}

// The environment is consulted only for the automatic setting. The question to the terminal is
// passed as a function and not called here, so its wait of up to 250 ms arises only if
// choose_picture_way makes the call.
picture_way terminal_picture_way(graphics_protocol setting) {
    picture_way from_environment = setting == graphics_protocol::automatic
                                       ? picture_way_from_environment()
                                       : picture_way::symbols;
    return choose_picture_way(setting, pixel_pictures_built_in(), from_environment,
                              ask_terminal_attributes);
}

} // namespace tuneloft
