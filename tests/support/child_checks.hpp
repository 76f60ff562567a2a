// Runs part of a test in a child process: as an ordinary user, whom file
// modes bind even when the tests run as root, or under a time limit, so that
// an operation that would block fails the test instead of hanging it. The
// child's failures reach the test through its exit status (and are printed
// by the child as they happen).
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tuneloft::testing {

inline constexpr uid_t nobody = 65534;
inline constexpr int cannot_become_user = 77;
inline constexpr int cannot_reach_working_directory = 78;

namespace detail {

inline bool become_nobody(const std::vector<gid_t>& groups) {
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(nobody) == 0 &&
           ::setuid(nobody) == 0;
}

// The program resolves a data file's full name, so the user must be able to
// pass every directory above the working directory, not only enter it.
inline bool reaches_working_directory() {
    char name[PATH_MAX];
    return ::getcwd(name, sizeof name) != nullptr && ::access(name, X_OK) == 0;
}

template <typename Body>
void run_in_child(Body body, int seconds, bool as_nobody, const std::vector<gid_t>& groups) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (as_nobody && !become_nobody(groups))
            ::_exit(cannot_become_user);
        if (as_nobody && !reaches_working_directory())
            ::_exit(cannot_reach_working_directory);
        ::alarm(static_cast<unsigned>(seconds));
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_become_user)
        GTEST_SKIP() << "running as root and cannot become an ordinary user";
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_reach_working_directory) {
        ADD_FAILURE() << "the ordinary user cannot reach the working directory "
                      << std::filesystem::current_path()
                      << " by its full name (make it in place_an_ordinary_user_reaches())";
        return;
    }
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        << "the child did not finish within " << seconds << " s: it blocked";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's part failed";
}

} // namespace detail

// Where a test whose child runs as an ordinary user makes its working
// directory: the temporary directory, unless only root may pass on the way to
// it (TMPDIR in a checkout under /root, whose mode is 700), then /tmp or
// /var/tmp. Tried for real, in a child that becomes the user.
inline std::filesystem::path place_an_ordinary_user_reaches() {
    static const std::filesystem::path found = [] {
        std::filesystem::path temporary = std::filesystem::temp_directory_path();
        if (::geteuid() != 0)
            return temporary;
        for (const std::filesystem::path& place :
             {temporary, std::filesystem::path("/tmp"), std::filesystem::path("/var/tmp")}) {
            pid_t child = ::fork();
            if (child < 0)
                break;
            if (child == 0)
                ::_exit(detail::become_nobody({}) && ::access(place.c_str(), X_OK) == 0 ? 0 : 1);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return place;
        }
        // None: the child's own check then says so.
        return temporary;
    }();
    return found;
}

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
