// The fields of a driver as the listings write them and the CSV import reads
// them: one table of columns, each a field of the record in one unit, which
// the aligned table, the JSON and the CSV writers walk and whose names the
// import takes, so that a header written is always one read back. A column
// may stand for a value the record does not hold: its writers then show it
// as not known.
#pragma once

#include "designs/driver_library.hpp"
#include "engine/records.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

// The driver's quantities, in the order the listings show them.
// After the record's own, what a driver may carry beside its record
// (driver_extras.hpp): Bl, Mms, the piston's area, the voice coil's
// inductance at 1 kHz or Leach's K, and its exponent.
enum class driver_field {
    brand,
    model,
    fs,
    qts,
    qes,
    qms,
    vas,
    re,
    xmax,
    size,
    rms,
    bl,
    mms,
    piston,
    le,
    vc_k,
    vc_n,
    notes
};
inline constexpr std::size_t driver_field_count = 18;
static_assert(static_cast<std::size_t>(driver_field::notes) + 1 == driver_field_count,
              "notes stays the last field, and the count follows the fields");

// What a column's values are, and so the units a value given with one may
// carry ("62 l", "11 mm"). `plain` has none (the Q values).
enum class quantity_kind {
    text,
    plain,
    frequency,
    volume,
    resistance,
    length,
    area,
    power,
    mass,
    inductance,
    force_factor
};

// Where a column is written; a column written nowhere is one the import
// alone reads ("power" for rms, "sd" for the size).
enum column_output : unsigned {
    in_table = 1,
    in_json = 2,
    in_csv = 4,        // the CSV of the record's units
    in_metric_csv = 8, // the CSV of litres and millimetres
    // Both CSVs, for a file whose drivers carry values beside their records
    // (a driver library's): after the record's columns.
    beside_record = 16,
};

struct driver_column {
    std::string_view name;     // its name in a CSV header, written and read back
    std::string_view json_key; // empty where it is not in the JSON
    std::string_view heading;  // in the table
    driver_field field;
    quantity_kind kind;     // of the column's values: an area for the piston's diameter
    double per_record_unit; // how many of the column's units make one of the record's
    int decimals;           // in the table
    unsigned outputs;
};

std::span<const driver_column> driver_columns();
// The column a CSV header's name stands for (in lower case), or nullptr.
const driver_column* driver_column_named(std::string_view name);
// The name the record's own unit goes by ("vas"), which messages use for a
// value that was not given.
std::string_view field_name(driver_field field);

// The names of the columns written to `where`, or for in_json their keys:
// "brand, model, fs, ..." for a command's help.
std::string column_names(column_output where);

// A numeric field in the record's unit; nothing for a text.
std::optional<double> record_value(const driver& d, driver_field field);
// A value beside the record in its column's own unit before conversion (T m,
// g, square inches, mH, ohm s^n, and n); nothing where it is not given.
std::optional<double> extras_value(const driver_extras& x, driver_field field);

// The aligned table, made in two passes over the drivers: every driver
// widens the columns, then each is written as a row under the heading.
struct driver_table {
    std::vector<std::size_t> widths; // the number first, then the table's columns
};
driver_table new_driver_table();
void widen_for(driver_table& table, const driver& d, std::size_t number);
std::string table_heading(const driver_table& table);
std::string table_row(const driver_table& table, const driver& d, std::size_t number);
// The drivers numbered from 1, one a line under a heading, columns aligned.
std::string drivers_table(const std::vector<driver>& drivers);

// One object a driver, its number first, then the JSON columns' keys.
nlohmann::ordered_json driver_json(const driver& d, std::size_t number);
nlohmann::ordered_json drivers_json(const std::vector<driver>& drivers);
// drivers_json(...).dump(2) a driver at a time: driver `number` (from 1) as
// the array's text holds it, with what goes before it; after the last one,
// json_list_end.
std::string json_list_part(const driver& d, std::size_t number);
// The same of a library's driver, with what it carries beside its record
// after the record's keys (driver_library.hpp), so that a library exported
// keeps all of it.
std::string json_list_part(const library_driver& d, std::size_t number);
inline constexpr const char* json_list_end = "\n]\n";

// CSV that the import reads back to the same records: in the record's units,
// or with volumes in litres and lengths in millimetres.
enum class csv_units { record, metric };
std::string csv_heading(csv_units units);
std::string csv_row(const driver& d, csv_units units);
// The same with the columns of what drivers carry beside their records
// (bl, mms, sd_cm2, le, vc_k, vc_n; empty where a driver has none), for a
// file with any such driver.
std::string csv_heading(csv_units units, bool beside);
std::string csv_row(const library_driver& d, csv_units units, bool beside);
std::string drivers_csv(const std::vector<driver>& drivers, csv_units units = csv_units::record);

} // namespace tuneloft
