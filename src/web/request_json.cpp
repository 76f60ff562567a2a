#include "web/request_json.hpp"

namespace tuneloft {

namespace {

struct too_deep {};

// "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
// without its bracketed prefix.
std::string reason_of(const nlohmann::json::exception& e) {
    std::string what = e.what();
    std::size_t end = what.find("] ");
    return end == std::string::npos ? what : what.substr(end + 2);
}

} // namespace

std::optional<nlohmann::json> request_json(std::string_view body, std::string& error) {
    try {
        return nlohmann::json::parse(body,
                                     [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                                         if (depth > deepest_request_json)
                                             throw too_deep{};
                                         return true;
                                     });
    } catch (const too_deep&) {
        error = "the body nests deeper than " + std::to_string(deepest_request_json) + " levels";
    } catch (const nlohmann::json::exception& e) {
        error = "the body is not JSON: " + reason_of(e);
    }
    return std::nullopt;
}

} // namespace tuneloft
