// The driver list: the drivers of the data file loaded last, the chooser's
// selection and the current data file name. Lives for the whole run.
#pragma once

#include "engine/driver_file.hpp"
#include "engine/records.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

inline constexpr int max_drivers = 200;
inline constexpr int filename_size = 80;
// The data file the program starts with.
inline constexpr const char* default_data_filename = "speaker.dat";

struct driver_list_state {
    driver list[max_drivers]{};   // file order; entries beyond data_items are stale
    std::int16_t data_items = 0;  // index of the last loaded driver, -1 for none
    std::int16_t select = 0;      // the highlighted driver while the chooser runs
    std::int16_t select_hold = 0; // the last accepted choice
    char data_filename[filename_size] = "speaker.dat"; // default_data_filename
    // The mark of the file as it was loaded, and where its loaded records
    // end: a rewrite from the list writes only while the file still holds
    // what was loaded, and carries over what follows the loaded records
    // (records after the 200th, a truncated record, what lies after a
    // Ctrl-Z) as it stands.
    content_mark loaded_mark;
    std::size_t loaded_end = 0;
};

driver_list_state& driver_list();
// The state at program start.
void reset_driver_list();

enum class load_outcome { loaded, not_opened, not_a_file, not_read };

// Loads at most 200 complete records of `filename` into the list and sets
// data_items. On the other outcomes the list is as it was, and `reason`
// says why: what the name stands for (not_a_file), or the error (not_read).
load_outcome load_driver_file(const char* filename, std::string& reason);

// The rewrite of the loaded file from its content `current`: the list
// without the entry `left_out` (-1 for none), then what followed the loaded
// records; nothing when the file is no longer the one loaded.
std::optional<file_change> list_rewrite(std::string_view current, int left_out);

// Sorts the loaded drivers by brand (the engine's sort_by_brand).
void sort_list(driver_list_state& s);

// Takes a typed file name: an empty answer keeps the current data file, any
// other becomes it. Returns the name to use.
const char* take_filename(const char* answer);

} // namespace tuneloft
