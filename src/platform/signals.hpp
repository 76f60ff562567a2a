// Signals as the terminal backend needs them. The handlers only note a
// signal and wake the key wait through a pipe; the key wait then ends,
// suspends, resumes or redraws the program in an orderly way. A crash still
// restores the terminal from the handler itself, with what is safe there.
#pragma once

#include <termios.h>

namespace tuneloft {

void install_signal_handlers();
// Only the ending signals, for a backend without a terminal (the window):
// there is no terminal to suspend, resize or restore after a crash.
void install_end_signal_handlers();
void remove_signal_handlers();
// Readable when a signal has arrived since the last drain.
int signal_wakeup_fd();
void drain_signal_wakeup();
// The ending signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) noted, or 0.
int pending_end_signal();
// Each is true once per noted signal.
bool take_suspend_request(); // SIGTSTP
bool take_resume_notice();   // SIGCONT
bool take_resize_notice();   // SIGWINCH

// What a crash puts back: the terminal's modes and a sequence that leaves
// the alternate screen and shows the cursor.
void set_crash_restore(int tty_fd, const termios& modes, const char* reset_sequence);
void clear_crash_restore();

// Ends the process as the signal would have by default.
[[noreturn]] void end_with_signal(int signal_number);

} // namespace tuneloft

namespace tuneloft {

// Stops the process as Ctrl-Z does, and returns once it is continued.
void stop_until_continued();

} // namespace tuneloft
