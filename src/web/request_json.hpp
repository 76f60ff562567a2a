// A request body read as JSON, bounded in depth (its size is bounded by the
// server before it is read). Every body the API takes goes through here.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

inline constexpr int deepest_request_json = 32;

// The value; nothing for text that is no JSON or nests deeper than the
// bound, with `error` saying why in one line.
std::optional<nlohmann::json> request_json(std::string_view body, std::string& error);

} // namespace tuneloft
