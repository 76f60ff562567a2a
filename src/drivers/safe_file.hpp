// Changes to a driver data file that never lose what it held: a rewrite goes
// through a temporary file beside the original and a rename, an append that
// fails is cut back. Each reports the reason of a failure, or nothing.
#pragma once

#include <string>
#include <string_view>

namespace tuneloft {

// Replaces the content of `filename` with `content`. The new content is
// written to a temporary file in the target's directory, checked, flushed to
// disk and renamed over the target; the target keeps its permissions, and a
// symbolic link is written through to the file it names. On failure the
// target is untouched and the result is the reason; on success it is empty.
std::string replace_file_content(const char* filename, std::string_view content);

// A data file held open for appending.
class appending_file {
  public:
    appending_file() = default;
    ~appending_file();
    appending_file(const appending_file&) = delete;
    appending_file& operator=(const appending_file&) = delete;

    // Opens for appending, creating a missing file.
    bool open_for_append(const char* filename);
    // Creates the file only when there is none: it never empties a file.
    bool create_new(const char* filename);
    // Appends all of `content`, flushes it to disk and closes the file. On
    // failure the file is cut back to its length before and the result is
    // false.
    bool append_and_close(std::string_view content);
    // Why the last operation failed.
    const std::string& failure() const { return failure_; }

  private:
    bool open_with(const char* filename, int flags);
    bool fail();

    int fd_ = -1;
    std::string filename_;
    std::string failure_;
};

} // namespace tuneloft
