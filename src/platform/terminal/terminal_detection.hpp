// Which way a terminal can show pictures. The TUNELOFT_GRAPHICS setting
// decides when it names a way; "auto" asks the environment (libchafa's
// terminal database: kitty, mlterm and the like) and then the terminal
// itself, once, with a device-attributes request, since the environment does
// not tell an xterm with sixel graphics from one without.
#pragma once

#include "platform/settings.hpp"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

enum class picture_way { kitty, sixel, symbols };

// The way the environment names (TERM and the variables terminals set);
// symbols when it names none, inside tmux or screen (which take no pictures
// from the program whatever the outer terminal can do), or without libchafa.
picture_way picture_way_from_environment();

// A device-attributes answer among bytes read from the terminal: the answer
// ("ESC [ ? Ps ; ... c") and the bytes around it, which are keys typed
// meanwhile. Until a whole answer has come, `complete` is false and all the
// bytes are keys.
struct attributes_reply {
    std::string answer;
    std::string other_bytes;
    bool complete = false;
};
attributes_reply find_attributes_reply(std::string_view bytes);

// Whether an answer lists sixel graphics: a 4 among its parameters.
bool answer_reports_sixel(std::string_view answer);

// Sends the request and reads the answer for at most `timeout_ms`; keys that
// arrive meanwhile are left in `other_bytes`. Nothing when no answer came.
std::optional<std::string> ask_device_attributes(int in_fd, std::FILE* out, int timeout_ms,
                                                 std::string& other_bytes);

// The way a run uses: a way the setting names; for auto, the environment's,
// then sixel where the terminal's answer (asked only then) reports it, else
// symbols. Pixel ways need libchafa (`pixels_built_in`); without it every
// setting comes to symbols.
picture_way choose_picture_way(graphics_protocol setting, bool pixels_built_in,
                               picture_way from_environment,
                               const std::function<std::optional<std::string>()>& ask_terminal);

} // namespace tuneloft
