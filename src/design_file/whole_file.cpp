#include "design_file/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tuneloft {

namespace {

std::string reason() {
    return std::strerror(errno);
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::string write_whole_file(const std::string& filename, std::string_view content) {
    struct stat st {};
    if (::stat(filename.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "it is not a regular file";
    std::string temporary = filename + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return reason();
    // An existing file keeps its permissions; a new one gets the usual ones.
    mode_t mode = 0666;
    if (::stat(filename.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    bool written = write_all(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    std::string why = written ? "" : reason();
    if (::close(fd) != 0 && written) {
        written = false;
        why = reason();
    }
    if (written && ::rename(temporary.c_str(), filename.c_str()) != 0) {
        written = false;
        why = reason();
    }
    if (!written)
        ::unlink(temporary.c_str());
    return why;
}

} // namespace tuneloft
