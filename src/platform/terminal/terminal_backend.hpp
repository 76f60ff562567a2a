// The terminal backend: the 80x25 screen drawn at the top left of the
// terminal with ncurses, keys read from the terminal and decoded into DOS
// codes. Terminal input and output go through /dev/tty, so redirected
// standard streams do not disturb the screen.
#pragma once

#include "platform/backend.hpp"

#include <cstdio>
#include <memory>
#include <string>

namespace tuneloft {

class terminal_backend : public backend {
  public:
    // Opens /dev/tty; nothing, with the reason in `error`, when it cannot.
    static std::unique_ptr<terminal_backend> open(std::string& error);
    // Runs on given streams (benchmarks and tests): `term` names the
    // terminal type; the size comes from LINES and COLUMNS when the output is
    // not a terminal.
    static std::unique_ptr<terminal_backend> open_on(std::FILE* out, std::FILE* in,
                                                     const char* term, std::string& error);
    ~terminal_backend() override;

    void show(const text_screen& text, const surface* graphics) override;
    int next_key() override;
    void graphics_closed() override;

    // Puts the terminal back as it was found; safe to call more than once.
    void restore();

    struct state;

  private:
    explicit terminal_backend(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

} // namespace tuneloft
