/*
 * Turns asynchronous signals into flags that ordinary code polls. A handler stores into a flag and
 * writes a byte to a pipe, so a caller waiting on the read end wakes, drains the pipe and then
 * takes the flags. Crash signals go another way: on_crash puts the terminal back from data stored
 * beforehand, calls an earlier handler if there was one, and ends the process by the same signal.
 * Ending and stopping both go back to the default action first, so that the raised signal takes
 * real effect.
 */
#include "platform/signals.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tuneloft {

namespace {

// Read end, then write end; -1 means not created yet. The pipe is made once and stays open after
// remove_signal_handlers, so a later install reuses it.
int wakeup_pipe[2] = {-1, -1};
volatile std::sig_atomic_t end_signal = 0;
volatile std::sig_atomic_t suspend_requested = 0;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t resized = 0;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

constexpr std::size_t crash_signal_count = sizeof crash_signals / sizeof crash_signals[0];

struct sigaction previous_crash_actions[crash_signal_count];
bool crash_handlers_installed = false;

// Crash restore data, written before the handlers are installed.
int crash_tty = -1;
termios crash_modes;
char crash_sequence[64];
std::size_t crash_sequence_length = 0;

void wake() {
    if (wakeup_pipe[1] >= 0) {
        // The write may change errno while the interrupted code is about to read its own value, so
        // that value is put back.
        int saved = errno;
        char byte = 1;
        // On a full pipe this fails at once and loses nothing: the unread bytes already keep the
        // read end readable.
        [[maybe_unused]] ssize_t n = write(wakeup_pipe[1], &byte, 1);
        errno = saved;
    }
}

void on_signal(int signal_number) {
    switch (signal_number) {
    case SIGTSTP:
        suspend_requested = 1;
        break;
    case SIGCONT:
        resumed = 1;
        break;
    case SIGWINCH:
        resized = 1;
        break;
    default:
        end_signal = signal_number;
    }
    // Comes after the flag is set, so a reader woken by the byte finds the flag.
    wake();
}

// A crash restores the terminal, then lets whoever handled the signal before
// (a sanitizer, which reports the fault) have it; the program then ends with
// the signal itself, whether the fault came from the code or the signal was
// sent from outside, where returning would only carry on.
void on_crash(int signal_number, siginfo_t* info, void* context) {
    if (crash_tty >= 0) {
        tcsetattr(crash_tty, TCSANOW, &crash_modes);
        [[maybe_unused]] ssize_t n = write(crash_tty, crash_sequence, crash_sequence_length);
    }
    for (std::size_t i = 0; i < crash_signal_count; ++i) {
        if (crash_signals[i] != signal_number)
            continue;
        const struct sigaction& previous = previous_crash_actions[i];
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(signal_number, info, context);
        else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
            previous.sa_handler(signal_number);
    }
    end_with_signal(signal_number);
}

void handle(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    // sa_flags stays 0; without SA_RESTART a blocking call such as read can return early with
    // EINTR when the signal arrives.
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void set_default(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

} // namespace

void install_end_signal_handlers() {
    if (wakeup_pipe[0] < 0 && pipe(wakeup_pipe) == 0) {
        for (int fd : wakeup_pipe) {
            // Non-blocking matters at both ends: a handler must not hang on a full pipe, and the
            // drain loop ends when the pipe is empty instead of waiting for more.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    end_signal = 0;
    suspend_requested = 0;
    resumed = 0;
    resized = 0;
    for (int s : ending_signals)
        handle(s, on_signal);
}

void install_signal_handlers() {
    install_end_signal_handlers();
    handle(SIGTSTP, on_signal);
    handle(SIGCONT, on_signal);
    handle(SIGWINCH, on_signal);
    // Installed twice, the second time would take our own handler for the
    // previous one and hand each crash on to itself.
    if (crash_handlers_installed)
        return;
    for (std::size_t i = 0; i < crash_signal_count; ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_crash;
        sigemptyset(&action.sa_mask);
        // SA_SIGINFO supplies the info and context that on_crash hands on to an earlier handler;
        // SA_NODEFER leaves the signal unblocked while on_crash runs.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(crash_signals[i], &action, &previous_crash_actions[i]);
    }
    crash_handlers_installed = true;
}

// Ending and terminal signals go to their default action, whatever was set before the install;
// only the crash signals get their earlier actions back.
void remove_signal_handlers() {
    for (int s : ending_signals)
        set_default(s);
    set_default(SIGTSTP);
    set_default(SIGCONT);
    set_default(SIGWINCH);
    if (!crash_handlers_installed)
        return;
    crash_handlers_installed = false;
    for (std::size_t i = 0; i < crash_signal_count; ++i)
        sigaction(crash_signals[i], &previous_crash_actions[i], nullptr);
}

int signal_wakeup_fd() {
    return wakeup_pipe[0];
}

void drain_signal_wakeup() {
    char buffer[64];
    while (wakeup_pipe[0] >= 0 && read(wakeup_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

int pending_end_signal() {
    return end_signal;
}

bool take_suspend_request() {
    // The flag holds no count, so several SIGTSTPs noted before this call give a single true.
    bool taken = suspend_requested != 0;
    suspend_requested = 0;
    return taken;
}

bool take_resume_notice() {
    bool taken = resumed != 0;
    resumed = 0;
    return taken;
}

bool take_resize_notice() {
    bool taken = resized != 0;
    resized = 0;
    return taken;
}

void set_crash_restore(int tty_fd, const termios& modes, const char* reset_sequence) {
    crash_modes = modes;
    crash_sequence_length = std::strlen(reset_sequence);
    // At most 63 bytes are kept, so an 80-byte sequence loses its last 17. No terminator is
    // copied, since on_crash writes by length.
    if (crash_sequence_length >= sizeof crash_sequence)
        crash_sequence_length = sizeof crash_sequence - 1;
    std::memcpy(crash_sequence, reset_sequence, crash_sequence_length);
    // Assigned last, because on_crash uses the modes and the sequence only when this is not
    // negative.
    crash_tty = tty_fd;
}

void clear_crash_restore() {
    crash_tty = -1;
}

void end_with_signal(int signal_number) {
    set_default(signal_number);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    // If the signal were still blocked, raise would only leave it pending and the process would
    // not end by it.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    // Reached only when the default action did not end the process; SIGTERM, number 15, would give
    // status 143.
    _exit(128 + signal_number);
}

} // namespace tuneloft

namespace tuneloft {

void stop_until_continued() {
    set_default(SIGTSTP);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // The process stops here. Once continued, it goes on to put on_signal back, so that the next
    // SIGTSTP is noted again.
    raise(SIGTSTP);
    handle(SIGTSTP, on_signal);
}

} // namespace tuneloft
