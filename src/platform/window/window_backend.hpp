// The window backend: the whole program in one desktop window (SDL2). Text
// screens are drawn in an 8x16 font, graphics screens at the screen's 4:3
// shape, both enlarged by whole factors in a larger window; keys become DOS
// codes as in the terminal. Closing the window ends the program as the end
// of input does. It lives in the window module (window_module.hpp), which
// the program loads through window_loader.hpp.
#pragma once

#include "platform/backend.hpp"

#include <memory>
#include <string>

namespace tuneloft {

class window_backend : public backend {
  public:
    // Opens the window; nothing, with the reason in `error`, when it cannot.
    static std::unique_ptr<window_backend> open(std::string& error);
    ~window_backend() override;

    void show(const text_screen& text, const surface* graphics) override;
    int next_key() override;
    std::string graphics_problem() override;
    void graphics_closed() override;

    struct state;

  private:
    explicit window_backend(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

} // namespace tuneloft
