// The driver data file: three text lines per driver, the texts separated by
// "@", the numbers with three decimals, lines ended by CR LF.
#pragma once

#include "engine/records.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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
// them: complete records, each a text with an "@" on its first line and no
// line longer than longest_record_line, at most `limit` of them. `end` is the
// offset just after the last one; what follows it (a truncated record, a
// Ctrl-Z and what lies beyond, a record that is no driver, records beyond the
// limit) is not taken, and a rewrite of the file carries it over as it
// stands.
struct driver_records {
    std::vector<driver> drivers;
    std::size_t end = 0;
};
driver_records read_driver_records(std::string_view bytes, std::size_t limit);

// How many driver records `bytes` begins with, as read_driver_records takes
// them, and where they end, without keeping them.
struct record_span {
    std::size_t count = 0;
    std::size_t end = 0;
};
record_span driver_record_span(std::string_view bytes);

// A record with a longer line is binary data, not a driver: so reading a
// file's records never holds more than three such lines, however large the
// file.
inline constexpr std::size_t longest_record_line = 1 << 20;

// The next part of a file's bytes into `part` (empty at the end); false when
// it cannot be read.
using byte_parts = std::function<bool(std::string& part)>;

// The same records as read_driver_records takes, read from parts of the
// file one after another and each handed to `take` (false stops the
// reading), so that memory does not grow with the file.
struct streamed_records {
    std::size_t count = 0;
    std::uint64_t end = 0;
    bool read_failed = false;
};
streamed_records stream_driver_records(const byte_parts& next_part,
                                       const std::function<bool(const driver&)>& take);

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
