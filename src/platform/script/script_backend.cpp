/*
 * Replays a key string as input and passes each shown screen to the observer, then to the kept
 * frames if enabled.
 */
#include "platform/script/script_backend.hpp"

#include "platform/surface/surface.hpp"

namespace tuneloft {

script_backend::script_backend(std::string keys) : keys_(std::move(keys)) {}

void script_backend::add_keys(std::string_view keys) {
    keys_.append(keys);
}

void script_backend::show(const text_screen& text, const surface* graphics) {
    if (observer_)
        observer_(text, graphics);
    if (!keep_frames_)
        return;
    frame f;
    f.text = text;
    if (graphics != nullptr) {
        f.graphics = true;
        f.graphics_height = graphics->height;
        f.surface_hash = surface_hash(*graphics);
    }
    frames_.push_back(f);
}

int script_backend::next_key() {
    // Running out of keys ends the program by exception.
    if (position_ >= keys_.size())
        throw input_ended{};
    // Unsigned, so codes above 127 stay positive.
    return static_cast<unsigned char>(keys_[position_++]);
}

} // namespace tuneloft
