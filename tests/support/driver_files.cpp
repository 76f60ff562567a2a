/*
 * Gives driver-database tests a scratch working directory, known drivers with their record texts,
 * and a check on the files that result. Record text comes either from the engine's writer,
 * driver_record_text, or from literals spelled out here, which do not depend on that writer. The
 * check reads bytes into drivers, writes them again and compares. A working_directory changes the
 * whole process's current directory, so objects whose lifetimes overlap must end in reverse order
 * of creation.
 */
#include "support/driver_files.hpp"

#include "engine/data_file.hpp"
#include "support/child_checks.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tuneloft::testing {

namespace fs = std::filesystem;

namespace {

// Cuts the text to size - 1 bytes so the terminator always fits; bytes after it keep their old
// value.
template <std::size_t size> void set_text(char (&field)[size], const std::string& text) {
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

working_directory::working_directory(const fs::path& parent) {
    fs::path in = parent.empty() ? place_an_ordinary_user_reaches() : parent;
    std::string pattern = (in / "tuneloft-drivers-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no temporary directory");
    path_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(path_);
}

// Leaves the directory before removing it, and passes an error_code to the filesystem calls so
// that a failed step does not stop the later ones. Symlinks are skipped because changing
// permissions would follow them to their targets.
working_directory::~working_directory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    // Directories a test made read-only must be writable again to go.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

driver worked_example_driver() {
    driver d{};
    std::strcpy(d.brand, "Nordwave");
    std::strcpy(d.model, "NW-10");
    std::strcpy(d.name, "paper cone woofer");
    d.qes = 0.35;
    d.qms = 4.2;
    d.qts = 0.35 * 4.2 / (0.35 + 4.2);
    d.vas = 2.5;
    d.fs = 25;
    d.xmax = 0.25;
    d.re = 6.2;
    d.size = 8;
    d.rms = 100;
    return d;
}

// For n = 7: "Brand007", "M7", Qes 0.307, Fs 23.5, Rms 57. Qts is set on its own, not computed
// from Qes and Qms.
driver numbered_driver(int n, const std::string& brand) {
    driver d{};
    char number[16];
    std::snprintf(number, sizeof number, "%03d", n);
    set_text(d.brand, brand.empty() ? std::string("Brand").append(number) : brand);
    set_text(d.model, std::string("M").append(std::to_string(n)));
    set_text(d.name, std::string("notes of driver ").append(std::to_string(n)));
    d.qes = 0.3 + n * 0.001;
    d.qms = 3 + n * 0.01;
    d.qts = 0.25 + n * 0.001;
    d.vas = 1 + n * 0.1;
    d.fs = 20 + n * 0.5;
    d.xmax = 0.2 + n * 0.001;
    d.re = 3 + n * 0.01;
    d.size = 6 + n * 0.01;
    d.rms = static_cast<std::int16_t>(50 + n);
    return d;
}

std::string numbered_record(int n) {
    return driver_record_text(numbered_driver(n));
}

std::string numbered_drivers_text(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += numbered_record(i);
    return text;
}

std::string named_record(const std::string& brand, const std::string& model,
                         const std::string& name) {
    return brand + "@" + model + "@" + name + "@\r\n1.000 2.000 3.000 4.000 5.000\r\n" +
           "6.000 7.000 8.000 9\r\n";
}

// Stops at the first record that is not complete, dropping the rest without an error.
std::vector<driver> read_all_records(const std::string& bytes) {
    std::vector<driver> records;
    std::string copy = bytes;
    std::FILE* in = ::fmemopen(copy.data(), copy.size(), "r");
    if (copy.empty())
        in = std::tmpfile();
    driver d;
    while (read_driver_record(in, d) == record_complete)
        records.push_back(d);
    std::fclose(in);
    return records;
}

std::string entry_keys(const std::string& brand) {
    return brand + "<Enter>Z1<Enter>new one<Enter>8<Enter>0.35<Enter>4.2<Enter>2.5<Enter>"
                   "25<Enter>100<Enter>6.2<Enter>0.25<Enter>";
}

// Qts is not typed: 0.35 * 4.2 / 4.55 gives the 0.323 here.
std::string entered_record(const std::string& brand) {
    return brand + "@Z1@new one@\r\n0.350 4.200 0.323 2.500 25.000\r\n0.250 6.200 8.000 100\r\n";
}

std::string driver_file_problem(const std::string& bytes) {
    std::string rewritten;
    for (const driver& d : read_all_records(bytes))
        rewritten += driver_record_text(d);
    // Also catches a broken tail, since bytes the reader dropped are missing from the rewritten
    // text.
    if (rewritten != bytes)
        return "the file is not whole records written as the system writes them";
    return {};
}

} // namespace tuneloft::testing
