// Reading, changing and writing files (a driver data file, a kept design,
// an export) so that none is ever lost or left half written, whatever
// another copy of the program, or another thread, does at the same time.
//
// Every change is made under an exclusive lock on the file, after reading it
// again: a rewrite whose file changed since it was read writes nothing. A
// rewrite goes through a temporary file beside the original and a rename;
// where the rename cannot be used, or would change what the file is (its
// owner or group, its other hard links), the file is rewritten in place,
// with its old bytes put back on any failure. An append that fails is cut
// back. A name that stands for a directory, a FIFO or a device is never
// opened for writing, and no read ever blocks on one. A whole file written
// anew (write_file) goes the same way, and a new one appears only complete.
// Nothing here changes process-wide state (the umask, the working
// directory, signal handlers), so threads may write files at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

enum class file_kind { regular, missing, directory, fifo, device, socket, other, unknown };

struct file_status {
    file_kind kind = file_kind::unknown;
    std::string reason; // why the kind is unknown
};

// What `filename` stands for, symbolic links followed; nothing is opened.
file_status status_of(const char* filename);
// "a directory", "a FIFO", "a device", ... for the kinds that are no file.
const char* kind_text(file_kind kind);

struct file_content {
    enum class outcome { read, missing, not_opened, not_a_file, not_read };
    outcome result = outcome::not_read;
    std::string bytes;
    file_kind kind = file_kind::unknown; // for not_a_file
    std::string reason;                  // for not_opened and not_read
    // For read: the file holds more than the most asked for, and `bytes`
    // is empty (nothing beyond the most is ever read).
    bool too_large = false;
};

// The whole content of a regular file, read under a shared lock so that a
// change another copy is making is not seen half done; a file of more than
// `most_bytes` is not read.
file_content read_whole_file(const char* filename, std::size_t most_bytes = SIZE_MAX);

// A regular file open for reading under a shared lock, read a part at a
// time: read_whole_file for a file too large to hold at once. The lock holds
// while the reader lives, so that every pass over the file sees the same
// content.
class file_reader {
  public:
    file_reader() = default;
    ~file_reader();
    file_reader(const file_reader&) = delete;
    file_reader& operator=(const file_reader&) = delete;

    // Opens `filename` as read_whole_file does: read when it is open, the
    // other outcomes with kind() or reason() set.
    file_content::outcome open(const char* filename);
    file_kind kind() const { return kind_; }
    const std::string& reason() const { return reason_; }
    // The next bytes from `offset` on (a part of at most part_size) into
    // `part`, empty at the end; false on a read error, with reason() set.
    bool read_part(std::uint64_t offset, std::string& part);

    static constexpr std::size_t part_size = 1 << 16;

  private:
    int fd_ = -1;
    file_kind kind_ = file_kind::unknown;
    std::string reason_;
};

// Empty when the user may write `filename`, otherwise the reason.
std::string write_access_problem(const char* filename);

// Creates `filename` empty; only a missing file, never one that exists.
// Empty on success, otherwise the reason.
std::string create_new_file(const char* filename);

// How a change goes on to the file.
struct file_change {
    enum class way { append, replace };
    way how = way::replace;
    std::string bytes; // appended, or the whole new content
};

// What a change or a write came to. `refused`: the file there is not one
// the write may replace (write_file's rule), and it is unchanged.
struct change_result {
    enum class outcome { done, changed_meanwhile, failed, refused };
    outcome result = outcome::failed;
    std::string reason; // for failed
    bool ok() const { return result == outcome::done; }
};

// Decides a change from the file's current content: nothing when the
// content is not what the change was made for.
using change_plan = std::function<std::optional<file_change>(std::string_view current)>;

// Locks `filename` (symbolic links followed to the file they name), reads
// it, and makes the change `plan` asks for. On any failure the file is as it
// was and the reason is given.
change_result change_file(const char* filename, const change_plan& plan);

// Makes `filename`, which does not exist, with `content`: written to a
// temporary file beside it, flushed to disk and renamed to the name only
// while no file has it, so that the name stands for nothing or for the
// whole content, whatever happens meanwhile. changed_meanwhile when another
// program made a file of that name first.
change_result create_file_with_content(const char* filename, std::string_view content);

// Replaces the file's content with `content`, when it still is `expected`.
change_result replace_file_content(const char* filename, std::string_view expected,
                                   std::string_view content);

// Whether the file there may be replaced, from its content.
using replace_rule = std::function<bool(std::string_view current)>;

// Writes `content` as the whole of `filename`. A missing file is made, with
// the permissions a new file gets (the umask's or the directory's default
// ACL), and appears only once complete: it never replaces a file made there
// meanwhile. A file that is there (symbolic links followed to it) is
// replaced, keeping its owner, group and permissions, only when
// `may_replace` takes its current content (refused otherwise) and the user
// may write it; as change_file does. On any failure the file is as it was
// and no temporary file stays behind; a kill leaves the old file or the new
// one whole, and at most a temporary file that a later write of the same
// name clears (stale_temporary_seconds).
change_result write_file(const char* filename, std::string_view content,
                         const replace_rule& may_replace);

// The temporary files of rewrites of `filename` begin with this.
std::string temporary_file_prefix(const std::string& filename);

// How long a temporary file must have been left before a later rewrite takes
// it for one of a rewrite that was killed: a rewrite locks its temporary
// file at once, so an unlocked one this old is no rewrite's at work.
inline constexpr int stale_temporary_seconds = 60;

} // namespace tuneloft
