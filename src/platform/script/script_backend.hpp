// A backend without a terminal: keys come from a byte string of DOS codes,
// and every screen shown before a key read can be kept or handed on. The
// tests drive the whole program through it; `TUNELOFT_DISPLAY=script` runs
// the program on it with keys from standard input.
#pragma once

#include "platform/backend.hpp"
#include "platform/console/text_screen.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

class script_backend : public backend {
  public:
    // What was shown at one key read.
    struct frame {
        text_screen text;
        bool graphics = false;
        int graphics_height = 0;
        std::uint64_t surface_hash = 0;
    };
    using frame_observer = std::function<void(const text_screen&, const surface*)>;

    explicit script_backend(std::string keys);

    void add_keys(std::string_view keys);
    std::size_t keys_left() const { return keys_.size() - position_; }

    // Graphics screens are refused with this reason (empty: shown).
    void refuse_graphics(std::string reason) { refusal_ = std::move(reason); }
    // Keeps a copy of every screen shown (memory grows with the keys).
    void keep_frames(bool keep) { keep_frames_ = keep; }
    const std::vector<frame>& frames() const { return frames_; }
    void observe_frames(frame_observer observer) { observer_ = std::move(observer); }
    int graphics_screens_closed() const { return closed_; }

    void show(const text_screen& text, const surface* graphics) override;
    int next_key() override;
    std::string graphics_problem() override { return refusal_; }
    void graphics_closed() override { ++closed_; }

  private:
    std::string keys_;
    std::size_t position_ = 0;
    std::string refusal_;
    bool keep_frames_ = false;
    std::vector<frame> frames_;
    frame_observer observer_;
    int closed_ = 0;
};

} // namespace tuneloft
