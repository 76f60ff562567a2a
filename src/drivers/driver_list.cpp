#include "drivers/driver_list.hpp"

#include "drivers/data_file.hpp"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace tuneloft {

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using input_file = std::unique_ptr<std::FILE, file_closer>;

bool read_rest(std::FILE* in, std::string& rest) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        rest.append(buffer, n);
    return std::ferror(in) == 0;
}

} // namespace

driver_list_state& driver_list() {
    static driver_list_state state;
    return state;
}

void reset_driver_list() {
    driver_list() = driver_list_state{};
}

load_outcome load_driver_file(const char* filename, std::string& reason) {
    input_file in(std::fopen(filename, "r"));
    if (!in)
        return load_outcome::not_opened;
    // Only a regular file: a directory reads nothing, and a device such as
    // /dev/zero would be one endless line.
    struct stat file_status;
    if (::fstat(::fileno(in.get()), &file_status) != 0 || !S_ISREG(file_status.st_mode)) {
        reason = "not a regular file";
        return load_outcome::not_read;
    }
    // Read into a copy first, so that a read error leaves the list alone.
    auto loaded = std::make_unique<driver_list_state>();
    int count = 0;
    while (count < max_drivers &&
           read_driver_record(in.get(), loaded->list[count]) == record_complete)
        ++count;
    bool read_ok = std::ferror(in.get()) == 0;
    if (read_ok && count == max_drivers)
        read_ok = read_rest(in.get(), loaded->beyond_list);
    if (!read_ok) {
        reason = std::strerror(errno);
        return load_outcome::not_read;
    }
    driver_list_state& state = driver_list();
    std::memcpy(state.list, loaded->list, sizeof(driver) * static_cast<std::size_t>(count));
    state.data_items = static_cast<std::int16_t>(count - 1);
    state.beyond_list = std::move(loaded->beyond_list);
    return load_outcome::loaded;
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
