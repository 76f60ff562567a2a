// A graphics screen as characters, for terminals that cannot show pixels:
// the lines and dots as Unicode braille (2x4 dots a character) or, without
// UTF-8, as plain ASCII, and every text of the screen written as characters
// at its cell, each line of text on a row of its own so that all stay
// legible on 25 rows. The picture fills the columns and rows it is given.
#pragma once

#include "platform/surface/graphics_state.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tuneloft {

struct surface;

enum class dot_style { braille, ascii };

struct symbol_cell {
    char32_t glyph = U' ';
    std::uint8_t colour = 0; // palette index of the dots or the text
    bool operator==(const symbol_cell&) const = default;
};

struct symbol_picture {
    int columns = 0;
    int rows = 0;
    std::vector<symbol_cell> cells;
    const symbol_cell& at(int column, int row) const {
        return cells[static_cast<std::size_t>(row) * columns + column];
    }
    symbol_cell& at(int column, int row) {
        return cells[static_cast<std::size_t>(row) * columns + column];
    }
};

// The shown part of the surface (see shown_height) with its texts on
// `columns` x `rows` characters.
symbol_picture render_symbols(const surface& s, const std::vector<graphics_text>& texts,
                              int columns, int rows, dot_style style);

// The picture's rows as UTF-8 text, each ending in a line feed, trailing
// blanks removed.
std::string symbol_picture_text(const symbol_picture& picture);

} // namespace tuneloft
