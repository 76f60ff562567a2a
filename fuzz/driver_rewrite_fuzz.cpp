// libFuzzer target for the whole path from a data file to its rewrite: any
// bytes as a data file are loaded into the driver list, sorted or not, one
// driver deleted or none, and the file rewritten as the editor does it.
// Every driver the reader took must be in the rewritten file, exactly as
// the system writes it, in the order the list had; whatever followed the
// loaded drivers must follow them unchanged; a file without a driver is
// never rewritten; and no temporary file may be left.
#include "engine/driver_file.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

using namespace tuneloft;

void require(bool condition) {
    if (!condition)
        std::abort();
}

// A directory of its own for the run, in memory where the machine has one,
// so that flushing to disk costs nothing.
const std::string& work_directory() {
    static std::string directory = [] {
        std::string pattern =
            (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz-XXXXXX");
        require(::mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    return directory;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    require(out != nullptr);
    require(size == 0 || std::fwrite(data, 1, size, out) == size);
    require(std::fclose(out) == 0);
}

std::string read_file(const std::string& path) {
    std::string bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    require(in != nullptr);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, n);
    std::fclose(in);
    return bytes;
}

int entries_in(const std::string& directory) {
    int count = 0;
    DIR* listing = ::opendir(directory.c_str());
    require(listing != nullptr);
    while (dirent* entry = ::readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++count;
    ::closedir(listing);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte chooses the edit: sort or not, and which driver goes.
    if (size == 0)
        return 0;
    bool sort = (data[0] & 1) != 0;
    int deleted = data[0] >> 1;
    ++data;
    --size;

    const std::string path = work_directory() + "/speaker.dat";
    write_file(path, data, size);
    driver_file file = read_driver_file(path.c_str(), 200);
    require(file.result == file_content::outcome::read);
    std::string before(reinterpret_cast<const char*>(data), size);
    require(file.mark == mark_of(before) && file.end <= before.size());
    driver_records whole = read_driver_records(before, 200);
    require(whole.end == file.end && whole.drivers.size() == file.drivers.size());
    for (std::size_t i = 0; i < whole.drivers.size(); ++i)
        require(driver_record_text(whole.drivers[i]) == driver_record_text(file.drivers[i]));
    int count = static_cast<int>(file.drivers.size());
    if (count == 0) {
        // The editor refuses such a file; it stays as it is.
        require(read_file(path) == before);
        return 0;
    }
    if (sort)
        sort_by_brand(file.drivers.data(), count);
    int left_out = deleted < count ? deleted : -1;
    std::string expected;
    for (int i = 0; i < count; ++i)
        if (i != left_out)
            expected += driver_record_text(file.drivers[i]);
    std::string tail = before.substr(file.end);

    change_result written = change_file(path.c_str(), [&](std::string_view current) {
        return rewrite_of_loaded(current, file.mark, file.end, file.drivers.data(), count,
                                 left_out);
    });
    require(written.ok());
    std::string after = read_file(path);
    require(after == expected + tail);
    require(entries_in(work_directory()) == 1);

    // What the rewrite left loads again as the same drivers.
    driver_records again = read_driver_records(after, 200);
    std::string reread;
    for (const driver& d : again.drivers)
        reread += driver_record_text(d);
    require(reread.compare(0, expected.size(), expected) == 0);
    return 0;
}
