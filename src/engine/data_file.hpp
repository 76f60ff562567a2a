// The driver data file: three text lines per driver, the texts separated by
// "@", the numbers with three decimals, lines ended by CR LF.
#pragma once

#include "engine/records.hpp"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

// Results of read_driver_record.
inline constexpr int record_complete = 0;
inline constexpr int no_more_records = 1;
inline constexpr int record_truncated = 2;

// Reads the next record into new_d, which starts cleared, so a number that
// does not convert reads as zero and never as a value of another driver.
// A carriage return is dropped wherever it stands, a Ctrl-Z ends the file
// (it stays unread, so every later read ends there too), and a line is read
// whole however long it is. A read error counts as the end of the file; the
// caller tells them apart with ferror.
int read_driver_record(std::FILE* in_ptr, driver& new_d);

// The driver records a file's content begins with, as the driver list takes
// them: complete records, each a text with an "@" on its first line, at most
// `limit` of them. `end` is the offset just after the last one; what follows
// it (a truncated record, a Ctrl-Z and what lies beyond, a record that is no
// driver, records beyond the limit) is not taken, and a rewrite of the file
// carries it over as it stands.
struct driver_records {
    std::vector<driver> drivers;
    std::size_t end = 0;
};
driver_records read_driver_records(std::string_view bytes, std::size_t limit);

// Splits a first line at its "@" characters into brand, model and name, each
// cut to its field; texts missing from a line with fewer than three "@" are
// left empty.
void get_strings(const char* line, driver& new_d);

// The three lines of d exactly as the file holds them.
std::string driver_record_text(const driver& d);

// Writes the three lines of d at the position of fp; false when a write
// failed.
bool write_driver_to_file(std::FILE* fp, driver d);

} // namespace tuneloft
