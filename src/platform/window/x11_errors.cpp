/*
 * Puts a filter in front of the current Xlib error handler and later takes it out again.
 */
#include "platform/window/x11_errors.hpp"

#if defined(TUNELOFT_HAVE_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace tuneloft {

#if defined(TUNELOFT_HAVE_X11)

namespace {

XErrorHandler previous_handler = nullptr;

int ignoring_late_wakeups(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

} // namespace

// Call it once before each restore: a second call would save the filter as its own predecessor,
// and passing an error on would never end.
void ignore_late_wakeup_errors() {
    previous_handler = XSetErrorHandler(ignoring_late_wakeups);
}

void restore_x11_error_handler() {
    XSetErrorHandler(previous_handler);
    previous_handler = nullptr;
}

#else

void ignore_late_wakeup_errors() {}
void restore_x11_error_handler() {}

#endif

} // namespace tuneloft
