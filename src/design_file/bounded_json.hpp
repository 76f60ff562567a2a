// JSON from outside the program (kept designs; a web server's request
// bodies and driver libraries may call it too), read within bounds before
// anything is built: a document larger than the most bytes, or nested
// deeper than its format needs, is refused before it can exhaust memory or
// the stack. Stricter than JSON itself where a lenient reading would take a
// wrong value without a word: a key given twice in one object, or anything
// but blanks after the document, is refused.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

// A few megabytes: far beyond any kept design or request, far below what
// a reader could not hold.
inline constexpr std::size_t most_json_bytes = 4 * 1024 * 1024;

struct json_bounds {
    std::size_t most_bytes = most_json_bytes;
    // Levels of objects and arrays: 1 for a flat object.
    int deepest = 8;
};

// The document `text` holds; nothing when it is refused, and `error` says
// why in one line: larger than the bounds, nested deeper, a syntax error
// (with its line and column), a key given twice (naming it and where), or
// more after the document.
std::optional<nlohmann::ordered_json>
parse_bounded_json(std::string_view text, const json_bounds& bounds, std::string& error);

// "4 MiB", "1000 bytes": a bound in a message.
std::string byte_count_text(std::size_t bytes);

// "line 3, column 7" of the byte at `offset` (columns count characters).
std::string line_and_column(std::string_view text, std::size_t offset);

} // namespace tuneloft
