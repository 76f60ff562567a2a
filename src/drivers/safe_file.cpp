/*
 * Replaces or extends a file so that a failure on the way can be undone. A replacement is renamed
 * into place only after writing, syncing and closing have all succeeded. An appending_file must be
 * opened before append_and_close, which ends its use until the next open. Reasons travel in errno,
 * so the code saves it before clean-up calls can overwrite it.
 */
#include "drivers/safe_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tuneloft {

namespace {

std::string reason_of(int error) {
    return std::strerror(error);
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        // write may take only part of the data: if 40 of 100 bytes go out, the loop drops those
        // and offers the other 60.
        ssize_t n = ::write(fd, content.data(), content.size());
        // A signal that arrived before anything was written is no failure, so the same bytes are
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero return sets no errno, and the callers turn errno into the reason, so one is
            // supplied.
            if (n == 0)
                errno = EIO;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// fsync, where the file can be synchronised at all.
bool flush_to_disk(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL;
}

// The file a name stands for, symbolic links followed to their end.
bool resolve_target(const char* filename, std::string& target) {
    struct free_deleter {
        void operator()(char* p) const { std::free(p); }
    };
    // Given a null buffer, realpath allocates its result with malloc, so it must go back through
    // std::free and not delete.
    std::unique_ptr<char, free_deleter> resolved(::realpath(filename, nullptr));
    if (!resolved)
        return false;
    target = resolved.get();
    return true;
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at position 0 is the root itself: "/a.dat" gives "/", where the substring would be
    // empty.
    return slash == 0 ? "/" : path.substr(0, slash);
}

void sync_directory(const std::string& directory) {
    // Syncing the directory makes the rename itself last through a power loss. The new content is
    // already in place by then, so a failure here is not reported.
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Gives the new file the original's permissions and, where allowed, its
// owner.
bool copy_permissions(int fd, const struct stat& original) {
    if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
        if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
            // Not allowed to give it away: it stays ours, with the same mode.
        }
    }
    // Comes after fchown, which can clear the set-user-ID and set-group-ID bits.
    return ::fchmod(fd, original.st_mode & 07777) == 0;
}

} // namespace

std::string replace_file_content(const char* filename, std::string_view content) {
    std::string target;
    if (!resolve_target(filename, target))
        return reason_of(errno);
    struct stat original;
    if (::stat(target.c_str(), &original) != 0)
        return reason_of(errno);
    if (!S_ISREG(original.st_mode))
        return "not a regular file";
    // A file the user may not write stays as it is, although the rename
    // could replace it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return reason_of(errno);

    // It has to lie in the target's directory because rename cannot cross file systems. mkostemp
    // replaces the X characters in this string, which then holds the real name.
    std::string temporary = directory_of(target) + "/.tuneloft-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return reason_of(errno);
    bool written = copy_permissions(fd, original) && write_all(fd, content) && flush_to_disk(fd);
    int error = errno;
    // close can report a late write error. An earlier failure keeps its own reason.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return reason_of(error);
    }
    sync_directory(directory_of(target));
    return {};
}

appending_file::~appending_file() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool appending_file::open_for_append(const char* filename) {
    return open_with(filename, O_WRONLY | O_APPEND | O_CREAT);
}

bool appending_file::create_new(const char* filename) {
    return open_with(filename, O_WRONLY | O_APPEND | O_CREAT | O_EXCL);
}

bool appending_file::open_with(const char* filename, int flags) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = ::open(filename, flags | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return fail();
    // Kept because append_and_close may have to open the file again by name.
    filename_ = filename;
    return true;
}

bool appending_file::append_and_close(std::string_view content) {
    if (fd_ < 0)
        return false;
    // The length before the write is the point to cut back to.
    struct stat before;
    if (::fstat(fd_, &before) != 0)
        return fail();
    bool written = write_all(fd_, content) && flush_to_disk(fd_);
    int error = errno;
    if (!written) {
        // Cut back what part of the record reached the file.
        if (::ftruncate(fd_, before.st_size) == 0)
            flush_to_disk(fd_);
    }
    // Cleared before close, so the destructor cannot close the same number a second time.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
        // The old descriptor is gone, so cutting back needs a new one. Without O_CREAT a file
        // removed meanwhile is not created again.
        int again = ::open(filename_.c_str(), O_WRONLY | O_CLOEXEC);
        if (again >= 0) {
            if (::ftruncate(again, before.st_size) == 0)
                flush_to_disk(again);
            ::close(again);
        }
    }
    if (!written)
        failure_ = reason_of(error);
    return written;
}

bool appending_file::fail() {
    failure_ = reason_of(errno);
    return false;
}

} // namespace tuneloft
