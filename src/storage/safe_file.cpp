#include "storage/safe_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tuneloft {

namespace {

std::string reason_of(int error) {
    return std::strerror(error);
}

// Closes a descriptor when it goes out of scope.
class descriptor {
  public:
    explicit descriptor(int fd = -1) : fd_(fd) {}
    ~descriptor() { reset(); }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

file_kind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode))
        return file_kind::regular;
    if (S_ISDIR(mode))
        return file_kind::directory;
    if (S_ISFIFO(mode))
        return file_kind::fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return file_kind::device;
    if (S_ISSOCK(mode))
        return file_kind::socket;
    return file_kind::other;
}

// Writes all of `content`, a part at a time: `write_part(data, size, done)`
// writes some of the part that starts `done` bytes in, as write or pwrite.
template <typename Writer> bool write_fully(std::string_view content, Writer write_part) {
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write_part(content.data() + done, content.size() - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all_at(int fd, std::string_view content, off_t offset) {
    return write_fully(content, [&](const char* data, std::size_t size, std::size_t done) {
        return ::pwrite(fd, data, size, offset + static_cast<off_t>(done));
    });
}

bool write_all(int fd, std::string_view content) {
    return write_fully(content, [&](const char* data, std::size_t size, std::size_t) {
        return ::write(fd, data, size);
    });
}

// Reads the whole file, or stops once it holds more than `most` bytes
// (`too_large`, and `bytes` then empty).
bool read_all(int fd, std::string& bytes, std::size_t most = SIZE_MAX, bool* too_large = nullptr) {
    bytes.clear();
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (static_cast<std::size_t>(n) > most - bytes.size()) {
            bytes.clear();
            if (too_large != nullptr)
                *too_large = true;
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

// fsync, where the file can be synchronised at all.
bool flush_to_disk(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL;
}

void sync_directory(const std::string& directory) {
    descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

// The file a name stands for, symbolic links followed to their end.
bool resolve_target(const char* filename, std::string& target) {
    struct free_deleter {
        void operator()(char* p) const { std::free(p); }
    };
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
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void sleep_briefly() {
    timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
}

// Waits for a lock a little while: another copy holds one only for the
// moment of its change. A file system without locks is used unlocked.
bool take_lock(int fd, int operation) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
        sleep_briefly();
    }
    errno = EWOULDBLOCK;
    return false;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens `path` and locks it. Another copy may have renamed a new file over
// it while this one waited for the lock; then the name stands for that new
// file, which is opened and locked instead. O_NONBLOCK keeps a FIFO or a
// device from holding the open up; they are refused once opened.
struct locked_file {
    descriptor fd;
    struct stat status {};
    int error = 0;
    bool not_a_file = false;
};

void open_locked(const std::string& path, int flags, int lock, locked_file& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.fd.reset(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file.fd || ::fstat(file.fd.get(), &file.status) != 0) {
            file.error = errno;
            file.fd.reset();
            return;
        }
        if (!S_ISREG(file.status.st_mode)) {
            file.not_a_file = true;
            file.fd.reset();
            return;
        }
        ::fcntl(file.fd.get(), F_SETFL, ::fcntl(file.fd.get(), F_GETFL) & ~O_NONBLOCK);
        bool locked = take_lock(file.fd.get(), lock);
        if (!locked && lock == LOCK_EX) {
            file.error = errno;
            file.fd.reset();
            return;
        }
        struct stat now;
        if (::stat(path.c_str(), &now) == 0 && same_file(now, file.status) &&
            ::fstat(file.fd.get(), &file.status) == 0)
            return;
    }
    file.error = EAGAIN;
    file.fd.reset();
}

bool member_of_group(gid_t group) {
    if (group == ::getegid())
        return true;
    int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    count = ::getgroups(count, groups.data());
    return count > 0 &&
           std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// A file put in place by a rename is the writer's, in the writer's group,
// with one link. Where that would change who the file belongs to, or leave
// its other names on the old content, or the directory takes no new file,
// the file is rewritten where it is.
bool rename_keeps_the_file(const std::string& target, const struct stat& status) {
    bool privileged = ::geteuid() == 0;
    if (status.st_nlink > 1)
        return false;
    if (!privileged && status.st_uid != ::geteuid())
        return false;
    if (!privileged && !member_of_group(status.st_gid))
        return false;
    return ::faccessat(AT_FDCWD, directory_of(target).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Gives the new file the original's owner and group, each on its own, then
// its permissions.
bool copy_ownership_and_mode(int fd, const struct stat& original) {
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return false;
    if (now.st_uid != original.st_uid && ::fchown(fd, original.st_uid, static_cast<gid_t>(-1)))
        return false;
    if (now.st_gid != original.st_gid && ::fchown(fd, static_cast<uid_t>(-1), original.st_gid))
        return false;
    return ::fchmod(fd, original.st_mode & 07777) == 0;
}

std::string temporary_prefix_for(const std::string& target) {
    // Cut long names so that the temporary name stays within NAME_MAX.
    return ".tuneloft-" + base_name_of(target).substr(0, 200) + "-";
}

// Temporary files of rewrites of `target` that were killed: old enough, and
// not locked by a rewrite at work.
void remove_stale_temporaries(const std::string& target) {
    std::string directory = directory_of(target);
    std::string prefix = temporary_prefix_for(target);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing)
        return;
    int directory_fd = ::dirfd(listing.get());
    std::time_t now = std::time(nullptr);
    while (dirent* entry = ::readdir(listing.get())) {
        std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix)
            continue;
        descriptor fd(::openat(directory_fd, entry->d_name,
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status;
        if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (now - status.st_mtime < stale_temporary_seconds)
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(directory_fd, entry->d_name, 0);
    }
}

enum class rename_result { done, failed, not_possible };

// Writes the new content to a temporary file beside the target, locked while
// it is written, and renames it over the target.
rename_result rewrite_by_rename(const std::string& target, const struct stat& original,
                                std::string_view content, std::string& reason) {
    remove_stale_temporaries(target);
    std::string temporary = directory_of(target) + "/" + temporary_prefix_for(target) + "XXXXXX";
    descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        if (errno == EACCES || errno == EPERM)
            return rename_result::not_possible;
        reason = reason_of(errno);
        return rename_result::failed;
    }
    ::flock(fd.get(), LOCK_EX);
    if (!copy_ownership_and_mode(fd.get(), original)) {
        ::unlink(temporary.c_str());
        return rename_result::not_possible;
    }
    if (!write_all(fd.get(), content) || !flush_to_disk(fd.get())) {
        reason = reason_of(errno);
        ::unlink(temporary.c_str());
        return rename_result::failed;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        if (error == EACCES || error == EPERM)
            return rename_result::not_possible;
        reason = reason_of(error);
        return rename_result::failed;
    }
    fd.reset();
    sync_directory(directory_of(target));
    return rename_result::done;
}

// A new temporary file beside `target`, named as mkostemp names them, made
// with the permissions of a new file (mkostemp's are the user's alone, and
// reading the umask would mean changing it for the whole process). Gives
// its descriptor, or -1 with errno set.
int new_temporary_file(const std::string& target, std::string& name) {
    constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, ' ');
        for (char& c : suffix)
            c = letters[letter(random)];
        name = directory_of(target) + "/" + temporary_prefix_for(target) + suffix;
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the temporary file the name `target` unless a file of that name
// has appeared meanwhile (EEXIST then). Where the file system renames
// without replacing, that is one step; otherwise a second hard link, then
// the temporary name's removal; a file system without either is renamed to.
bool move_into_new_name(const std::string& temporary, const std::string& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
    return ::rename(temporary.c_str(), target.c_str()) == 0;
}

enum class create_result { done, failed, exists };

// Writes a file that is not there yet: into a temporary file, locked while
// it is written, then moved to its name, so that the name stands for the
// whole file or for none.
create_result create_by_rename(const std::string& target, std::string_view content,
                               std::string& reason) {
    remove_stale_temporaries(target);
    std::string temporary;
    descriptor fd(new_temporary_file(target, temporary));
    if (!fd) {
        reason = reason_of(errno);
        return create_result::failed;
    }
    ::flock(fd.get(), LOCK_EX);
    if (!write_all(fd.get(), content) || !flush_to_disk(fd.get())) {
        reason = reason_of(errno);
        ::unlink(temporary.c_str());
        return create_result::failed;
    }
    if (!move_into_new_name(temporary, target)) {
        int error = errno;
        ::unlink(temporary.c_str());
        if (error == EEXIST)
            return create_result::exists;
        reason = reason_of(error);
        return create_result::failed;
    }
    fd.reset();
    sync_directory(directory_of(target));
    return create_result::done;
}

// Puts the old bytes back after a failed rewrite in place.
void restore(int fd, std::string_view old) {
    if (write_all_at(fd, old, 0) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0)
        flush_to_disk(fd);
}

// Rewrites the file through its own descriptor. What the new content needs
// beyond the old length is written first, so that a full disk or a size
// limit fails before any old byte is overwritten.
bool rewrite_in_place(int fd, std::string_view old, std::string_view content, std::string& reason) {
    auto old_size = static_cast<off_t>(old.size());
    if (content.size() > old.size() && !write_all_at(fd, content.substr(old.size()), old_size)) {
        reason = reason_of(errno);
        if (::ftruncate(fd, old_size) == 0)
            flush_to_disk(fd);
        return false;
    }
    bool written = write_all_at(fd, content.substr(0, std::min(old.size(), content.size())), 0) &&
                   ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 && flush_to_disk(fd);
    if (!written) {
        reason = reason_of(errno);
        restore(fd, old);
    }
    return written;
}

// Appends, cutting back whatever part reached the file when it fails.
bool append_locked(int fd, off_t size_before, std::string_view bytes, std::string& reason) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    if (write_all(fd, bytes) && flush_to_disk(fd))
        return true;
    reason = reason_of(errno);
    if (::ftruncate(fd, size_before) == 0)
        flush_to_disk(fd);
    return false;
}

change_result failed_because(std::string reason) {
    return {change_result::outcome::failed, std::move(reason)};
}

} // namespace

file_status status_of(const char* filename) {
    struct stat status;
    if (::stat(filename, &status) != 0) {
        if (errno == ENOENT)
            return {file_kind::missing, {}};
        return {file_kind::unknown, reason_of(errno)};
    }
    return {kind_of_mode(status.st_mode), {}};
}

const char* kind_text(file_kind kind) {
    switch (kind) {
    case file_kind::directory:
        return "a directory";
    case file_kind::fifo:
        return "a FIFO";
    case file_kind::device:
        return "a device";
    case file_kind::socket:
        return "a socket";
    case file_kind::regular:
        return "a file";
    case file_kind::missing:
    case file_kind::other:
    case file_kind::unknown:
        break;
    }
    return "a special file";
}

namespace {

// Opens a regular file for reading under a shared lock, as read_whole_file
// and file_reader do: read when it is open, the other outcomes with the
// kind or the reason.
file_content::outcome open_for_reading(const char* filename, locked_file& file, file_kind& kind,
                                       std::string& reason) {
    file_status status = status_of(filename);
    if (status.kind == file_kind::missing)
        return file_content::outcome::missing;
    if (status.kind != file_kind::regular && status.kind != file_kind::unknown) {
        kind = status.kind;
        return file_content::outcome::not_a_file;
    }
    open_locked(filename, O_RDONLY, LOCK_SH, file);
    if (file.not_a_file) {
        kind = status_of(filename).kind;
        return file_content::outcome::not_a_file;
    }
    if (!file.fd) {
        reason = reason_of(file.error);
        return file.error == ENOENT ? file_content::outcome::missing
                                    : file_content::outcome::not_opened;
    }
    kind = file_kind::regular;
    return file_content::outcome::read;
}

} // namespace

file_content read_whole_file(const char* filename, std::size_t most_bytes) {
    file_content content;
    locked_file file;
    content.result = open_for_reading(filename, file, content.kind, content.reason);
    if (content.result != file_content::outcome::read)
        return content;
    if (static_cast<std::uintmax_t>(file.status.st_size) > most_bytes) {
        content.too_large = true;
        return content;
    }
    if (!read_all(file.fd.get(), content.bytes, most_bytes, &content.too_large)) {
        content.result = file_content::outcome::not_read;
        content.reason = reason_of(errno);
        content.bytes.clear();
    }
    return content;
}

file_reader::~file_reader() {
    if (fd_ >= 0)
        ::close(fd_);
}

file_content::outcome file_reader::open(const char* filename) {
    locked_file file;
    file_content::outcome result = open_for_reading(filename, file, kind_, reason_);
    if (result == file_content::outcome::read)
        fd_ = file.fd.release();
    return result;
}

bool file_reader::read_part(std::uint64_t offset, std::string& part) {
    part.resize(part_size);
    for (;;) {
        ssize_t n = ::pread(fd_, part.data(), part.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason_ = reason_of(errno);
            part.clear();
            return false;
        }
        part.resize(static_cast<std::size_t>(n));
        return true;
    }
}

std::string write_access_problem(const char* filename) {
    if (::faccessat(AT_FDCWD, filename, W_OK, AT_EACCESS) == 0)
        return {};
    return reason_of(errno);
}

std::string create_new_file(const char* filename) {
    descriptor fd(::open(filename, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd)
        return reason_of(errno);
    return {};
}

change_result change_file(const char* filename, const change_plan& plan) {
    std::string target;
    if (!resolve_target(filename, target))
        return failed_because(reason_of(errno));
    file_status status = status_of(target.c_str());
    if (status.kind == file_kind::unknown)
        return failed_because(status.reason);
    if (status.kind != file_kind::regular)
        return failed_because(std::string("it is ") + kind_text(status.kind));
    // A file the user may not write stays as it is, although a rename could
    // replace it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return failed_because(reason_of(errno));

    locked_file file;
    open_locked(target, O_RDWR, LOCK_EX, file);
    if (file.not_a_file)
        return failed_because("it is not a regular file");
    if (!file.fd)
        return failed_because(file.error == EWOULDBLOCK ? "another program holds it locked"
                                                        : reason_of(file.error));
    std::string current;
    if (!read_all(file.fd.get(), current))
        return failed_because(reason_of(errno));
    std::optional<file_change> change = plan(current);
    if (!change)
        return {change_result::outcome::changed_meanwhile, {}};

    std::string reason;
    if (change->how == file_change::way::append) {
        if (!append_locked(file.fd.get(), file.status.st_size, change->bytes, reason))
            return failed_because(reason);
        return {change_result::outcome::done, {}};
    }
    if (rename_keeps_the_file(target, file.status)) {
        switch (rewrite_by_rename(target, file.status, change->bytes, reason)) {
        case rename_result::done:
            return {change_result::outcome::done, {}};
        case rename_result::failed:
            return failed_because(reason);
        case rename_result::not_possible:
            break;
        }
    }
    if (!rewrite_in_place(file.fd.get(), current, change->bytes, reason))
        return failed_because(reason);
    return {change_result::outcome::done, {}};
}

change_result create_file_with_content(const char* filename, std::string_view content) {
    std::string reason;
    switch (create_by_rename(filename, content, reason)) {
    case create_result::done:
        return {change_result::outcome::done, {}};
    case create_result::exists:
        return {change_result::outcome::changed_meanwhile, {}};
    case create_result::failed:
        break;
    }
    return failed_because(reason);
}

change_result replace_file_content(const char* filename, std::string_view expected,
                                   std::string_view content) {
    return change_file(filename, [&](std::string_view current) -> std::optional<file_change> {
        if (current != expected)
            return std::nullopt;
        return file_change{file_change::way::replace, std::string(content)};
    });
}

change_result write_file(const char* filename, std::string_view content,
                         const replace_rule& may_replace) {
    // A file made or removed by another program between the steps sends
    // the write round again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat link_status;
        if (::lstat(filename, &link_status) != 0) {
            if (errno != ENOENT)
                return failed_because(reason_of(errno));
            std::string reason;
            switch (create_by_rename(filename, content, reason)) {
            case create_result::done:
                return {change_result::outcome::done, {}};
            case create_result::failed:
                return failed_because(reason);
            case create_result::exists:
                continue;
            }
        }
        // A link to nothing is not followed to make its target: in a
        // directory others may write, it could point anywhere.
        if (S_ISLNK(link_status.st_mode) && status_of(filename).kind == file_kind::missing)
            return failed_because("it is a symbolic link to a missing file");
        bool refused = false;
        change_result written =
            change_file(filename, [&](std::string_view current) -> std::optional<file_change> {
                if (!may_replace(current)) {
                    refused = true;
                    return std::nullopt;
                }
                return file_change{file_change::way::replace, std::string(content)};
            });
        if (refused)
            written.result = change_result::outcome::refused;
        if (written.result != change_result::outcome::failed || written.reason != reason_of(ENOENT))
            return written;
    }
    return failed_because("another program makes and removes it meanwhile");
}

std::string temporary_file_prefix(const std::string& filename) {
    std::string target;
    if (!resolve_target(filename.c_str(), target))
        target = filename;
    return temporary_prefix_for(target);
}

} // namespace tuneloft
