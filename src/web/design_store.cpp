/*
 * Turns design numbers into file names in one directory and lists, reads, writes, adds and removes
 * the designs there. The three changing methods take the mutex first and the directory's lock
 * second, and hold both until they return or throw. Listing and reading take neither, and report a
 * file that holds no design as an entry with an error instead of throwing. Writing and adding
 * share one helper, which turns the outcome of the write into either a conflict or a command
 * failure.
 */
#include "web/design_store.hpp"

#include "design_file/design_dir_lock.hpp"
#include "designs/design_inputs.hpp"
#include "designs/failures.hpp"
#include "designs/output_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tuneloft {

namespace fs = std::filesystem;

namespace {

// The number of a file named "N.json" (N from 1 to the most kept, written
// without leading zeros), else 0.
int number_of_file(const std::string& name) {
    constexpr std::string_view suffix = ".json";
    // The length is tested first: on a name shorter than the suffix the subtraction would wrap
    // around. One or two characters may precede the suffix, so "7.json" and "42.json" pass on,
    // while "07.json" and "100.json" give 0.
    if (name.size() <= suffix.size() || name.size() > suffix.size() + 2 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 || name[0] == '0')
        return 0;
    int n = 0;
    // Two digits at most, so n cannot overflow: "42.json" goes 4, then 4 * 10 + 2 = 42.
    for (std::size_t i = 0; i + suffix.size() < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    // Raising most_kept_designs above 99 also needs a longer name let through above, or the higher
    // numbers would never be listed.
    return design_store::valid_number(n) ? n : 0;
}

// The directory's lock (design_file/design_dir_lock.hpp), held while one
// write lasts: a running workbench holds it for as long as it keeps its
// designs there, and a write then would be overwritten by its next keeping,
// or overwrite a design it shows.
class directory_write_lock {
  public:
    explicit directory_write_lock(const std::string& directory)
        : lock_(take_design_dir_lock(directory)) {
        // Tested before the general failure so that a directory in use gets the exception type
        // callers can tell apart.
        if (lock_.held_elsewhere)
            throw store_conflict(directory +
                                 " is in use by a running tuneloft workbench; its designs can be "
                                 "changed again when it ends");
        if (!lock_.why.empty())
            throw command_failure(directory + " cannot be locked (" + lock_.why + ")");
    }
    // Runs only for an object whose constructor finished, so a lock that was refused is not
    // released here.
    ~directory_write_lock() { release_design_dir_lock(lock_); }
    directory_write_lock(const directory_write_lock&) = delete;
    directory_write_lock& operator=(const directory_write_lock&) = delete;

  private:
    design_dir_lock lock_;
};

// Writes a kept design as the command line writes one (designs/output_file):
// it replaces only a kept design or an empty file, never another kind of
// file that stands under the number.
void keep_file(const std::string& path, const std::string& name, const saved_design& d) {
    output_result written =
        write_output(path, saved_design_text(d), output_kind::kept_design, false);
    switch (written.result) {
    case output_result::outcome::written:
        return;
    case output_result::outcome::other_kind:
        throw store_conflict(name + " is " + content_kind_text(written.found) +
                             ", not a kept design; it is left as it is");
    case output_result::outcome::driver_data:
        throw store_conflict(name + " is a driver data file; it is left as it is");
    case output_result::outcome::not_a_file:
        throw store_conflict(name + " is " + kind_text(written.kind) + ", not a kept design");
    // Leaves the switch for the throw below, the one outcome reported with the system's reason and
    // not as a conflict.
    case output_result::outcome::failed:
        break;
    }
    throw command_failure(name + " cannot be written (" + written.reason + ")");
}

// Exceptions end here as the entry's error text, so one unreadable file does not keep list() from
// returning the others.
kept_design_file read_kept(const std::string& path, int number) {
    kept_design_file f;
    f.number = number;
    try {
        std::string bytes = input_file_bytes(path, "a design file", saved_design_bounds.most_bytes);
        std::string error;
        f.design = parse_saved_design(bytes, error);
        if (!f.design)
            f.error = error;
    } catch (const std::exception& e) {
        f.error = e.what();
    }
    return f;
}

} // namespace

std::string default_designs_directory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty value is passed over in favour of HOME, as the result would otherwise
    // depend on the working directory.
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/tuneloft/designs";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        throw command_failure("neither XDG_DATA_HOME nor HOME is set: name a --designs directory");
    return std::string(home) + "/.local/share/tuneloft/designs";
}

design_store::design_store(std::string directory) : directory_(std::move(directory)) {
    std::error_code error;
    fs::create_directories(directory_, error);
    if (error)
        throw command_failure(directory_ + " cannot be made (" + error.message() + ")");
    if (!fs::is_directory(directory_, error))
        throw command_failure(directory_ + " is not a directory");
    // Adding or removing a directory entry needs both write and search permission, so a lack of
    // either is reported at start and not at the first change.
    if (::access(directory_.c_str(), W_OK | X_OK) != 0)
        throw command_failure(directory_ + " cannot be written (" + std::strerror(errno) + ")");
}

std::string design_store::path_of(int number) const {
    return (fs::path(directory_) / (std::to_string(number) + ".json")).string();
}

std::vector<kept_design_file> design_store::list() const {
    std::vector<int> numbers;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_, error))
        if (int n = number_of_file(entry.path().filename().string()); n > 0)
            numbers.push_back(n);
    // Directory order is unspecified; sorting the numbers and not the names puts 2 before 10.
    std::sort(numbers.begin(), numbers.end());
    std::vector<kept_design_file> files;
    for (int n : numbers)
        files.push_back(read_kept(path_of(n), n));
    return files;
}

std::optional<kept_design_file> design_store::read(int number) const {
    struct stat st {};
    // The range is checked before a path is built. lstat does not follow links, so a dangling link
    // still counts as a file and comes back as an entry.
    if (!valid_number(number) || ::lstat(path_of(number).c_str(), &st) != 0)
        return std::nullopt;
    return read_kept(path_of(number), number);
}

void design_store::write(int number, const saved_design& d) {
    // Locals are destroyed in reverse order, so the directory's lock is released before another
    // thread can pass the mutex.
    std::lock_guard<std::mutex> one_at_a_time(writing_);
    directory_write_lock lock(directory_);
    keep_file(path_of(number), std::to_string(number) + ".json", d);
}

int design_store::add(const saved_design& d) {
    std::lock_guard<std::mutex> one_at_a_time(writing_);
    directory_write_lock lock(directory_);
    for (int n = 1; n <= most_kept_designs; ++n) {
        struct stat st {};
        // Only a name known to be absent is free; one that cannot be examined counts as taken.
        // With 1.json and 3.json present, the design goes to 2.
        if (::lstat(path_of(n).c_str(), &st) == 0 || errno != ENOENT)
            continue;
        keep_file(path_of(n), std::to_string(n) + ".json", d);
        return n;
    }
    throw command_failure(directory_ + " holds " + std::to_string(most_kept_designs) +
                          " designs already");
}

bool design_store::remove(int number) {
    std::lock_guard<std::mutex> one_at_a_time(writing_);
    directory_write_lock lock(directory_);
    // The file is not opened first, so one that no longer parses can be removed too.
    if (::unlink(path_of(number).c_str()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw command_failure(path_of(number) + " cannot be removed (" + std::strerror(errno) + ")");
}

} // namespace tuneloft
