// A request body read as JSON within bounds (design_file/bounded_json: its
// size, which the server has bounded before reading it too, and its depth),
// with no key given twice and nothing after the document. Every body the API
// takes goes through here.
#pragma once

#include "design_file/bounded_json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

inline constexpr json_bounds request_json_bounds{1024 * 1024, 8};

// The value; nothing for a body that is refused, with `error` saying why in
// one line ("the body: not JSON at line 1, column 2 ...").
std::optional<nlohmann::ordered_json> request_json(std::string_view body, std::string& error);

} // namespace tuneloft
