#include "platform/terminal/text_layout.hpp"

#include <algorithm>

namespace tuneloft {

namespace {

// Each line on the row its middle falls on when the picture is taken as
// `picture_rows` pixels high on `rows` rows, or the next free one below.
std::vector<int> rows_going_down(const std::vector<int>& centres, long long picture_rows,
                                 int rows) {
    std::vector<int> placed(centres.size());
    for (std::size_t i = 0; i < centres.size(); ++i) {
        long long row = static_cast<long long>(std::max(centres[i], 0)) * rows / picture_rows;
        int natural = static_cast<int>(std::min<long long>(row, rows - 1));
        placed[i] = i == 0 ? natural : std::max(natural, placed[i - 1] + 1);
    }
    return placed;
}

} // namespace

std::vector<int> text_line_rows(const std::vector<int>& centres, int height, int rows) {
    if (centres.empty() || rows <= 0 || height <= 0)
        return std::vector<int>(centres.size());
    auto fits = [&](long long picture_rows) {
        return rows_going_down(centres, picture_rows, rows).back() <= rows - 1;
    };
    if (centres.size() <= static_cast<std::size_t>(rows)) {
        // The smallest taller picture whose lines fit: at the height of the
        // lowest middle times the rows, every line's natural row is 0.
        long long low = height;
        long long high = std::max<long long>(
            height, static_cast<long long>(std::max(centres.back(), 0)) * rows + 1);
        while (low < high) {
            long long middle = low + (high - low) / 2;
            if (fits(middle))
                high = middle;
            else
                low = middle + 1;
        }
        return rows_going_down(centres, low, rows);
    }
    // Too many lines: those pushed past the bottom move up, sharing rows.
    std::vector<int> placed = rows_going_down(centres, height, rows);
    for (std::size_t i = centres.size(); i-- > 0;) {
        int limit = i + 1 == centres.size() ? rows - 1 : placed[i + 1] - 1;
        placed[i] = std::clamp(std::min(placed[i], limit), 0, rows - 1);
    }
    return placed;
}

} // namespace tuneloft
