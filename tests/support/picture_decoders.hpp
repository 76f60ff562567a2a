// Reads back the kitty and sixel pictures the terminal backend writes, so
// that the tests can compare them with the surface pixel for pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuneloft::testing {

struct decoded_picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // three bytes a pixel
    // For kitty: the cells the terminal is told to show it in, the data's
    // format (32 raw RGBA, 100 PNG) and the longest payload of one command.
    int columns = 0;
    int rows = 0;
    int format = 0;
    std::size_t longest_chunk = 0;
    // For sixel: the colours of the registers the picture defines.
    std::vector<std::array<std::uint8_t, 3>> colours_defined;
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// The first sixel picture (ESC P ... q ... ESC \) among the bytes; sixel
// colours are percentages, given back as 0 to 255. Empty when there is none.
decoded_picture decode_sixel(const std::string& bytes);

// The first kitty picture (ESC _ G a=T ... in chunks, m=1 on all but the
// last), raw RGBA (f=32) or PNG (f=100, read with libpng). Empty when there
// is none, or when its last chunk or its data are missing.
decoded_picture decode_kitty(const std::string& bytes);

} // namespace tuneloft::testing
