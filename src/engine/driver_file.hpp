// A driver data file as a whole: what loading it gives, the content of its
// rewrite from a list of drivers, the sort by manufacturer, and where an
// added driver goes. Nothing here keeps state between calls.
#pragma once

#include "engine/data_file.hpp"
#include "engine/records.hpp"
#include "storage/safe_file.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

// A data file as the driver list loads it: the driver records it begins
// with (at most the limit asked for), where those end, and a mark of its
// whole content, which a rewrite checks before it writes: the file is read
// in a streaming pass, so that memory does not grow with it.
struct content_mark {
    std::uint64_t size = 0;
    std::uint64_t fingerprint = 0;
    bool operator==(const content_mark&) const = default;
};

struct driver_file {
    file_content::outcome result = file_content::outcome::not_read;
    file_kind kind = file_kind::unknown; // what the name stands for, for not_a_file
    std::string reason;                  // for not_opened and not_read
    std::vector<driver> drivers;
    std::size_t end = 0;
    content_mark mark;
};

// Reads `filename` (never blocking on a FIFO or device) and the drivers it
// begins with, at most `limit` of them (read_driver_records).
driver_file read_driver_file(const char* filename, std::size_t limit);

// The mark of a content held whole, as read_driver_file makes it.
content_mark mark_of(std::string_view bytes);

// The rewrite of a loaded file from `count` drivers in their order but the
// one at `left_out` (-1 for none), then what followed the loaded records
// as it stands: nothing when the file's content `current` is no longer the
// one loaded (another program changed it meanwhile).
std::optional<file_change> rewrite_of_loaded(std::string_view current, const content_mark& loaded,
                                             std::size_t end, const driver* drivers, int count,
                                             int left_out);

// The drivers an open data file begins with, read in one pass from its
// start and each handed to `take` (false stops the pass): those that
// read_driver_file takes, a part of the file at a time, so that memory does
// not grow with the file. read_failed with the reader's reason() when a part
// could not be read.
streamed_records each_driver_of(file_reader& reader,
                                const std::function<bool(const driver&)>& take);

// The new content of a loaded file: `count` drivers in their order but the
// one at `left_out` (-1 for none), then what followed the loaded records in
// `bytes` from `end` on, as it stood.
std::string rewritten_content(const driver* drivers, int count, int left_out,
                              std::string_view bytes, std::size_t end);

// Sorts by brand alone, a bubble sort that remembers its last exchange:
// byte by byte as unsigned codes, a brand that begins another first, and
// drivers of one brand in their file order (only a strictly greater brand
// moves).
void sort_by_brand(driver* drivers, int count);
// Exchanges two records whole.
void swap(driver& d1, driver& d2);

// How a new driver's record goes into a file whose content is `current`:
// after its last complete record, so that it reads back. That is the end of
// the file, on a line of its own, unless something follows the records (a
// truncated record, a Ctrl-Z and what lies after it): then it goes before
// that, and the file is rewritten with what followed carried over.
file_change addition_to(std::string_view current, const std::string& record);

// The whole new content of a file whose content is `current` with `records`
// (`count` drivers) added where addition_to puts them, and how many drivers
// the file then begins with: an import writes it as one rewrite.
struct content_with_drivers {
    std::string bytes;
    std::size_t drivers = 0;
};
content_with_drivers content_with_addition(std::string_view current, const std::string& records,
                                           std::size_t count);

} // namespace tuneloft
