// The X server's answers to requests SDL makes for itself. SDL wakes its own
// event wait with a message to the window sent on a second connection to
// the server, and at the end the server may take the window's destruction,
// on the first connection, before that message: Xlib's default answer to the
// error is to end the program with status 1 after a clean exit. Between
// these two calls that one error is ignored; every other still ends the
// program as before. Without the X11 headers at build time both do nothing.
#pragma once

namespace tuneloft {

void ignore_late_wakeup_errors();
void restore_x11_error_handler();

} // namespace tuneloft
