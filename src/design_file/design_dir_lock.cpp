/*
 * Makes the directory if need be, opens the lock file in it and asks the kernel for an exclusive
 * flock without waiting. The result carries the descriptor on success, or -1 and the reason. The
 * descriptor must stay open as long as the lock is wanted; release_design_dir_lock closes it,
 * which ends the lock.
 */
#include "design_file/design_dir_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tuneloft {

design_dir_lock take_design_dir_lock(const std::string& directory) {
    design_dir_lock lock;
    if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
        lock.why = std::strerror(errno);
        return lock;
    }
    // An empty name has already failed in mkdir, so back() has a character to look at.
    std::string file = directory.back() == '/' ? directory + design_dir_lock_name
                                               : directory + "/" + design_dir_lock_name;
    // A symbolic link is refused, a FIFO cannot block the open, and a program started by exec does
    // not inherit the lock.
    constexpr int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | flags, 0666);
    // A lock file that may not be written still takes a lock.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        int error = errno;
        fd = ::open(file.c_str(), O_RDONLY | flags);
        if (fd < 0)
            errno = error;
    }
    if (fd < 0) {
        lock.why = std::strerror(errno);
        return lock;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        lock.why = std::string(design_dir_lock_name) + " is not a regular file";
        return lock;
    }
    int taken = 0;
    while ((taken = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (taken != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
        int error = errno;
        ::close(fd);
        lock.held_elsewhere = error == EWOULDBLOCK;
        lock.why = lock.held_elsewhere ? "another program is using it" : std::strerror(error);
        return lock;
    }
    lock.fd = fd;
    return lock;
}

void release_design_dir_lock(design_dir_lock& lock) {
    if (lock.fd >= 0)
        ::close(lock.fd);
    // Makes a second release do nothing.
    lock.fd = -1;
}

} // namespace tuneloft
