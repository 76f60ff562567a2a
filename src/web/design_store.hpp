// The server's designs directory: kept designs as the command line keeps
// them, one file a design named by its number (1.json, 2.json, ...), the
// form the 80x25 workbench writes into TUNELOFT_DESIGN_DIR, so that the
// server opens the workbench's directory as it opens its own. Files are
// read afresh for every request and written whole (temporary file and
// rename); a request names a design only by a number checked here, never
// by a path.
#pragma once

#include "design_file/saved_design.hpp"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tuneloft {

inline constexpr int most_kept_designs = 99;

// A numbered file, read: its design, or why it holds none.
struct kept_design_file {
    int number = 0;
    std::optional<saved_design> design;
    std::string error;
};

// A write refused: a running workbench holds the directory, or a file of
// another kind stands under the number.
struct store_conflict : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The default directory: $XDG_DATA_HOME/tuneloft/designs, or
// ~/.local/share/tuneloft/designs.
std::string default_designs_directory();

class design_store {
  public:
    // Makes the directory (and its parents) when missing; command_failure
    // when it cannot, or when it cannot be written.
    explicit design_store(std::string directory);

    const std::string& directory() const { return directory_; }
    static bool valid_number(int number) { return number >= 1 && number <= most_kept_designs; }

    // Every numbered file, in order of number.
    std::vector<kept_design_file> list() const;
    // Nothing when there is no such file.
    std::optional<kept_design_file> read(int number) const;
    // store_conflict, or command_failure when the file cannot be written.
    void write(int number, const saved_design& d);
    // Keeps the design under the lowest number not in use, and gives it;
    // command_failure when all are.
    int add(const saved_design& d);
    // False when there was no such file.
    bool remove(int number);

  private:
    std::string path_of(int number) const;
    std::string directory_;
    std::mutex writing_;
};

} // namespace tuneloft
