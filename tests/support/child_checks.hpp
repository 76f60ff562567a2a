// Runs part of a test in a child process: as an ordinary user, whom file
// modes bind even when the tests run as root, or under a time limit, so that
// an operation that would block fails the test instead of hanging it. The
// child's failures reach the test through its exit status (and are printed
// by the child as they happen).
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tuneloft::testing {

inline constexpr uid_t nobody = 65534;
inline constexpr int cannot_become_user = 77;

namespace detail {

template <typename Body>
void run_in_child(Body body, int seconds, bool as_nobody, const std::vector<gid_t>& groups) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (as_nobody && (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(nobody) != 0 ||
                          ::setuid(nobody) != 0))
            ::_exit(cannot_become_user);
        ::alarm(static_cast<unsigned>(seconds));
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_become_user)
        GTEST_SKIP() << "running as root and cannot become an ordinary user";
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        << "the child did not finish within " << seconds << " s: it blocked";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's part failed";
}

} // namespace detail

// As the user "nobody" (with these supplementary groups) when the tests run
// as root; in this process otherwise.
template <typename Body> void as_ordinary_user(Body body, const std::vector<gid_t>& groups = {}) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    detail::run_in_child(body, 60, true, groups);
}

// In a child that is ended after `seconds`.
template <typename Body> void within_seconds(int seconds, Body body) {
    detail::run_in_child(body, seconds, false, {});
}

} // namespace tuneloft::testing
