// The driver list: the drivers of the data file loaded last, the chooser's
// selection and the current data file name. Lives for the whole run.
#pragma once

#include "workbench/records.hpp"

#include <cstdint>
#include <string>

namespace tuneloft {

inline constexpr int max_drivers = 200;
inline constexpr int filename_size = 80;

struct driver_list_state {
    driver list[max_drivers]{};   // file order; entries beyond data_items are stale
    std::int16_t data_items = 0;  // index of the last loaded driver, -1 for none
    std::int16_t select = 0;      // the highlighted driver while the chooser runs
    std::int16_t select_hold = 0; // the last accepted choice
    char data_filename[filename_size] = "speaker.dat";
    // The bytes of the file after its 200th record, as they stood, so that a
    // rewrite from the list carries them over instead of dropping them.
    std::string beyond_list;
};

driver_list_state& driver_list();
// The state at program start.
void reset_driver_list();

enum class load_outcome { loaded, not_opened, not_read };

// Loads at most 200 complete records of `filename` into the list and sets
// data_items. On not_opened and not_read the list is as it was, and `reason`
// says why for not_read.
load_outcome load_driver_file(const char* filename, std::string& reason);

// Takes a typed file name: an empty answer keeps the current data file, any
// other becomes it. Returns the name to use.
const char* take_filename(const char* answer);

} // namespace tuneloft
