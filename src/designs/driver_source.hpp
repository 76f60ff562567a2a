// The drivers of a data file for the commands: the whole file is read (not
// only the chooser's first 200), in streaming passes whose memory does not
// grow with the file, and a driver is named by its number (from 1, as the
// chooser lists them) or by part of "brand model". A driver library in the
// JSON of `export json` (driver_library.hpp) is taken wherever a data file
// is, read whole within its bound, its drivers with what they carry beside
// their records.
#pragma once

#include "designs/driver_library.hpp"
#include "engine/records.hpp"
#include "storage/safe_file.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

inline constexpr const char* default_driver_file = "speaker.dat";

// A data file open for reading under a shared lock, so that every pass over
// it sees the same drivers, read a part at a time.
class driver_source {
  public:
    // refused_input when the file is missing or no regular file,
    // command_failure when it cannot be opened.
    explicit driver_source(const std::string& filename);

    // Hands each driver to `take` with its number, in file order, until
    // `take` returns false; returns how many were read. refused_input when
    // the file holds no driver (before `take` is called), command_failure
    // when a part cannot be read.
    std::size_t each_driver(const std::function<bool(const driver&, std::size_t number)>& take);
    // The same with what each driver carries beside its record (nothing,
    // for a data file's).
    std::size_t
    each_library_driver(const std::function<bool(const library_driver&, std::size_t number)>& take);
    const std::string& filename() const { return filename_; }
    bool is_library() const { return library_.has_value(); }

  private:
    std::string filename_;
    file_reader reader_;
    std::optional<std::vector<library_driver>> library_;
};

// Every driver of `filename`, kept; refused_input when it is missing, no
// regular file or holds no driver, command_failure when it cannot be read.
std::vector<driver> load_all_drivers(const std::string& filename);

// "brand model" in UTF-8, as a user types it (driver_text's way).
std::string driver_label(const driver& d);
// A text field of a record (brand, model, notes) in UTF-8 as it is shown in
// text, CSV and plots: a control byte in caret notation ("^["), so that a
// file cannot move, recolour or retitle the user's terminal.
std::string driver_text(const char* field, std::size_t size);
// The same as JSON keeps it: every byte, control bytes too (JSON writes
// them escaped, "\u001b").
std::string driver_json_text(const char* field, std::size_t size);

// The driver `name` stands for: its number, the one whose "brand model" it
// is (letters in either case), or the only one it is part of. refused_input
// listing the candidates when none or several match.
driver find_driver(driver_source& source, std::string_view name);
library_driver find_library_driver(driver_source& source, std::string_view name);

} // namespace tuneloft
