// What presents the console and the graphics surface and delivers keys. One
// backend is active for a session: the terminal, the script (tests) or the
// window. The console and graphics operations talk to it; the system's own
// code never does.
#pragma once

#include <string>

namespace tuneloft {

struct text_screen;
struct surface;

// Thrown by a key read when no more input will come: the keys of a script ran
// out, the terminal hung up, the window was closed. The session catches it
// and ends the program cleanly.
struct input_ended {};

// Thrown by a key read when a signal asked the program to end.
struct end_requested {
    int signal_number;
};

class backend {
  public:
    virtual ~backend() = default;

    // Shows the text screen, or the graphics surface while a graphics screen is
    // open (then `graphics` is not null), before a key is read.
    virtual void show(const text_screen& text, const surface* graphics) = 0;

    // The next key byte as a DOS code: a character key as its code, a key
    // without one as 0 and then its scan code. Throws input_ended or
    // end_requested.
    virtual int next_key() = 0;

    // Empty when graphics screens can be shown, otherwise why not, in a few
    // words.
    virtual std::string graphics_problem() { return {}; }

    // A graphics screen was closed; the text screen is shown next.
    virtual void graphics_closed() {}
};

// The backend in use; a script backend without keys when none was set.
backend& active_backend();
void set_active_backend(backend* b);

} // namespace tuneloft
