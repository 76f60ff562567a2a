// Turns the bytes a terminal sends into DOS key codes: escape sequences of
// cursor, editing and function keys into 0 and a scan code, Backspace (8 or
// 127) into 8, UTF-8 characters into their code page 437 byte. The
// sequences a terminal may send are kept as tables in key_decoder.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tuneloft {

// Where the decoder gets its bytes: the terminal, or a fake in the tests.
class byte_source {
  public:
    virtual ~byte_source() = default;
    // The next byte, or -1 when none came within timeout_ms (a negative
    // timeout waits as long as it takes). Throws input_ended when the input
    // has ended.
    virtual int next_byte(int timeout_ms) = 0;
};

struct decoder_settings {
    bool utf8 = true;              // bytes above 127 are UTF-8, otherwise Latin-1
    int escape_timeout_ms = 25;    // a lone Esc answers after this
    int sequence_timeout_ms = 100; // the rest of a sequence under way
};

class key_decoder {
  public:
    explicit key_decoder(decoder_settings settings = {}) : settings_(settings) {}

    // Reads one key and returns its DOS codes: one byte for a character key,
    // 0 and the scan code for a key without one, nothing for bytes that stand
    // for no key (an unknown sequence, a character outside code page 437).
    std::vector<std::uint8_t> read_key(byte_source& in);

  private:
    int next(byte_source& in, int timeout_ms);
    std::vector<std::uint8_t> escape_key(byte_source& in);
    std::vector<std::uint8_t> control_sequence(byte_source& in);
    std::vector<std::uint8_t> single_shift_sequence(byte_source& in);
    std::vector<std::uint8_t> utf8_character(byte_source& in, int lead);

    decoder_settings settings_;
    std::optional<int> pushed_back_;
};

} // namespace tuneloft
