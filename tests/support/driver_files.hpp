// Driver data files for the tests of the driver database: a temporary
// working directory, files of known records, and the check that a file is a
// valid driver file.
#pragma once

#include "engine/records.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tuneloft::testing {

// A fresh directory, in `parent`, that is the working directory while this
// object lives; without one, in the temporary directory, or where an
// ordinary user reaches when the tests run as root and only root may pass
// on the way to it (a TMPDIR under /root), so that any test may hand its
// directory to a child running as that user.
class working_directory {
  public:
    explicit working_directory(const std::filesystem::path& parent = {});
    ~working_directory();
    working_directory(const working_directory&) = delete;
    working_directory& operator=(const working_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::string& bytes);

// The invented 10-inch driver of the file format's worked example, its Qts
// computed from Qes and Qms.
driver worked_example_driver();
// A driver with every field given a value of its own, derived from `n`.
driver numbered_driver(int n, const std::string& brand = "");
// The record text of driver n, and the file text of drivers 1 to n.
std::string numbered_record(int n);
std::string numbered_drivers_text(int n);
// The record text of a driver with only its texts given.
std::string named_record(const std::string& brand, const std::string& model = "M",
                         const std::string& name = "N");

// The keys of a whole driver entry with the given manufacturer (Qes and Qms
// given, every unit the record's own), and the record it gives.
std::string entry_keys(const std::string& brand);
std::string entered_record(const std::string& brand);

// All complete records of a file's text, as the reader gives them.
std::vector<driver> read_all_records(const std::string& bytes);

// Empty when `bytes` is a valid driver file as the system writes it: whole
// records with CR LF line ends that read back into texts and numbers which
// are written again exactly as they stand. Otherwise what is wrong.
std::string driver_file_problem(const std::string& bytes);

} // namespace tuneloft::testing
