/*
 * Turns the bytes of a sixel or kitty picture back into RGB pixels. The sixel side walks the text
 * with a small cursor and paints bands of six rows into a buffer sized by the picture's raster
 * attributes. The kitty side decodes the base64 payload of each command by itself, joins the
 * results, and then either hands them to libpng or drops the alpha byte of raw RGBA. A missing
 * picture comes back with zero width and height, so a caller can check the size before reading
 * pixels.
 */
#include "support/picture_decoders.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <string_view>

namespace tuneloft::testing {

namespace {

// A cursor over a string that it refers to but does not own, so the string must outlive it. Call
// peek() only while more() is true.
struct reader {
    const std::string& s;
    std::size_t p;
    bool more() const { return p < s.size(); }
    char peek() const { return s[p]; }
    // Stops at the first character that is not a digit. With no digit there it returns 0 and does
    // not move, so an omitted parameter counts as 0.
    int number() {
        int v = 0;
        while (more() && std::isdigit(static_cast<unsigned char>(s[p])))
            v = v * 10 + (s[p++] - '0');
        return v;
    }
    void skip(char c) {
        if (more() && s[p] == c)
            ++p;
    }
};

// Rounds to the nearest value, halves upward: 50 percent is 127.5 and gives 128.
std::uint8_t from_percent(int percent) {
    return static_cast<std::uint8_t>(std::lround(percent * 255.0 / 100.0));
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // The '=' of the padding ends up here too, which is how base64_decode knows where to stop.
    return -1;
}

std::vector<std::uint8_t> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v = base64_value(c);
        if (v < 0)
            break; // padding ends the chunk
        // Six bits come in per character and a byte leaves once eight are waiting. "TWFu" starts
        // with 19 and 22, so 12 bits hold 1238; 1238 >> 4 is the byte 77, and 4 bits wait for the
        // next one.
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// Looks up a number in a list such as "a=T,f=32,s=640", where "s" gives 640. A missing key gives
// 0; a value that is not a number makes stoi throw.
int key_value(std::string_view control, std::string_view key) {
    std::size_t at = 0;
    while (at < control.size()) {
        std::size_t end = control.find(',', at);
        std::string_view pair = control.substr(at, end - at);
        // The '=' must follow the key directly, so a longer key with the same beginning does not
        // match.
        if (pair.substr(0, key.size()) == key && pair.size() > key.size() &&
            pair[key.size()] == '=')
            return std::stoi(std::string(pair.substr(key.size() + 1)));
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return 0;
}

// The PNG's pixels as RGB; false when libpng cannot read it.
bool read_png_pixels(const std::vector<std::uint8_t>& png, decoded_picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return false;
    // The format has to be set between the two libpng calls: it selects the conversion to three
    // bytes a pixel, and PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace

decoded_picture decode_sixel(const std::string& bytes) {
    decoded_picture picture;
    std::size_t start = bytes.find("\x1bP");
    if (start == std::string::npos)
        return picture;
    std::size_t q = bytes.find('q', start);
    if (q == std::string::npos)
        return picture;
    reader r{bytes, q + 1};
    std::map<int, std::array<std::uint8_t, 3>> colours;
    int colour = 0, x = 0, band = 0;
    // Paints one sixel, bit 0 at the top, `repeat` times and leaves x after it, even where no bit
    // is set. Bit 3 in band 2 is row 2 * 6 + 3 = 15. Pixels outside the declared size are dropped,
    // so nothing is painted before the raster attributes have been read.
    auto put = [&](int bits, int repeat) {
        for (int i = 0; i < repeat; ++i, ++x)
            for (int k = 0; k < 6; ++k)
                if ((bits >> k) & 1) {
                    int y = band * 6 + k;
                    if (x < picture.width && y < picture.height) {
                        auto c = colours[colour];
                        std::uint8_t* p =
                            &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
                        p[0] = c[0];
                        p[1] = c[1];
                        p[2] = c[2];
                    }
                }
    };
    while (r.more()) {
        char c = r.peek();
        if (c == '\x1b')
            break;
        // Raster attributes: two numbers for the pixel aspect, which are passed over, then width
        // and height. The buffer starts out black.
        if (c == '"') {
            ++r.p;
            r.number();
            r.skip(';');
            r.number();
            r.skip(';');
            picture.width = r.number();
            r.skip(';');
            picture.height = r.number();
            picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);
        } else if (c == '#') {
            ++r.p;
            colour = r.number();
            if (r.more() && r.peek() == ';') {
                r.skip(';');
                r.number(); // 2: RGB
                r.skip(';');
                int red = r.number();
                r.skip(';');
                int green = r.number();
                r.skip(';');
                int blue = r.number();
                colours[colour] = {from_percent(red), from_percent(green), from_percent(blue)};
                picture.colours_defined.push_back(colours[colour]);
            }
        } else if (c == '$') {
            // Back to the left edge of the same band, so that another colour can be laid over it.
            ++r.p;
            x = 0;
        } else if (c == '-') {
            ++r.p;
            x = 0;
            ++band;
        } else if (c == '!') {
            ++r.p;
            int repeat = r.number();
            // The repeat count applies to the one sixel after it: "!10~" paints ten columns with
            // all six bits set, as '~' is 126 and 126 - 63 is 63.
            put(r.s[r.p++] - 63, repeat);
        } else if (c >= 63 && c <= 126) {
            ++r.p;
            put(c - 63, 1);
        } else {
            ++r.p;
        }
    }
    return picture;
}

decoded_picture decode_kitty(const std::string& bytes) {
    decoded_picture picture;
    // Each chunk is base64 of its own, padded at its end.
    std::vector<std::uint8_t> data;
    bool started = false;
    bool ended = false;
    for (std::size_t at = bytes.find("\x1b_G"); at != std::string::npos && !ended;
         at = bytes.find("\x1b_G", at + 1)) {
        std::size_t end = bytes.find("\x1b\\", at);
        if (end == std::string::npos)
            break;
        std::string_view command(bytes.data() + at + 3, end - at - 3);
        std::size_t semicolon = command.find(';');
        std::string_view control = command.substr(0, semicolon);
        std::string_view payload = semicolon == std::string_view::npos
                                       ? std::string_view{}
                                       : command.substr(semicolon + 1);
        // Commands before the one with a=T are passed over. Size, cells and format are taken from
        // that first command; later chunks add data.
        if (!started) {
            if (control.find("a=T") == std::string_view::npos)
                continue;
            started = true;
            picture.format = key_value(control, "f");
            picture.width = key_value(control, "s");
            picture.height = key_value(control, "v");
            picture.columns = key_value(control, "c");
            picture.rows = key_value(control, "r");
        }
        // Measured on the encoded text, before base64 decoding.
        picture.longest_chunk = std::max(picture.longest_chunk, payload.size());
        std::vector<std::uint8_t> chunk = base64_decode(payload);
        data.insert(data.end(), chunk.begin(), chunk.end());
        // The last chunk must say m=0. Without it the loop runs out of commands and the result is
        // empty.
        ended = control.find("m=0") != std::string_view::npos;
    }
    if (!ended)
        return decoded_picture{};
    if (picture.format == 100) {
        if (!read_png_pixels(data, picture))
            return decoded_picture{};
        return picture;
    }
    std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    // Raw data needs four bytes a pixel: a 2 by 2 picture takes 16 and yields 12 bytes of RGB.
    if (data.size() < pixels * 4)
        return decoded_picture{};
    picture.rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            picture.rgb[i * 3 + c] = data[i * 4 + c];
    return picture;
}

} // namespace tuneloft::testing
