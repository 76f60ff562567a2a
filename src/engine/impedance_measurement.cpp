/*
 * Turns a measurement's text into points line by line and stops at the first line that breaks a
 * rule. The parser cuts out a line, trims it, skips it if blank or a comment, splits it into
 * fields and checks the values against the last point kept. Lines pass as header until the first
 * numeric row of two or more columns; that row sets the column count and whether there is phase
 * for the rest of the text. A second entry point applies the same value checks to points built in
 * code.
 */
#include "engine/impedance_measurement.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <system_error>

namespace tuneloft {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_separator(char c) {
    return is_blank(c) || c == ',' || c == ';';
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && is_blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back()))
        line.remove_suffix(1);
    return line;
}

// ZMA's `*` and the marks the other exports put before their notes.
bool is_comment(std::string_view line) {
    return !line.empty() && std::string_view("*#;%/!").find(line.front()) != std::string_view::npos;
}

// out_of_range is kept apart from text so that a line holding 1e999 still counts as a row and is
// refused for its value, not as unreadable.
enum class field_reading { number, out_of_range, text };

// from_chars accepts no leading plus, so one is dropped: "+5" reads as 5, while "+-5" stays text.
// On out_of_range the value keeps what the caller put there.
field_reading read_number(std::string_view field, double& value) {
    if (field.size() > 1 && field.front() == '+' && field[1] != '-')
        field.remove_prefix(1);
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Tested before the range, so a number with a tail, such as "20Hz" or "1e999x", is text.
    if (end != field.data() + field.size())
        return field_reading::text;
    if (error == std::errc::result_out_of_range)
        return field_reading::out_of_range;
    return error == std::errc() ? field_reading::number : field_reading::text;
}

// One line split into fields. It is a row when every field is a number;
// only the first three are kept.
struct line_reading {
    bool row = false;
    std::size_t columns = 0;
    double values[3] = {};
    bool out_of_range = false;
    bool empty_field = false; // two commas or semicolons in a row, or one at the start
    // Some fields apart by commas and others by blanks, tabs or semicolons
    // alone: "20,5;7,3" and "20,5 7,3" are decimal commas, "20, 5, 7" is not.
    bool decimal_comma = false;
};

// Alternates between a field and the run of separators after it. The line must not be empty, since
// its first character is read at once; the parser skips empty lines beforehand.
line_reading read_line(std::string_view line) {
    line_reading r;
    r.row = true;
    bool runs_with_comma = false;
    bool runs_without_comma = false;
    std::size_t i = 0;
    if (line.front() == ',' || line.front() == ';')
        r.empty_field = true;
    while (i < line.size()) {
        std::size_t start = i;
        while (i < line.size() && !is_separator(line[i]))
            ++i;
        std::string_view field = line.substr(start, i - start);
        if (!field.empty()) {
            double value = 0;
            field_reading f = read_number(field, value);
            if (f == field_reading::text)
                r.row = false;
            r.out_of_range = r.out_of_range || f == field_reading::out_of_range;
            // Columns past the third are still counted, so that a change in their number is
            // noticed.
            if (r.columns < 3)
                r.values[r.columns] = value;
            ++r.columns;
        }
        // Only commas and semicolons count as hard: "20, 5" has one between its fields, "20,,5"
        // has two and so an empty field.
        int hard = 0;
        bool comma = false;
        std::size_t run_start = i;
        for (; i < line.size() && is_separator(line[i]); ++i) {
            hard += line[i] == ',' || line[i] == ';';
            comma = comma || line[i] == ',';
        }
        if (i == run_start || i == line.size())
            continue; // the line's end: trailing separators are allowed
        r.empty_field = r.empty_field || hard > 1;
        (comma ? runs_with_comma : runs_without_comma) = true;
    }
    // "20,5 7,3" splits into 20, 5, 7 and 3 with runs of comma, blank, comma, which sets both
    // flags; in "20, 5, 7" both runs hold a comma, so only one is set.
    r.decimal_comma = runs_with_comma && runs_without_comma;
    // A line of separators alone has no field to clear the flag, so the column count must.
    r.row = r.row && r.columns > 0;
    return r;
}

// Finiteness comes first because NaN compares false with everything and would slip through the
// tests below. The previous point is null for the first one.
measurement_refusal check_point(const impedance_point& p, const impedance_point* previous) {
    if (!std::isfinite(p.frequency_hz) || !std::isfinite(p.magnitude_ohm) ||
        !std::isfinite(p.phase_deg))
        return measurement_refusal::value_not_finite;
    if (p.frequency_hz <= 0)
        return measurement_refusal::frequency_not_positive;
    if (p.magnitude_ohm <= 0)
        return measurement_refusal::magnitude_not_positive;
    // An equal frequency is refused too, so a repeated point does not pass.
    if (previous && p.frequency_hz <= previous->frequency_hz)
        return measurement_refusal::frequencies_not_rising;
    return measurement_refusal::none;
}

// The next line of `text` from `position`, without its end ("\n", "\r\n"
// or "\r").
std::string_view next_line(std::string_view text, std::size_t& position) {
    std::size_t start = position;
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
        position = text.size();
        return text.substr(start);
    }
    position = end + 1;
    // "\r\n" is taken as one end; as two it would add an empty line and put the reported line
    // numbers off.
    if (text[end] == '\r' && position < text.size() && text[position] == '\n')
        ++position;
    return text.substr(start, end - start);
}

// Builds a new reading, so the points gathered before the bad line are not handed out with the
// refusal.
measurement_reading refused(measurement_refusal refusal, std::size_t line) {
    measurement_reading r;
    r.problem = {refusal, line};
    return r;
}

} // namespace

std::complex<double> complex_impedance(const impedance_point& p) {
    return std::polar(p.magnitude_ohm, p.phase_deg * std::numbers::pi / 180);
}

std::vector<double> frequencies_of(const impedance_measurement& m) {
    std::vector<double> frequencies;
    frequencies.reserve(m.points.size());
    for (const impedance_point& p : m.points)
        frequencies.push_back(p.frequency_hz);
    return frequencies;
}

measurement_reading parse_impedance_measurement(std::string_view text) {
    if (text.size() > largest_measurement_bytes)
        return refused(measurement_refusal::too_large, 0);
    // A UTF-8 byte order mark would make the first field text, and a first line that is a row
    // would be dropped as a header.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    measurement_reading result;
    impedance_measurement& m = result.measurement;
    std::size_t columns = 0; // of the first row; 0 before it
    std::size_t position = 0;
    // The count also rises on skipped lines, so a refusal names the line as a text editor numbers
    // it.
    for (std::size_t line_number = 1; position < text.size(); ++line_number) {
        std::string_view line = trimmed(next_line(text, position));
        if (line.empty() || is_comment(line))
            continue;
        line_reading r = read_line(line);
        if (columns == 0) {
            // A lone number, such as a count of points above the table, is skipped here as well.
            if (!r.row || r.columns < 2)
                continue; // a header line
            columns = r.columns;
            m.has_phase = columns >= 3;
        }
        if (!r.row || r.empty_field)
            return refused(measurement_refusal::unreadable_line, line_number);
        if (r.decimal_comma)
            return refused(measurement_refusal::decimal_comma, line_number);
        if (r.columns != columns)
            return refused(measurement_refusal::columns_change, line_number);
        // Such a field left its value at 0, so without this test a phase out of range would pass
        // as 0 degrees.
        if (r.out_of_range)
            return refused(measurement_refusal::value_not_finite, line_number);
        // Tested before the point is added: exactly most_measurement_points rows are accepted and
        // the next one is refused.
        if (m.points.size() == most_measurement_points)
            return refused(measurement_refusal::too_many_points, line_number);
        impedance_point p{r.values[0], r.values[1], m.has_phase ? r.values[2] : 0};
        measurement_refusal problem = check_point(p, m.points.empty() ? nullptr : &m.points.back());
        if (problem != measurement_refusal::none)
            return refused(problem, line_number);
        m.points.push_back(p);
    }
    if (m.points.empty())
        return refused(measurement_refusal::no_numeric_rows, 0);
    if (m.points.size() < fewest_measurement_points)
        return refused(measurement_refusal::too_few_points, 0);
    return result;
}

measurement_problem check_impedance_measurement(const impedance_measurement& m) {
    if (m.points.size() < fewest_measurement_points)
        return {measurement_refusal::too_few_points, 0};
    if (m.points.size() > most_measurement_points)
        return {measurement_refusal::too_many_points, 0};
    for (std::size_t i = 0; i < m.points.size(); ++i) {
        // Works on a copy so that, without phase, whatever phase_deg holds is ignored and the
        // caller's points stay as they are.
        impedance_point p = m.points[i];
        if (!m.has_phase)
            p.phase_deg = 0;
        measurement_refusal problem = check_point(p, i == 0 ? nullptr : &m.points[i - 1]);
        if (problem != measurement_refusal::none)
            return {problem, i + 1};
    }
    return {};
}

} // namespace tuneloft
