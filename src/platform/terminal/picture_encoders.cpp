/*
 * Encodes an indexed picture as an escape string for the terminal, in one of two forms. The kitty
 * form wraps a palette PNG in base64 and cuts it into commands of limited length. The sixel form
 * defines the colours in use, then goes down the picture in bands of six pixel rows and writes
 * each band once for every colour found in it. Pixels are read row by row without gaps, and the
 * sixel path uses the low four bits as the colour.
 */
#include "platform/terminal/picture_encoders.hpp"

#include "platform/surface/png_file.hpp"
#include "platform/surface/surface.hpp"

#include <algorithm>
#include <array>

namespace tuneloft {

namespace {

constexpr int sixel_rows = 6;

// Sixel colours are percentages.
int percent_of(std::uint8_t level) {
    // Adding 127 rounds to the nearest percent: 170 gives 17127 / 255 = 67, where cutting off
    // would give 66, and 255 still gives 100.
    return (level * 100 + 127) / 255;
}

void append_number(std::string& out, int n) {
    out += std::to_string(n);
}

// One colour's sixels of a band, runs of four or more written as a repeat.
void append_sixel_runs(std::string& out, const std::uint8_t* bits, int count) {
    int x = 0;
    while (x < count) {
        int end = x + 1;
        while (end < count && bits[end] == bits[x])
            ++end;
        // A sixel character is '?' plus six bits, the top pixel lowest: rows 0 and 2 set make 5,
        // which is 'D'. Values up to 63 end at '~'.
        char sixel = static_cast<char>('?' + bits[x]);
        int run = end - x;
        // "!3D" is no shorter than "DDD"; from four on the repeat saves bytes.
        if (run >= 4) {
            out += '!';
            append_number(out, run);
            out += sixel;
        } else {
            out.append(static_cast<std::size_t>(run), sixel);
        }
        x = end;
    }
}

std::array<bool, 16> colours_used(const indexed_picture& picture) {
    std::array<bool, 16> used{};
    for (std::uint8_t index : picture.pixels)
        used[index & 15] = true;
    return used;
}

// The longest payload of one kitty graphics command the protocol allows.
constexpr std::size_t kitty_chunk_size = 4096;

std::string base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, cut into four digits of six. The top digit needs no mask,
        // since nothing lies above bit 23.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    std::size_t left = bytes.size() - i;
    if (left > 0) {
        // The missing bytes count as zero bits and '=' fills the group to four: a single 0x4D
        // gives digits 19 and 16, "TQ==".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (left == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += left == 2 ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace

std::string kitty_png_picture(const indexed_picture& picture, int columns, int rows) {
    std::string png = palette_png(picture.pixels.data(), picture.width, picture.height);
    if (png.empty())
        return {};
    std::string data = base64(png);
    std::string out;
    std::size_t at = 0;
    // Only the first command carries the format and the size in cells; m=1 announces that more
    // follow. 10000 characters go out as 4096, 4096 and 1808, the last with m=0. As 4096 is a
    // multiple of four, no base64 group is split.
    do {
        std::size_t length = std::min(kitty_chunk_size, data.size() - at);
        out += "\x1b_G";
        if (at == 0)
            out += "a=T,f=100,c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",";
        out += at + length < data.size() ? "m=1;" : "m=0;";
        out.append(data, at, length);
        out += "\x1b\\";
        at += length;
    } while (at < data.size());
    return out;
}

std::string sixel_image(const indexed_picture& picture) {
    int width = picture.width;
    // Pixels left unset by a band keep the terminal's colour (P2 = 1): every
    // pixel is painted anyway, so none is.
    std::string out = "\x1bP0;1;0q\"1;1;";
    append_number(out, width);
    out += ';';
    append_number(out, picture.height);
    std::array<bool, 16> used = colours_used(picture);
    for (int c = 0; c < 16; ++c) {
        if (!used[c])
            continue;
        const rgb& colour = palette[static_cast<std::size_t>(c)];
        out += '#';
        append_number(out, c);
        out += ";2;";
        append_number(out, percent_of(colour.r));
        out += ';';
        append_number(out, percent_of(colour.g));
        out += ';';
        append_number(out, percent_of(colour.b));
    }
    // Each band: the sixels of every colour in it, one colour after another
    // from the left edge ($), then on to the next band (-).
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(16) * width);
    for (int top = 0; top < picture.height; top += sixel_rows) {
        // Without clearing, the pixels of the band above would be painted again.
        std::fill(bits.begin(), bits.end(), 0);
        // The last band may be short: at height 20 it starts at 18 and has two rows, and the bits
        // for the rest stay 0.
        int band_rows = std::min(sixel_rows, picture.height - top);
        for (int k = 0; k < band_rows; ++k) {
            const std::uint8_t* row = &picture.pixels[static_cast<std::size_t>(top + k) * width];
            for (int x = 0; x < width; ++x)
                bits[static_cast<std::size_t>(row[x] & 15) * width + x] |=
                    static_cast<std::uint8_t>(1 << k);
        }
        bool first = true;
        for (int c = 0; c < 16; ++c) {
            if (!used[c])
                continue;
            const std::uint8_t* colour_bits = &bits[static_cast<std::size_t>(c) * width];
            // Empty columns on the right are not sent. A colour absent from this band ends at 0
            // and is skipped altogether.
            int end = width;
            while (end > 0 && colour_bits[end - 1] == 0)
                --end;
            if (end == 0)
                continue;
            // Depends on what was written, not on c, so skipped colours leave no stray return to
            // the left edge.
            if (!first)
                out += '$';
            first = false;
            out += '#';
            append_number(out, c);
            append_sixel_runs(out, colour_bits, end);
        }
        out += '-';
    }
    out += "\x1b\\";
    return out;
}

} // namespace tuneloft
