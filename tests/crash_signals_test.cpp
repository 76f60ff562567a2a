// A crash signal restores the terminal, hands the signal to the handler that
// was there before (a sanitizer's), and ends the process with that signal.
// Each case runs in a child process, which the signal ends.
#include "platform/signals.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tuneloft {
namespace {

enum class previous_handler {
    none,      // the default action
    reporting, // takes siginfo and ends the process, as a sanitizer does
    returning, // a plain handler that returns
};

int report_fd = -1;
constexpr int reported_exit_status = 42;

void reporting_handler(int signal_number, siginfo_t* info, void*) {
    const char* text =
        info != nullptr && info->si_signo == signal_number ? "[report]" : "[no info]";
    [[maybe_unused]] ssize_t n = write(report_fd, text, std::char_traits<char>::length(text));
    _exit(reported_exit_status);
}

void returning_handler(int) {
    [[maybe_unused]] ssize_t n = write(report_fd, "[returned]", 10);
}

void set_previous(int signal_number, previous_handler previous) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (previous == previous_handler::reporting) {
        action.sa_sigaction = reporting_handler;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = previous == previous_handler::returning ? returning_handler : SIG_DFL;
    }
    sigaction(signal_number, &action, nullptr);
}

struct crash_outcome {
    std::string written; // to the terminal, then by the previous handler
    int wait_status = 0;
};

// A child installs the handlers with a pipe as its terminal and is sent the
// signal, as `kill` from outside would.
crash_outcome crash_child(int signal_number, previous_handler previous) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        report_fd = pipe_fds[1];
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        set_previous(signal_number, previous);
        set_crash_restore(pipe_fds[1], termios{}, "[restore]");
        install_signal_handlers();
        kill(getpid(), signal_number);
        _exit(0);
    }
    close(pipe_fds[1]);
    crash_outcome outcome;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        outcome.written.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    waitpid(pid, &outcome.wait_status, 0);
    return outcome;
}

std::string ending(int wait_status) {
    if (WIFSIGNALED(wait_status))
        return "signal " + std::to_string(WTERMSIG(wait_status));
    if (WIFEXITED(wait_status))
        return "exit " + std::to_string(WEXITSTATUS(wait_status));
    return "neither";
}

TEST(CrashSignals, RestoreTheTerminalHandTheSignalOnAndEndWithIt) {
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(strsignal(signal_number));
        crash_outcome by_default = crash_child(signal_number, previous_handler::none);
        EXPECT_EQ(by_default.written, "[restore]");
        EXPECT_EQ(ending(by_default.wait_status), "signal " + std::to_string(signal_number));

        crash_outcome reported = crash_child(signal_number, previous_handler::reporting);
        EXPECT_EQ(reported.written, "[restore][report]");
        EXPECT_EQ(ending(reported.wait_status), "exit " + std::to_string(reported_exit_status));

        crash_outcome returned = crash_child(signal_number, previous_handler::returning);
        EXPECT_EQ(returned.written, "[restore][returned]");
        EXPECT_EQ(ending(returned.wait_status), "signal " + std::to_string(signal_number));
    }
}

} // namespace
} // namespace tuneloft
