/*
 * Writes an output file after judging, from the content already there, whether it may be replaced.
 * write_output first turns away what is known to be no regular file, then gives write_file the new
 * content and a check that classifies the current bytes and asks may_replace. The classification
 * goes by content, not by the file's name, and tries the kinds in a fixed order, ending with a
 * frequency table or "other". Output kinds and content kinds are separate enums, joined by one
 * mapping that both the permission and the wording use.
 */
#include "designs/output_file.hpp"

#include "design_file/bounded_json.hpp"
#include "design_file/saved_design.hpp"
#include "designs/plain_text.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tuneloft {

namespace {

bool starts_with(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The lines of a text, without their line ends; at most `most`.
std::vector<std::string_view> first_lines(std::string_view text, std::size_t most) {
    std::vector<std::string_view> lines;
    // The views point into `text`, which has to outlive them. A line end at the very end adds no
    // empty line: "a\r\nb\n" gives "a" and "b".
    while (!text.empty() && lines.size() < most) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_number(std::string_view token) {
    // std::from_chars takes a minus sign but no plus, so "+3.5" is read without it.
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token has to be used up: "12dB" stops after 12 and is no number.
    return !token.empty() && error == std::errc() && end == token.data() + token.size();
}

// How many of the line's fields, split at any of `separators`, are numbers;
// -1 when one is not.
int numbers_in(std::string_view line, std::string_view separators) {
    int count = 0;
    while (!line.empty()) {
        // A run of separators counts as one, so "20, 85.1" split at blanks and commas holds two
        // fields, and an empty line gives 0.
        std::size_t start = line.find_first_not_of(separators);
        if (start == std::string_view::npos)
            break;
        line.remove_prefix(start);
        std::size_t end = line.find_first_of(separators);
        if (!is_number(line.substr(0, end)))
            return -1;
        ++count;
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return count;
}

// A data file holding drivers: its first record is whole, a first line
// with the three "@" and the five and four numbers of the next two.
bool holds_drivers(std::string_view bytes) {
    std::vector<std::string_view> lines = first_lines(bytes, 3);
    // The counts are minimums, so further numbers do no harm; a word among them makes numbers_in
    // give -1, which fails the test.
    return lines.size() == 3 && std::count(lines[0].begin(), lines[0].end(), '@') >= 3 &&
           numbers_in(lines[1], " \t") >= 5 && numbers_in(lines[2], " \t") >= 4;
}

bool is_svg(std::string_view bytes) {
    std::string_view start = trimmed(bytes.substr(0, 4096));
    if (starts_with(start, "\xEF\xBB\xBF"))
        start.remove_prefix(3);
    // An XML declaration alone does not prove an SVG, so "<svg" has to follow within the first
    // 4096 bytes.
    return (starts_with(start, "<?xml") || starts_with(start, "<svg") ||
            starts_with(start, "<!DOCTYPE svg")) &&
           start.find("<svg") != std::string_view::npos;
}

// A frequency table as crossover tools read it: comment lines ("*", "#",
// ";") and lines of two or three numbers. Tuneloft's own header says which
// of the two it is.
content_kind frequency_table_kind(std::string_view bytes) {
    std::vector<std::string_view> lines = first_lines(bytes, SIZE_MAX);
    bool numbers = false;
    for (std::string_view line : lines) {
        std::string_view t = trimmed(line);
        if (t.empty() || t.front() == '*' || t.front() == '#' || t.front() == ';')
            continue;
        int count = numbers_in(t, " \t,;");
        // This also catches the -1 of a line with a word in it. One such line settles it for the
        // whole file; "1000,85.2,-12" passes with three.
        if (count < 2 || count > 3)
            return content_kind::other;
        numbers = true;
    }
    // The header is looked at only after all the lines have passed, so a line below it that is
    // neither a comment nor a table row makes the file "other".
    if (!lines.empty() && starts_with(lines.front(), "* Tuneloft SPL at 1 m:"))
        return content_kind::frd;
    if (!lines.empty() && starts_with(lines.front(), "* Tuneloft impedance:"))
        return content_kind::zma;
    return numbers ? content_kind::frequency_table : content_kind::other;
}

bool is_drivers_csv(std::string_view bytes) {
    if (starts_with(bytes, "\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::vector<std::string_view> lines = first_lines(bytes, 1);
    if (lines.empty())
        return false;
    // Only the header line is judged, with its columns in any order: `"Brand", Model,qts` passes,
    // since the blanks and quotes around a cell and its capitals are ignored.
    bool brand = false, model = false;
    std::string_view header = lines.front();
    while (true) {
        std::size_t comma = header.find(',');
        std::string_view cell = trimmed(header.substr(0, comma));
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
            cell = cell.substr(1, cell.size() - 2);
        std::string name = lower_case(trimmed(cell));
        brand = brand || name == "brand";
        model = model || name == "model";
        if (comma == std::string_view::npos)
            break;
        header.remove_prefix(comma + 1);
    }
    return brand && model;
}

content_kind json_kind(const nlohmann::ordered_json& j) {
    if (j.is_object()) {
        auto format = j.find("format");
        if (format != j.end() && format->is_string() && *format == saved_design_format)
            return content_kind::kept_design;
        return content_kind::other;
    }
    // std::all_of holds for an empty array, so "[]" counts as a list of drivers too.
    if (j.is_array() && std::all_of(j.begin(), j.end(), [](const nlohmann::ordered_json& e) {
            return e.is_object() && e.contains("brand");
        }))
        return content_kind::drivers_json;
    return content_kind::other;
}

content_kind kind_written(output_kind kind) {
    switch (kind) {
    case output_kind::kept_design:
        return content_kind::kept_design;
    case output_kind::frd:
        return content_kind::frd;
    case output_kind::zma:
        return content_kind::zma;
    case output_kind::svg_plot:
        return content_kind::svg_plot;
    case output_kind::pdf_plot:
        return content_kind::pdf_plot;
    case output_kind::png_plot:
        return content_kind::png_plot;
    case output_kind::drivers_csv:
        return content_kind::drivers_csv;
    case output_kind::drivers_json:
        return content_kind::drivers_json;
    }
    return content_kind::other;
}

} // namespace

content_kind content_kind_of(std::string_view bytes) {
    if (trimmed(bytes).empty())
        return content_kind::empty;
    // Comes before the other kinds because `force` does not override it: driver data taken for
    // something else could be overwritten.
    if (holds_drivers(bytes))
        return content_kind::driver_data;
    if (starts_with(bytes, "%PDF-"))
        return content_kind::pdf_plot;
    if (starts_with(bytes, "\x89PNG\r\n\x1A\n"))
        return content_kind::png_plot;
    if (is_svg(bytes))
        return content_kind::svg_plot;
    std::string error;
    // Text that is not JSON, or that passes the default bounds, gives no value and goes on to the
    // CSV and table tests; `error` is not reported.
    if (std::optional<nlohmann::ordered_json> j = parse_bounded_json(bytes, json_bounds{}, error))
        return json_kind(*j);
    if (is_drivers_csv(bytes))
        return content_kind::drivers_csv;
    return frequency_table_kind(bytes);
}

const char* content_kind_text(content_kind kind) {
    switch (kind) {
    case content_kind::empty:
        return "an empty file";
    case content_kind::driver_data:
        return "a driver data file";
    case content_kind::kept_design:
        return "a kept design";
    case content_kind::frd:
        return "an FRD file";
    case content_kind::zma:
        return "a ZMA file";
    case content_kind::frequency_table:
        return "an FRD or ZMA file";
    case content_kind::svg_plot:
        return "an SVG file";
    case content_kind::pdf_plot:
        return "a PDF file";
    case content_kind::png_plot:
        return "a PNG file";
    case content_kind::drivers_csv:
        return "a CSV of drivers";
    case content_kind::drivers_json:
        return "a JSON list of drivers";
    case content_kind::other:
        break;
    }
    return "a file of another kind";
}

const char* output_kind_text(output_kind kind) {
    return content_kind_text(kind_written(kind));
}

bool may_replace(output_kind kind, content_kind found, bool force) {
    if (found == content_kind::empty)
        return true;
    // Has to stay above the test of `force`, which would otherwise let a driver data file be
    // replaced.
    if (found == content_kind::driver_data)
        return false;
    if (force || found == kind_written(kind))
        return true;
    // Another program's table does not tell which of the two it is, so either may take its place.
    // Tuneloft's own header does, so a ZMA does not replace an FRD without `force`.
    return found == content_kind::frequency_table &&
           (kind == output_kind::frd || kind == output_kind::zma);
}

output_result write_output(const std::string& filename, std::string_view content, output_kind kind,
                           bool force) {
    output_result out;
    file_status status = status_of(filename.c_str());
    // A missing file and one of unknown kind both go on to write_file, whose result then decides
    // the outcome.
    if (status.kind != file_kind::missing && status.kind != file_kind::regular &&
        status.kind != file_kind::unknown) {
        out.result = output_result::outcome::not_a_file;
        out.kind = status.kind;
        return out;
    }
    content_kind found = content_kind::other;
    change_result written = write_file(filename.c_str(), content, [&](std::string_view current) {
        // Kept outside the lambda so that the refusal below can tell what was there.
        found = content_kind_of(current);
        return may_replace(kind, found, force);
    });
    switch (written.result) {
    case change_result::outcome::done:
        out.result = output_result::outcome::written;
        break;
    case change_result::outcome::refused:
        // Driver data gets an outcome of its own, as `force` would not change that refusal, while
        // it would for the other kinds.
        out.result = found == content_kind::driver_data ? output_result::outcome::driver_data
                                                        : output_result::outcome::other_kind;
        out.found = found;
        break;
    case change_result::outcome::changed_meanwhile:
    case change_result::outcome::failed:
        out.result = output_result::outcome::failed;
        out.reason = written.reason;
        break;
    }
    return out;
}

} // namespace tuneloft
