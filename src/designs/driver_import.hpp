// Drivers in and out of a data file's records: the rows of a CSV file or of
// an XML driver database (`<speaker .../>` elements) checked and turned into
// records as driver entry would store them, and the listings `drivers` and
// `export` write (an aligned table, JSON, CSV that imports back).
#pragma once

#include "engine/records.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

// One value of a row: the input's name for it (a column or an attribute)
// and its text as written, empty when not given.
struct import_value {
    std::string name;
    std::string text;
};

// One driver as its input gives it. Texts are UTF-8; `*_per_record_unit`
// is how many of the input's units make one of the record's (28.32 for a
// Vas in liters).
struct import_row {
    std::string where; // "line 7", "line 12 (speaker 3)"
    import_value brand, model, notes;
    import_value fs, qes, qms, qts, vas, re, xmax, size, rms;
    double vas_per_record_unit = 1;
    double xmax_per_record_unit = 1;
    double size_per_record_unit = 1;
};

struct import_rows {
    std::vector<import_row> rows;
    std::vector<std::string> notes; // what of the input is not read, said once
};

// The rows of a CSV file whose first row names its columns. refused_input
// for a header that lacks a required column or names one twice.
import_rows csv_import_rows(std::string_view bytes);
// The `<speaker>` elements of an XML driver database. refused_input for
// text that is no XML or holds no such element.
import_rows qspeakers_import_rows(std::string_view bytes);

// The records of the rows that give a driver, and why each other row does
// not. A required value missing, no number or not above zero, a value the
// record cannot store, or a Q that cannot be derived skips the row; an "@"
// in a text becomes a space and a text longer than its field is cut. Xmax
// and the power rating may be left out: they are stored as 0, not known,
// as the data file holds such a value.
struct import_result {
    std::vector<driver> drivers;
    std::vector<std::string> skipped; // "line 7 skipped: fs is missing"
    std::vector<std::string> notes;   // what was changed in a row that was kept
    int texts_cut = 0;
    int separators_replaced = 0;
};
import_result drivers_of_rows(const std::vector<import_row>& rows);

// "N drivers added to F; M rows skipped; K texts cut; J "@" replaced"
std::string import_summary(const import_result& result, const std::string& filename);

// The drivers numbered from 1, one a line under a heading, columns aligned.
std::string drivers_table(const std::vector<driver>& drivers);
// One object a driver, with the keys number, brand, model, notes, fs_hz,
// qes, qms, qts, vas_ft3, vas_l, re_ohm, xmax_in, xmax_mm, size_in, size_cm
// and rms_w.
nlohmann::ordered_json drivers_json(const std::vector<driver>& drivers);
// CSV with the import's column names and the record's units.
std::string drivers_csv(const std::vector<driver>& drivers);

} // namespace tuneloft
