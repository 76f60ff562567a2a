#include "drivers/driver_list.hpp"

#include "drivers/data_file.hpp"
#include "drivers/safe_file.hpp"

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
    file_content file = read_whole_file(filename);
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
    driver_records records = read_driver_records(file.bytes, max_drivers);
    driver_list_state& state = driver_list();
    std::copy(records.drivers.begin(), records.drivers.end(), state.list);
    state.data_items = static_cast<std::int16_t>(static_cast<int>(records.drivers.size()) - 1);
    state.loaded_bytes = std::move(file.bytes);
    state.loaded_end = records.end;
    return load_outcome::loaded;
}

std::string list_content(int left_out) {
    const driver_list_state& s = driver_list();
    std::string content;
    for (int i = 0; i <= s.data_items; ++i)
        if (i != left_out)
            content += driver_record_text(s.list[i]);
    content.append(s.loaded_bytes, s.loaded_end);
    return content;
}

namespace {

// Only a strictly greater brand moves, so drivers of one brand keep their
// order; bytes compare unsigned, a text that begins another sorts first.
bool brand_after(const driver& a, const driver& b) {
    return std::strncmp(a.brand, b.brand, sizeof a.brand) > 0;
}

} // namespace

void sort_by_brand(driver_list_state& s) {
    int bound = s.data_items;
    while (bound > 0) {
        int last_exchange = 0;
        for (int i = 0; i < bound; ++i) {
            if (brand_after(s.list[i], s.list[i + 1])) {
                swap(s.list[i], s.list[i + 1]);
                last_exchange = i;
            }
        }
        bound = last_exchange;
    }
}

void swap(driver& d1, driver& d2) {
    driver temp = d1;
    d1 = d2;
    d2 = temp;
}

const char* take_filename(const char* answer) {
    driver_list_state& state = driver_list();
    if (answer[0] != '\0') {
        std::strncpy(state.data_filename, answer, filename_size - 1);
        state.data_filename[filename_size - 1] = '\0';
    }
    return state.data_filename;
}

} // namespace tuneloft
