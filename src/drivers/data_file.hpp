// The driver data file: three text lines per driver, the texts separated by
// "@", the numbers with three decimals, lines ended by CR LF.
#pragma once

#include "workbench/records.hpp"

#include <cstdio>
#include <string>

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
