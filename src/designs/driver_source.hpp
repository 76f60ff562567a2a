// The drivers of a data file for the commands: the whole file is read (not
// only the chooser's first 200), and a driver is named by its number (from
// 1, as the chooser lists them) or by part of "brand model".
#pragma once

#include "engine/records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

inline constexpr const char* default_driver_file = "speaker.dat";

// Every driver of `filename`; refused_input when it is missing, no regular
// file or holds no driver, command_failure when it cannot be read.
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

// The index of the driver `name` stands for: its number, the one whose
// "brand model" it is (letters in either case), or the only one it is part
// of. refused_input listing the candidates when none or several match.
std::size_t find_driver(const std::vector<driver>& drivers, std::string_view name);

} // namespace tuneloft
