// What the fuzz targets of the imports check of every driver an import
// takes: its record is three lines, each ended by CR LF, that read back as
// one driver and are written again to the same bytes; and the CSV the
// export makes of it, in either units, imports back to that record.
#pragma once

#include "designs/driver_columns.hpp"
#include "designs/driver_import.hpp"
#include "designs/failures.hpp"
#include "engine/data_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tuneloft::fuzzing {

inline void require(bool condition) {
    if (!condition)
        std::abort();
}

// Three lines, a CR LF at the end of each and nowhere else.
inline bool three_crlf_lines(const std::string& text) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 == text.size() || text[i + 1] != '\n')
                return false;
            ++lines;
            ++i;
        } else if (text[i] == '\n') {
            return false;
        }
    }
    return lines == 3 && text.ends_with("\r\n");
}

inline std::string stored_again(const std::string& text) {
    driver_records again = read_driver_records(text, SIZE_MAX);
    require(again.drivers.size() == 1 && again.end == text.size());
    return driver_record_text(again.drivers.front());
}

inline void check_taken(const driver& d) {
    std::string text = driver_record_text(d);
    require(three_crlf_lines(text));
    std::string stored = stored_again(text);
    require(stored == text);
    driver kept = read_driver_records(stored, 1).drivers.front();
    for (csv_units units : {csv_units::record, csv_units::metric}) {
        import_result back =
            drivers_of_rows(csv_import_rows(csv_heading(units) + csv_row(kept, units)).rows);
        require(back.drivers.size() == 1 && back.skipped.empty());
        require(driver_record_text(back.drivers.front()) == stored);
    }
}

// Runs an import on the bytes and checks every driver it takes; an input
// it refuses is fine.
template <typename Read> void check_import(const std::uint8_t* data, std::size_t size, Read read) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    import_result result;
    try {
        read(bytes, [&](const import_row& row) { add_row(row, result); });
    } catch (const refused_input&) {
        return;
    } catch (const command_failure&) {
        return;
    }
    require(result.drivers.size() + result.skipped.size() == result.rows);
    std::for_each(result.drivers.begin(), result.drivers.end(), check_taken);
}

} // namespace tuneloft::fuzzing
