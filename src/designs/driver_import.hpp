// Drivers into a data file's records: the rows of a CSV file or of an XML
// driver database (`<speaker .../>` elements) read in one pass, checked and
// turned into records as driver entry would store them. The CSV's column
// names are those of driver_columns.hpp, which the exports write.
#pragma once

#include "designs/driver_columns.hpp"
#include "engine/records.hpp"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

// One value of a row: the input's name for it (a column or an attribute)
// and its text as written, empty when not given.
struct import_value {
    std::string_view name;                     // names that live as long as the program
    std::string text;                          // UTF-8
    quantity_kind kind = quantity_kind::plain; // of the value as written
    double per_record_unit = 1;                // a bare number's unit in the record's
};

// One driver as its input gives it, a value for each field.
struct import_row {
    std::string where; // "line 7", "line 12 (speaker 3)"
    std::array<import_value, driver_field_count> values;
    import_value& operator[](driver_field f) { return values[static_cast<std::size_t>(f)]; }
    const import_value& operator[](driver_field f) const {
        return values[static_cast<std::size_t>(f)];
    }
};

// Takes each row as it is read.
using row_sink = std::function<void(const import_row&)>;

// Reads the rows of a CSV file whose first row names its columns, each
// handed to `take`, and returns what of the input is not read, said once.
// refused_input for a header that lacks a required column or names one
// twice, and for a file the parser cannot split into the header's columns
// (a quoted field that does not end, a row with more or fewer fields than
// the header): the lines are named, and a caller adds nothing.
std::vector<std::string> read_csv_rows(std::string_view bytes, const row_sink& take);
// The `<speaker>` elements under the root of an XML driver database.
// refused_input for text that is no well-formed XML (with its line: an
// entity that is not defined or not expanded, a second root element, an
// attribute given twice) or that holds no such element.
std::vector<std::string> read_qspeakers_rows(std::string_view bytes, const row_sink& take);

// The columns the CSV import reads, one field after another: "brand; model;
// fs; qts; qes; qms; vas or vas_l; ...", for a command's help.
std::string csv_import_columns();

struct import_rows {
    std::vector<import_row> rows;
    std::vector<std::string> notes;
};
import_rows csv_import_rows(std::string_view bytes);
import_rows qspeakers_import_rows(std::string_view bytes);

// The records of the rows that give a driver, and why each other row does
// not. A required value missing, no number or not above zero, a value the
// record cannot store (or that it would store as one an import refuses), or
// a Q that cannot be derived skips the row; an "@" in a text becomes a space
// and a text longer than its field is cut. Xmax and the power rating may be
// left out: they are stored as 0, not known, as the data file holds such a
// value. A value may carry its unit ("62 l", "11 mm", "330 cm2"); a bare
// number is in its column's unit.
struct import_result {
    std::size_t rows = 0;
    std::vector<driver> drivers;
    // What each driver carries beside its record (the CSV's bl, mms, sd_cm2,
    // le, vc_k and vc_n), in the same order; how many carry any.
    std::vector<driver_extras> extras;
    std::size_t with_extras = 0;
    std::vector<std::string> skipped; // "line 7 skipped: fs is missing"
    std::vector<std::string> notes;   // what was changed in a row that was kept
    int texts_cut = 0;
    int separators_replaced = 0;
};
void add_row(const import_row& row, import_result& result);
import_result drivers_of_rows(const std::vector<import_row>& rows);

// "N drivers added to F; M rows skipped; K texts cut; J "@" replaced"
std::string import_summary(const import_result& result, const std::string& filename);

// A data file that can take drivers, or the reason why not, before any
// input is read: refused_input for a name that is no file, command_failure
// for one the user may not write. A missing one is fine: it is made when
// there are drivers.
void check_driver_file_target(const std::string& filename);

// Adds the records after the file's last driver in one safe rewrite (a
// missing file is made whole the same way), so that a failure leaves the
// file as it was; command_failure saying so. Gives how many drivers the
// file then holds, and whether it was made.
struct drivers_added {
    std::size_t total = 0;
    bool created = false;
};
drivers_added add_drivers_to_file(const std::string& filename, const std::vector<driver>& drivers);

} // namespace tuneloft
