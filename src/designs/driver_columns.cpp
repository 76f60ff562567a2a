/*
 * Writes driver records as an aligned table, as JSON and as CSV, by walking one constant table of
 * columns in its order. Each column names a field, a unit factor, decimals and one bit for each
 * output it goes to; a writer picks its columns by that bit and reads record values through
 * column_value. The whole-list functions are built from the per-driver ones, which a caller may
 * also use to write a long list piece by piece. The aligned table needs two passes, every width
 * settled before the heading or a row is made. Values beside the record take a separate path,
 * extras_value, into the CSV columns added at the end of a line.
 */
#include "designs/driver_columns.hpp"

#include "designs/driver_source.hpp"
#include "engine/extended_response.hpp"
#include "engine/formatted_text.hpp"
#include "engine/units.hpp"

#include <algorithm>
#include <cmath>

namespace tuneloft {

namespace {

using json = nlohmann::ordered_json;

// Leaves out beside_record: those columns are added by the CSV functions that take `beside`, and
// their values come from extras_value, not from the record.
constexpr unsigned everywhere = in_table | in_json | in_csv | in_metric_csv;

// The record's units are those of the CSV without a unit in its names; the
// metric CSV gives volumes in litres and lengths in millimetres.
constexpr driver_column driver_column_table[] = {
    {"brand", "brand", "brand", driver_field::brand, quantity_kind::text, 1, 0, everywhere},
    {"model", "model", "model", driver_field::model, quantity_kind::text, 1, 0, everywhere},
    {"fs", "fs_hz", "fs Hz", driver_field::fs, quantity_kind::frequency, 1, 3, everywhere},
    {"qts", "qts", "Qts", driver_field::qts, quantity_kind::plain, 1, 3, everywhere},
    {"qes", "qes", "Qes", driver_field::qes, quantity_kind::plain, 1, 3, everywhere},
    {"qms", "qms", "Qms", driver_field::qms, quantity_kind::plain, 1, 3, everywhere},
    {"vas", "vas_ft3", "Vas ft3", driver_field::vas, quantity_kind::volume, 1, 3,
     in_table | in_json | in_csv},
    {"vas_l", "vas_l", "Vas l", driver_field::vas, quantity_kind::volume, liters_per_cubic_foot, 2,
     in_table | in_json | in_metric_csv},
    {"re", "re_ohm", "Re ohm", driver_field::re, quantity_kind::resistance, 1, 3, everywhere},
    {"xmax", "xmax_in", "Xmax in", driver_field::xmax, quantity_kind::length, 1, 3,
     in_table | in_json | in_csv},
    {"xmax_mm", "xmax_mm", "Xmax mm", driver_field::xmax, quantity_kind::length, mm_per_inch, 2,
     in_table | in_json | in_metric_csv},
    {"size", "size_in", "size in", driver_field::size, quantity_kind::length, 1, 3,
     in_table | in_json | in_csv},
    {"size_cm", "size_cm", "size cm", driver_field::size, quantity_kind::length, cm_per_inch, 2,
     in_table | in_json},
    {"size_mm", "", "", driver_field::size, quantity_kind::length, mm_per_inch, 1, in_metric_csv},
    // The piston's area, in square inches (the record's unit of areas) or
    // with its unit; the record keeps the diameter of a circle of that area.
    {"sd", "", "", driver_field::size, quantity_kind::area, 1, 1, 0},
    {"rms", "rms_w", "RMS W", driver_field::rms, quantity_kind::power, 1, 0, everywhere},
    {"power", "", "", driver_field::rms, quantity_kind::power, 1, 0, 0},
    // Beside the record: in T m, grams, square centimetres, mH, ohm s^n
    // and none, bare or with their units.
    {"bl", "", "", driver_field::bl, quantity_kind::force_factor, 1, 3, beside_record},
    {"mms", "", "", driver_field::mms, quantity_kind::mass, 1, 3, beside_record},
    {"sd_cm2", "", "", driver_field::piston, quantity_kind::area, cm_per_inch* cm_per_inch, 1,
     beside_record},
    {"le", "", "", driver_field::le, quantity_kind::inductance, 1, 3, beside_record},
    {"vc_k", "", "", driver_field::vc_k, quantity_kind::plain, 1, 6, beside_record},
    {"vc_n", "", "", driver_field::vc_n, quantity_kind::plain, 1, 3, beside_record},
    {"notes", "notes", "notes", driver_field::notes, quantity_kind::text, 1, 0, everywhere},
};

// The number has no entry in the column table, so its heading stands apart and its width is
// widths[0], one place ahead of the table's columns.
constexpr const char* number_heading = "#";

// A column whose outputs are 0, such as `sd` or `power`, passes for no output, so the writers skip
// it while driver_column_named still finds it.
bool has(const driver_column& c, column_output where) {
    return (c.outputs & where) != 0;
}

// A text field as it is shown (a control byte in caret notation), or as
// JSON keeps it (every byte, escaped by the JSON writer).
std::string text_of(const driver& d, driver_field field, bool for_json = false) {
    // Both functions take the same arguments, so the choice is made once. The length passed is
    // sizeof the member, which is right only while the record holds these texts as arrays in
    // place; a pointer would pass its own size.
    auto text = for_json ? driver_json_text : driver_text;
    switch (field) {
    case driver_field::brand:
        return text(d.brand, sizeof d.brand);
    case driver_field::model:
        return text(d.model, sizeof d.model);
    // The record keeps the notes in its `name` member.
    case driver_field::notes:
        return text(d.name, sizeof d.name);
    default:
        return {};
    }
}

// The column's value in its own unit; nothing for a text.
std::optional<double> column_value(const driver& d, const driver_column& c) {
    // A field beside the record gives nothing here, since record_value does not know it. Otherwise
    // the factor turns the record's unit into the column's: an xmax of 0.25 in, at 25.4 mm to the
    // inch, comes out as 6.35.
    std::optional<double> value = record_value(d, c.field);
    if (!value)
        return std::nullopt;
    return *value * c.per_record_unit;
}

// A converted value with three decimals of its unit, as JSON gives it.
double rounded(double value) {
    // For example 6.3512 becomes 6351.2, then 6351, then 6.351. driver_json uses it for converted
    // columns alone; a value in the record's unit goes out as it is.
    return std::round(value * 1000) / 1000;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" is one
// wide. The width is thus in code points: a combining or double-width character also counts as
// one.
std::size_t shown_width(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string table_cell(const driver& d, const driver_column& c) {
    if (c.kind == quantity_kind::text)
        return text_of(d, c.field);
    // A value not known is shown as a dash, still set to the right, because the alignment goes by
    // the column's kind and not by the cell.
    std::optional<double> value = column_value(d, c);
    if (!value)
        return "-";
    std::string cell;
    append_fixed(cell, *value, c.decimals);
    return cell;
}

// Calls `each(cell, numeric)` for the number and every column of the table.
template <typename Each> void each_table_cell(const driver& d, std::size_t number, Each each) {
    // The order here, the number and then the in_table columns, must match the order in which
    // new_driver_table fills the widths: widen_for and table_row find a cell's width by counting
    // the calls.
    each(std::to_string(number), true);
    for (const driver_column& c : driver_column_table)
        if (has(c, in_table))
            each(table_cell(d, c), c.kind != quantity_kind::text);
}

// Adds a cell in its column: numbers to the right, texts to the left.
void append_aligned(std::string& line, std::size_t width, const std::string& cell, bool numeric) {
    // The min keeps the unsigned subtraction from wrapping round: a cell of 7 in a width of 5
    // gives 5 - 5, no padding, and sticks out of its column.
    std::size_t padding = width - std::min(width, shown_width(cell));
    if (!line.empty())
        line += "  ";
    if (numeric)
        line.append(padding, ' ');
    line += cell;
    if (!numeric)
        line.append(padding, ' ');
}

// The last column is a text padded on its right, which would leave blanks at the end of most
// lines. Spaces that end the text itself go too.
std::string ended_line(std::string line) {
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

// Every CSV text is quoted, so a comma within it stays in its field, and a quote within it is
// doubled: 5" cone is written as "5"" cone".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// A converted value with all the decimals its conversion gives (a Vas of
// three decimals in litres needs five), so that it imports back to the same
// record; no trailing zeros.
std::string exact_decimals(double value) {
    std::string text;
    // The six decimals make sure there is a point for the loop to stop at: 56.600000 becomes 56.6,
    // and 100.000000 becomes "100." and then 100. Without a point the loop would eat the zeros of
    // 100 itself.
    append_fixed(text, value, 6);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

std::string csv_cell(const driver& d, const driver_column& c) {
    if (c.kind == quantity_kind::text)
        return quoted(text_of(d, c.field));
    // An unknown value leaves its cell empty, and csv_row still writes the comma, so that later
    // cells stay under their headings.
    std::optional<double> value = column_value(d, c);
    if (!value)
        return "";
    // The power is written in the record's own number type, ahead of the general case, which would
    // give it three decimals. driver_json makes the same exception.
    if (c.field == driver_field::rms)
        return std::to_string(d.rms);
    if (c.per_record_unit != 1)
        return exact_decimals(*value);
    std::string cell;
    append_fixed(cell, *value, 3);
    return cell;
}

column_output csv_output(csv_units units) {
    return units == csv_units::metric ? in_metric_csv : in_csv;
}

// A driver's object as the list's text holds it, with what goes before it.
std::string listed_json(const json& object, std::size_t number) {
    // In the loop below, `at + 3` steps over the break and the two spaces just put after it; a
    // search from `at` would find the same break for ever.
    std::string item = object.dump(2);
    // The object one level in, as the array indents it; a line break within
    // a text is written as "\n", never as itself.
    for (std::size_t at = item.find('\n'); at != std::string::npos; at = item.find('\n', at + 3))
        item.replace(at, 1, "\n  ");
    // The separator goes before an item, so an item can be written without knowing whether another
    // follows. The parts must therefore be joined in order from number 1.
    return (number == 1 ? "[\n  " : ",\n  ") + item;
}

} // namespace

std::span<const driver_column> driver_columns() {
    return driver_column_table;
}

// Compares exactly, so the caller lowers the case first. The pointer is into the constant table
// and stays valid for the whole run.
const driver_column* driver_column_named(std::string_view name) {
    for (const driver_column& c : driver_column_table)
        if (c.name == name)
            return &c;
    return nullptr;
}

// The first column of the field wins, so the one in the record's unit has to stand before its
// conversions and aliases in the table: `vas` before `vas_l`, `rms` before `power`.
std::string_view field_name(driver_field field) {
    for (const driver_column& c : driver_column_table)
        if (c.field == field)
            return c.name;
    return {};
}

// The JSON keys carry units that the CSV names leave out (`fs_hz` against `fs`), hence the choice
// by output.
std::string column_names(column_output where) {
    std::string out;
    for (const driver_column& c : driver_column_table)
        if (has(c, where))
            out.append(out.empty() ? "" : ", ").append(where == in_json ? c.json_key : c.name);
    return out;
}

// A numeric field of the record counts as known whatever its value, zero included, unlike
// extras_value, where zero means not given.
std::optional<double> record_value(const driver& d, driver_field field) {
    switch (field) {
    case driver_field::fs:
        return d.fs;
    case driver_field::qts:
        return d.qts;
    case driver_field::qes:
        return d.qes;
    case driver_field::qms:
        return d.qms;
    case driver_field::vas:
        return d.vas;
    case driver_field::re:
        return d.re;
    case driver_field::xmax:
        return d.xmax;
    case driver_field::size:
        return d.size;
    case driver_field::rms:
        return d.rms;
    case driver_field::brand:
    case driver_field::model:
    case driver_field::notes:
    // Not the record's: extras_value.
    case driver_field::bl:
    case driver_field::mms:
    case driver_field::piston:
    case driver_field::le:
    case driver_field::vc_k:
    case driver_field::vc_n:
        break;
    }
    return std::nullopt;
}

driver_table new_driver_table() {
    driver_table table;
    // Each width starts at its heading's, so a column is never narrower than that. These sizes are
    // in bytes, which equals the shown width only while the headings are ASCII.
    table.widths.push_back(std::string_view(number_heading).size());
    for (const driver_column& c : driver_column_table)
        if (has(c, in_table))
            table.widths.push_back(c.heading.size());
    return table;
}

// Widths only grow, so the drivers may come in any order, and a driver seen twice does no harm.
void widen_for(driver_table& table, const driver& d, std::size_t number) {
    std::size_t i = 0;
    each_table_cell(d, number, [&](const std::string& cell, bool) {
        table.widths[i] = std::max(table.widths[i], shown_width(cell));
        ++i;
    });
}

std::string table_heading(const driver_table& table) {
    std::string line;
    append_aligned(line, table.widths[0], number_heading, true);
    // Starts at 1 because widths[0] belongs to the number, written just before.
    std::size_t i = 1;
    for (const driver_column& c : driver_column_table)
        if (has(c, in_table))
            append_aligned(line, table.widths[i++], std::string(c.heading),
                           c.kind != quantity_kind::text);
    return ended_line(std::move(line));
}

// The table must have been widened for this driver first; otherwise a long cell pushes the rest of
// its row out of line.
std::string table_row(const driver_table& table, const driver& d, std::size_t number) {
    std::string line;
    std::size_t i = 0;
    each_table_cell(d, number, [&](const std::string& cell, bool numeric) {
        append_aligned(line, table.widths[i++], cell, numeric);
    });
    return ended_line(std::move(line));
}

std::string drivers_table(const std::vector<driver>& drivers) {
    driver_table table = new_driver_table();
    for (std::size_t i = 0; i < drivers.size(); ++i)
        widen_for(table, drivers[i], i + 1);
    std::string out = table_heading(table);
    for (std::size_t i = 0; i < drivers.size(); ++i)
        out += table_row(table, drivers[i], i + 1);
    return out;
}

// ordered_json keeps the order of insertion, so the keys follow the column table. An unknown value
// is written as null, not left out, so that every object has the same keys.
nlohmann::ordered_json driver_json(const driver& d, std::size_t number) {
    json j = json::object();
    j["number"] = number;
    for (const driver_column& c : driver_column_table) {
        if (!has(c, in_json))
            continue;
        std::string key(c.json_key);
        if (c.kind == quantity_kind::text)
            j[key] = text_of(d, c.field, true);
        else if (c.field == driver_field::rms)
            j[key] = d.rms;
        else if (std::optional<double> value = column_value(d, c))
            j[key] = c.per_record_unit == 1 ? *value : rounded(*value);
        else
            j[key] = nullptr;
    }
    return j;
}

nlohmann::ordered_json drivers_json(const std::vector<driver>& drivers) {
    json list = json::array();
    for (std::size_t i = 0; i < drivers.size(); ++i)
        list.push_back(driver_json(drivers[i], i + 1));
    return list;
}

std::string json_list_part(const driver& d, std::size_t number) {
    return listed_json(driver_json(d, number), number);
}

// The extras join the object before it becomes text, so they are indented along with the record's
// keys.
std::string json_list_part(const library_driver& d, std::size_t number) {
    return listed_json(library_driver_json(driver_json(d.s, number), d.extras), number);
}

// Filters and orders the columns as csv_row does; the two must change together or cells fall under
// the wrong names.
std::string csv_heading(csv_units units) {
    std::string out;
    for (const driver_column& c : driver_column_table)
        if (has(c, csv_output(units)))
            out.append(out.empty() ? "" : ",").append(c.name);
    return out + "\n";
}

std::optional<double> extras_value(const driver_extras& x, driver_field field) {
    // Zero, a negative number and NaN all count as not given.
    auto given = [](double v) { return v > 0 ? std::optional(v) : std::nullopt; };
    // The voice coil's three columns are given together or not at all, since each is taken from
    // the same model.
    bool coil = has_voice_coil(x);
    switch (field) {
    case driver_field::bl:
        return given(x.bl_tm);
    case driver_field::mms:
        return given(x.mms_kg * 1000);
    case driver_field::piston:
        // In square inches, because the column's own factor then makes square centimetres of it:
        // 0.0133 m2 is 20.6 square inches here and 133 in the `sd_cm2` column.
        return given(x.sd_m2 / (metres_per_inch * metres_per_inch));
    case driver_field::le:
        return coil ? std::optional(equivalent_inductance(x.voice_coil) * 1000) : std::nullopt;
    case driver_field::vc_k:
        return coil ? std::optional(x.voice_coil.k) : std::nullopt;
    case driver_field::vc_n:
        return coil ? std::optional(x.voice_coil.n) : std::nullopt;
    default:
        break;
    }
    return std::nullopt;
}

std::string csv_heading(csv_units units, bool beside) {
    std::string out = csv_heading(units);
    if (!beside)
        return out;
    // Takes off the line's end so that further names can follow on the same line.
    out.pop_back();
    for (const driver_column& c : driver_column_table)
        if (has(c, beside_record))
            out.append(",").append(c.name);
    return out + "\n";
}

// The record's part is made by the other csv_row and its line end removed. Each further column
// writes its comma even when the driver has no value for it, so every row has as many cells as the
// heading with `beside` set.
std::string csv_row(const library_driver& d, csv_units units, bool beside) {
    std::string out = csv_row(d.s, units);
    if (!beside)
        return out;
    out.pop_back();
    for (const driver_column& c : driver_column_table) {
        if (!has(c, beside_record))
            continue;
        out += ',';
        if (std::optional<double> v = extras_value(d.extras, c.field))
            out += formatted("%.10g", *v * c.per_record_unit);
    }
    return out + "\n";
}

std::string csv_row(const driver& d, csv_units units) {
    std::string out;
    bool first = true;
    for (const driver_column& c : driver_column_table) {
        if (!has(c, csv_output(units)))
            continue;
        out.append(first ? "" : ",").append(csv_cell(d, c));
        first = false;
    }
    return out + "\n";
}

// Writes the record's columns alone; a list with values beside its records needs the heading and
// row functions that take `beside`.
std::string drivers_csv(const std::vector<driver>& drivers, csv_units units) {
    std::string out = csv_heading(units);
    for (const driver& d : drivers)
        out += csv_row(d, units);
    return out;
}

} // namespace tuneloft
