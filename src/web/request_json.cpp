/*
 * Hands a body to the bounded parser and marks a refusal as being about the body.
 */
#include "web/request_json.hpp"

namespace tuneloft {

std::optional<nlohmann::ordered_json> request_json(std::string_view body, std::string& error) {
    std::optional<nlohmann::ordered_json> j = parse_bounded_json(body, request_json_bounds, error);
    if (!j)
        error = "the body: " + error;
    return j;
}

} // namespace tuneloft
