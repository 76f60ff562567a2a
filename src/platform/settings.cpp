/*
 * Reads the display and graphics choices from environment variables afresh on each call and turns
 * them into enum values. An unset variable and an empty one are treated alike, while an unknown
 * word yields nothing, leaving the caller to report it.
 */
#include "platform/settings.hpp"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace tuneloft {

namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    // A string_view must not be built from a null pointer, which getenv returns for an unset name.
    return value == nullptr ? std::string_view{} : std::string_view{value};
}

bool desktop_display_present() {
    return !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty();
}

} // namespace

std::optional<display_kind> display_setting(bool window_available) {
    std::string_view value = environment("TUNELOFT_DISPLAY");
    if (value.empty())
        return (window_available && !isatty(STDIN_FILENO) && desktop_display_present())
                   ? display_kind::window
                   : display_kind::terminal;
    // Matching is exact, so "Terminal" is unknown.
    if (value == "terminal")
        return display_kind::terminal;
    if (value == "window")
        return display_kind::window;
    if (value == "script")
        return display_kind::script;
    return std::nullopt;
}

std::string display_setting_text() {
    // Copies the text, so the result does not depend on the environment's storage.
    return std::string(environment("TUNELOFT_DISPLAY"));
}

std::optional<graphics_protocol> graphics_setting() {
    std::string_view value = environment("TUNELOFT_GRAPHICS");
    if (value.empty() || value == "auto")
        return graphics_protocol::automatic;
    if (value == "kitty")
        return graphics_protocol::kitty;
    if (value == "sixel")
        return graphics_protocol::sixel;
    if (value == "symbols")
        return graphics_protocol::symbols;
    return std::nullopt;
}

} // namespace tuneloft
