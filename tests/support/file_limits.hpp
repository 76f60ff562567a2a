// What the file-safety tests put a write through: a file-size limit, which
// makes the kernel refuse writes beyond it part-way as a full disk does, and
// a file made older, as a temporary file left by a killed write would be.
#pragma once

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace tuneloft::testing {

// The limit for as long as it lives, SIGXFSZ ignored so that a write past
// it fails with EFBIG instead of ending the process.
class file_size_limit {
  public:
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

// Both of the file's times set `seconds` into the past.
inline void set_age(const std::string& name, int seconds) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, name.c_str(), times, 0);
}

} // namespace tuneloft::testing
