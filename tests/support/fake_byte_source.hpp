// Terminal bytes for the key decoder, with pauses where a real terminal
// would be silent for longer than the decoder waits.
#pragma once

#include "platform/backend.hpp"
#include "platform/terminal/key_decoder.hpp"

#include <set>
#include <string>
#include <vector>

namespace tuneloft::testing {

class fake_byte_source : public byte_source {
  public:
    // A "|" in `bytes` is a pause, unless `pauses` is false.
    explicit fake_byte_source(std::string bytes, bool pauses = true) {
        for (char c : bytes) {
            if (pauses && c == '|')
                pause_before_.insert(bytes_.size());
            else
                bytes_.push_back(c);
        }
    }

    int next_byte(int timeout_ms) override {
        if (position_ >= bytes_.size()) {
            if (timeout_ms >= 0)
                return -1;
            throw input_ended{};
        }
        if (timeout_ms >= 0 && pause_before_.count(position_) != 0) {
            pause_before_.erase(position_);
            return -1;
        }
        return static_cast<unsigned char>(bytes_[position_++]);
    }

  private:
    std::string bytes_;
    std::size_t position_ = 0;
    std::set<std::size_t> pause_before_;
};

// Every DOS code the decoder makes of the bytes, until they run out.
inline std::vector<int> decode_all(const std::string& bytes, decoder_settings settings = {},
                                   bool pauses = true) {
    fake_byte_source source(bytes, pauses);
    key_decoder decoder(settings);
    std::vector<int> codes;
    try {
        for (;;)
            for (std::uint8_t c : decoder.read_key(source))
                codes.push_back(c);
    } catch (const input_ended&) {
    }
    return codes;
}

} // namespace tuneloft::testing
