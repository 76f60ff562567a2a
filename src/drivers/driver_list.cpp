/*
 * Keeps one shared list of drivers in memory, tied to the file it came from. Loading copies the
 * records in and stores the file's mark and end, and a later rewrite is worked out from the list
 * and those two, so a load has to come first. A failed load returns before the shared state is
 * touched.
 */
#include "drivers/driver_list.hpp"

#include "engine/driver_file.hpp"

#include <algorithm>
#include <cstring>

namespace tuneloft {

driver_list_state& driver_list() {
    static driver_list_state state;
    return state;
}

void reset_driver_list() {
    driver_list() = driver_list_state{};
}

load_outcome load_driver_file(const char* filename, std::string& reason) {
    driver_file file = read_driver_file(filename, max_drivers);
    switch (file.result) {
    case file_content::outcome::missing:
    case file_content::outcome::not_opened:
        return load_outcome::not_opened;
    case file_content::outcome::not_a_file:
        reason = kind_text(file.kind);
        return load_outcome::not_a_file;
    case file_content::outcome::not_read:
        reason = file.reason;
        return load_outcome::not_read;
    case file_content::outcome::read:
        break;
    }
    driver_list_state& state = driver_list();
    std::copy(file.drivers.begin(), file.drivers.end(), state.list);
    // The last index, not the count: an empty file gives -1, and 200 drivers give 199.
    state.data_items = static_cast<std::int16_t>(static_cast<int>(file.drivers.size()) - 1);
    state.loaded_mark = file.mark;
    state.loaded_end = file.end;
    return load_outcome::loaded;
}

std::optional<file_change> list_rewrite(std::string_view current, int left_out) {
    const driver_list_state& s = driver_list();
    // Adding 1 turns the last index back into a count, so -1 passes 0 drivers.
    return rewrite_of_loaded(current, s.loaded_mark, s.loaded_end, s.list, s.data_items + 1,
                             left_out);
}

void sort_list(driver_list_state& s) {
    sort_by_brand(s.list, s.data_items + 1);
}

const char* take_filename(const char* answer) {
    driver_list_state& state = driver_list();
    if (answer[0] != '\0') {
        // strncpy writes no terminator when the answer fills all 79 characters, so the last byte
        // is set by hand.
        std::strncpy(state.data_filename, answer, filename_size - 1);
        state.data_filename[filename_size - 1] = '\0';
    }
    return state.data_filename;
}

} // namespace tuneloft
