#include "designs/driver_import.hpp"

#include "design_file/driver_check.hpp"
#include "designs/driver_source.hpp"
#include "designs/failures.hpp"
#include "designs/plain_text.hpp"
#include "designs/quantities.hpp"
#include "engine/driver_formulas.hpp"
#include "engine/formatted_text.hpp"
#include "engine/int16_conversion.hpp"
#include "engine/units.hpp"
#include "platform/console/cp437.hpp"

#include <csv.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

namespace tuneloft {

namespace {

using json = nlohmann::ordered_json;

// ---- reading CSV ----

// Rows as libcsv splits them, each with the line it begins on.
struct csv_table {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> lines;
    std::vector<std::string> fields;
    std::size_t line = 1;
    std::size_t row_line = 0; // 0: no row begun
};

void take_field(void* data, std::size_t size, void* table) {
    auto& t = *static_cast<csv_table*>(table);
    t.fields.emplace_back(data != nullptr ? static_cast<const char*>(data) : "", size);
}

void end_row(int, void* table) {
    auto& t = *static_cast<csv_table*>(table);
    t.rows.push_back(std::move(t.fields));
    t.lines.push_back(t.row_line != 0 ? t.row_line : t.line);
    t.fields.clear();
    t.row_line = 0;
}

// The parser is fed a byte at a time so that each row knows the line it
// begins on, which a quoted field with line breaks makes differ from the
// count of rows.
csv_table split_csv(std::string_view bytes) {
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (bytes.substr(0, byte_order_mark.size()) == byte_order_mark)
        bytes.remove_prefix(byte_order_mark.size());
    csv_parser parser;
    if (csv_init(&parser, 0) != 0)
        throw command_failure("the CSV reader could not start");
    csv_table table;
    for (char c : bytes) {
        if (table.row_line == 0 && c != '\r' && c != '\n')
            table.row_line = table.line;
        if (csv_parse(&parser, &c, 1, take_field, end_row, &table) != 1) {
            std::string why = csv_strerror(csv_error(&parser));
            csv_free(&parser);
            throw command_failure("the CSV could not be read (" + why + ")");
        }
        if (c == '\n')
            ++table.line;
    }
    csv_fini(&parser, take_field, end_row, &table);
    csv_free(&parser);
    return table;
}

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t'; });
}

struct column_kind {
    const char* name;
    import_value import_row::*slot;
    double import_row::*per_record_unit; // nullptr for a value without units
    double factor;                       // the input's units in one of the record's
};

constexpr column_kind column_kinds[] = {
    {"brand", &import_row::brand, nullptr, 1},
    {"model", &import_row::model, nullptr, 1},
    {"notes", &import_row::notes, nullptr, 1},
    {"fs", &import_row::fs, nullptr, 1},
    {"qes", &import_row::qes, nullptr, 1},
    {"qms", &import_row::qms, nullptr, 1},
    {"qts", &import_row::qts, nullptr, 1},
    {"vas", &import_row::vas, &import_row::vas_per_record_unit, 1},
    {"vas_l", &import_row::vas, &import_row::vas_per_record_unit, liters_per_cubic_foot},
    {"re", &import_row::re, nullptr, 1},
    {"xmax", &import_row::xmax, &import_row::xmax_per_record_unit, 1},
    {"xmax_mm", &import_row::xmax, &import_row::xmax_per_record_unit, mm_per_inch},
    {"size", &import_row::size, &import_row::size_per_record_unit, 1},
    {"size_cm", &import_row::size, &import_row::size_per_record_unit, cm_per_inch},
    {"rms", &import_row::rms, nullptr, 1},
};

// A row with every value named as the record's own column names it, so
// that a value its input does not give is reported by that name.
import_row unnamed_row() {
    import_row row;
    for (const column_kind& k : column_kinds)
        if (k.factor == 1)
            (row.*k.slot).name = k.name;
    return row;
}

const column_kind* column_named(const std::string& name) {
    for (const column_kind& k : column_kinds)
        if (name == k.name)
            return &k;
    return nullptr;
}

// What the header's columns stand for, in order; nullptr for a column this
// import does not read.
std::vector<const column_kind*> header_columns(const std::vector<std::string>& header,
                                               std::vector<std::string>& ignored) {
    std::vector<const column_kind*> kinds;
    for (const std::string& cell : header) {
        std::string name = lower_case(trimmed(cell));
        const column_kind* kind = column_named(name);
        for (const column_kind* earlier : kinds) {
            if (kind == nullptr || earlier == nullptr || earlier->slot != kind->slot)
                continue;
            if (earlier == kind)
                throw refused_input("the header names the column " + name + " twice");
            throw refused_input("the header names both " + std::string(earlier->name) + " and " +
                                name + "; give one of them");
        }
        if (kind == nullptr && !name.empty())
            ignored.push_back(name);
        kinds.push_back(kind);
    }
    return kinds;
}

void require_columns(const std::vector<const column_kind*>& kinds) {
    auto has = [&](import_value import_row::*slot) {
        return std::any_of(kinds.begin(), kinds.end(),
                           [&](const column_kind* k) { return k != nullptr && k->slot == slot; });
    };
    struct needed {
        import_value import_row::*slot;
        const char* words;
    };
    constexpr needed required[] = {
        {&import_row::brand, "brand"}, {&import_row::model, "model"},
        {&import_row::fs, "fs"},       {&import_row::vas, "vas or vas_l"},
        {&import_row::re, "re"},       {&import_row::size, "size or size_cm"},
    };
    std::string missing;
    for (const needed& n : required)
        if (!has(n.slot))
            missing += std::string(missing.empty() ? "" : "; ") + n.words;
    if (!has(&import_row::qts) && !(has(&import_row::qes) && has(&import_row::qms)))
        missing += std::string(missing.empty() ? "" : "; ") + "qts, or qes and qms";
    if (!missing.empty())
        throw refused_input("the header row lacks a column for: " + missing);
}

// ---- reading XML ----

std::size_t line_at(std::string_view bytes, std::ptrdiff_t offset) {
    if (offset < 0)
        return 0;
    std::string_view before = bytes.substr(0, static_cast<std::size_t>(offset));
    return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

import_row speaker_row(const pugi::xml_node& speaker, std::size_t line, int index) {
    import_row row;
    row.where = "line " + std::to_string(line) + " (speaker " + std::to_string(index) + ")";
    struct attribute {
        const char* name;
        import_value import_row::*slot;
    };
    constexpr attribute attributes[] = {
        {"vendor", &import_row::brand}, {"model", &import_row::model}, {"fs", &import_row::fs},
        {"qes", &import_row::qes},      {"qms", &import_row::qms},     {"qts", &import_row::qts},
        {"vas", &import_row::vas},      {"re", &import_row::re},       {"xmax", &import_row::xmax},
        {"dia", &import_row::size},     {"pe", &import_row::rms},
    };
    row.notes.name = "notes";
    for (const attribute& a : attributes)
        row.*a.slot = {a.name, speaker.attribute(a.name).value()};
    row.vas_per_record_unit = liters_per_cubic_foot;
    row.xmax_per_record_unit = mm_per_inch;
    row.size_per_record_unit = cm_per_inch / 100; // metres
    return row;
}

// ---- checking a row ----

// A text as a message quotes it: on one line and short.
std::string shown(std::string_view text) {
    constexpr std::size_t longest = 24;
    std::size_t length = std::min(text.size(), longest);
    // Cut before a character, not inside its UTF-8 bytes.
    while (length < text.size() && length > 0 &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::string out;
    for (char c : text.substr(0, length))
        out += static_cast<unsigned char>(c) < 32 ? '?' : c;
    if (length < text.size())
        out += "...";
    return "\"" + out + "\"";
}

bool given(const import_value& v) {
    return !trimmed(v.text).empty();
}

struct row_check {
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    int texts_cut = 0;
    int separators_replaced = 0;

    void problem(std::string text) { problems.push_back(std::move(text)); }

    std::optional<double> number(const import_value& v) {
        std::optional<double> n = plain_number(trimmed(v.text));
        if (!n)
            problem(v.name + " " + shown(v.text) + " is no number");
        return n;
    }

    // A value in the record's unit; a missing one is 0 where zero is
    // allowed (a value not known).
    std::optional<double> record_value(const import_value& v, double per_record_unit,
                                       bool zero_allowed) {
        if (!given(v)) {
            if (zero_allowed)
                return 0.0;
            problem(v.name + " is missing");
            return std::nullopt;
        }
        std::optional<double> n = number(v);
        if (!n)
            return std::nullopt;
        std::string typed(trimmed(v.text));
        if (*n < 0 || (*n == 0 && !zero_allowed)) {
            problem(v.name + " " +
                    value_problem_text(zero_allowed ? value_problem::below_zero
                                                    : value_problem::not_above_zero) +
                    ", not " + typed);
            return std::nullopt;
        }
        return fitting(v.name + " " + typed, *n / per_record_unit, zero_allowed);
    }

    // The record keeps reals below 100000000 with three decimals, as the
    // kept designs' drivers do (driver_check.hpp): a larger value is
    // refused as driver entry refuses it, and a positive one that would
    // read back as zero too.
    std::optional<double> fitting(const std::string& what, double value,
                                  bool zero_allowed = false) {
        value_problem p = record_value_problem(value, zero_allowed);
        if (p != value_problem::none) {
            problem(what + " " + value_problem_text(p));
            return std::nullopt;
        }
        return value;
    }

    std::optional<double> derived(const import_value& q, const std::string& from, double value,
                                  const std::string& condition) {
        if (!(value > 0)) {
            problem("no " + q.name + " can be derived from " + from +
                    (condition.empty() ? "" : ": " + condition));
            return std::nullopt;
        }
        return fitting("the " + q.name + " derived from " + from, value);
    }

    std::int16_t rms(const import_value& v) {
        if (!given(v))
            return 0;
        std::optional<double> n = number(v);
        if (!n)
            return 0;
        std::string typed(trimmed(v.text));
        if (*n < 0)
            problem(v.name + " must not be below zero, not " + typed);
        else if (*n >= 32768)
            problem(v.name + " " + typed + " is too large to store");
        return to_int16(*n);
    }

    template <std::size_t size>
    void text(const import_value& v, char (&field)[size], bool required, const std::string& where) {
        if (required && blank(v.text)) {
            problem(v.name + " is missing");
            return;
        }
        std::optional<std::string> bytes = utf8_to_cp437_text(v.text);
        if (!bytes) {
            problem(v.name + " is no UTF-8 text of characters code page 437 has");
            return;
        }
        bool control_replaced = false;
        for (char& c : *bytes) {
            // An "@" would split the record's first line, a line break or
            // another control character would break the record apart.
            if (c == '@') {
                c = ' ';
                ++separators_replaced;
            } else if (static_cast<unsigned char>(c) < 32) {
                c = ' ';
                control_replaced = true;
            }
        }
        if (control_replaced)
            notes.push_back(where + ": line breaks and control characters in " + v.name +
                            " became spaces");
        if (bytes->size() > size - 1) {
            bytes->resize(size - 1);
            ++texts_cut;
        }
        std::memcpy(field, bytes->data(), bytes->size());
        field[bytes->size()] = '\0';
    }

    // The Q values as driver entry completes them: Qts from Qes and Qms,
    // Qms from Qts and Qes, Qes from Qts and Qms by the same relation, and
    // without either Qes = 1.1 Qts.
    void qs(const import_row& row, driver& d) {
        std::optional<double> qes, qms, qts;
        bool readable = true;
        const std::pair<const import_value*, std::optional<double>*> typed[] = {
            {&row.qes, &qes}, {&row.qms, &qms}, {&row.qts, &qts}};
        for (auto [v, q] : typed) {
            if (!given(*v))
                continue;
            *q = record_value(*v, 1, false);
            readable = readable && q->has_value();
        }
        if (!readable)
            return;
        const std::string& es = row.qes.name;
        const std::string& ms = row.qms.name;
        const std::string& ts = row.qts.name;
        if (!qts) {
            if (!qes || !qms) {
                problem(ts + " is missing (give " + ts + ", or " + es + " and " + ms + ")");
                return;
            }
            qts = derived(row.qts, es + " and " + ms, total_q(*qes, *qms), "");
        } else if (qes && !qms) {
            qms = derived(row.qms, ts + " and " + es, mechanical_q(*qts, *qes),
                          es + " must be above " + ts);
        } else if (!qes && qms) {
            qes = derived(row.qes, ts + " and " + ms, mechanical_q(*qts, *qms),
                          ms + " must be above " + ts);
        } else if (!qes) {
            qes = derived(row.qes, ts, electrical_q_from_total(*qts), "");
            if (qes)
                qms = derived(row.qms, ts, mechanical_q(*qts, *qes), "");
        }
        if (qes && qms && qts) {
            d.qes = *qes;
            d.qms = *qms;
            d.qts = *qts;
        }
    }
};

// ---- writing ----

double rounded(double value) {
    return std::round(value * 1000) / 1000;
}

std::size_t shown_width(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

import_rows csv_import_rows(std::string_view bytes) {
    csv_table table = split_csv(bytes);
    if (table.rows.empty())
        throw refused_input("the file is empty; it needs a header row naming its columns");
    import_rows result;
    std::vector<std::string> ignored;
    std::vector<const column_kind*> kinds = header_columns(table.rows.front(), ignored);
    require_columns(kinds);
    if (!ignored.empty()) {
        std::string names;
        for (const std::string& name : ignored)
            names += (names.empty() ? "" : ", ") + name;
        result.notes.push_back("columns ignored: " + names);
    }
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
        const std::vector<std::string>& cells = table.rows[r];
        if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return blank(c); }))
            continue;
        import_row row = unnamed_row();
        row.where = "line " + std::to_string(table.lines[r]);
        for (std::size_t c = 0; c < cells.size() && c < kinds.size(); ++c) {
            const column_kind* kind = kinds[c];
            if (kind == nullptr)
                continue;
            row.*kind->slot = {kind->name, cells[c]};
            if (kind->per_record_unit != nullptr)
                row.*kind->per_record_unit = kind->factor;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

import_rows qspeakers_import_rows(std::string_view bytes) {
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
    if (!parsed)
        throw refused_input("no XML this import reads (" + std::string(parsed.description()) +
                            ", line " + std::to_string(line_at(bytes, parsed.offset)) + ")");
    import_rows result;
    int index = 0;
    for (const pugi::xml_node& speaker : document.document_element().children("speaker")) {
        ++index;
        result.rows.push_back(speaker_row(speaker, line_at(bytes, speaker.offset_debug()), index));
    }
    if (result.rows.empty())
        throw refused_input("no <speaker> element under the root element");
    return result;
}

import_result drivers_of_rows(const std::vector<import_row>& rows) {
    import_result result;
    for (const import_row& row : rows) {
        row_check check;
        driver d{};
        check.text(row.brand, d.brand, true, row.where);
        check.text(row.model, d.model, true, row.where);
        check.text(row.notes, d.name, false, row.where);
        std::optional<double> fs = check.record_value(row.fs, 1, false);
        std::optional<double> vas = check.record_value(row.vas, row.vas_per_record_unit, false);
        std::optional<double> re = check.record_value(row.re, 1, false);
        std::optional<double> size = check.record_value(row.size, row.size_per_record_unit, false);
        std::optional<double> xmax = check.record_value(row.xmax, row.xmax_per_record_unit, true);
        d.rms = check.rms(row.rms);
        check.qs(row, d);
        if (!check.problems.empty()) {
            std::string why;
            for (const std::string& p : check.problems)
                why += (why.empty() ? "" : "; ") + p;
            result.skipped.push_back(row.where + " skipped: " + why);
            continue;
        }
        d.fs = *fs;
        d.vas = *vas;
        d.re = *re;
        d.size = *size;
        d.xmax = *xmax;
        result.drivers.push_back(d);
        result.notes.insert(result.notes.end(), check.notes.begin(), check.notes.end());
        result.texts_cut += check.texts_cut;
        result.separators_replaced += check.separators_replaced;
    }
    return result;
}

std::string import_summary(const import_result& result, const std::string& filename) {
    return std::to_string(result.drivers.size()) + " drivers added to " + filename + "; " +
           std::to_string(result.skipped.size()) + " rows skipped; " +
           std::to_string(result.texts_cut) + " texts cut; " +
           std::to_string(result.separators_replaced) + " \"@\" replaced";
}

std::string drivers_table(const std::vector<driver>& drivers) {
    struct column {
        const char* heading;
        bool numeric;
    };
    constexpr column columns[] = {
        {"#", true},       {"brand", false},  {"model", false},  {"fs Hz", true},
        {"Qts", true},     {"Qes", true},     {"Qms", true},     {"Vas ft3", true},
        {"Vas l", true},   {"Re ohm", true},  {"Xmax in", true}, {"Xmax mm", true},
        {"size in", true}, {"size cm", true}, {"RMS W", true},   {"notes", false},
    };
    constexpr std::size_t count = std::size(columns);
    std::vector<std::vector<std::string>> cells;
    cells.emplace_back();
    for (const column& c : columns)
        cells.back().push_back(c.heading);
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        const driver& d = drivers[i];
        std::vector<std::string> row = {
            std::to_string(i + 1),
            driver_text(d.brand, sizeof d.brand),
            driver_text(d.model, sizeof d.model),
            formatted("%.3f", d.fs),
            formatted("%.3f", d.qts),
            formatted("%.3f", d.qes),
            formatted("%.3f", d.qms),
            formatted("%.3f", d.vas),
            formatted("%.2f", d.vas * liters_per_cubic_foot),
            formatted("%.3f", d.re),
            formatted("%.3f", d.xmax),
            formatted("%.2f", d.xmax * mm_per_inch),
            formatted("%.3f", d.size),
            formatted("%.2f", d.size * cm_per_inch),
            std::to_string(d.rms),
            driver_text(d.name, sizeof d.name),
        };
        cells.push_back(std::move(row));
    }
    std::size_t widths[count] = {};
    for (const std::vector<std::string>& row : cells)
        for (std::size_t c = 0; c < count; ++c)
            widths[c] = std::max(widths[c], shown_width(row[c]));
    std::string out;
    for (const std::vector<std::string>& row : cells) {
        std::string line;
        for (std::size_t c = 0; c < count; ++c) {
            std::string padding(widths[c] - shown_width(row[c]), ' ');
            if (c > 0)
                line += "  ";
            line += columns[c].numeric ? padding + row[c] : row[c] + padding;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

nlohmann::ordered_json drivers_json(const std::vector<driver>& drivers) {
    json list = json::array();
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        const driver& d = drivers[i];
        json j = json::object();
        j["number"] = i + 1;
        j["brand"] = driver_json_text(d.brand, sizeof d.brand);
        j["model"] = driver_json_text(d.model, sizeof d.model);
        j["notes"] = driver_json_text(d.name, sizeof d.name);
        j["fs_hz"] = d.fs;
        j["qes"] = d.qes;
        j["qms"] = d.qms;
        j["qts"] = d.qts;
        j["vas_ft3"] = d.vas;
        j["vas_l"] = rounded(d.vas * liters_per_cubic_foot);
        j["re_ohm"] = d.re;
        j["xmax_in"] = d.xmax;
        j["xmax_mm"] = rounded(d.xmax * mm_per_inch);
        j["size_in"] = d.size;
        j["size_cm"] = rounded(d.size * cm_per_inch);
        j["rms_w"] = d.rms;
        list.push_back(std::move(j));
    }
    return list;
}

std::string drivers_csv(const std::vector<driver>& drivers) {
    std::string out = "brand,model,notes,fs,qes,qms,qts,vas,re,xmax,size,rms\n";
    for (const driver& d : drivers) {
        out += quoted(driver_text(d.brand, sizeof d.brand)) + "," +
               quoted(driver_text(d.model, sizeof d.model)) + "," +
               quoted(driver_text(d.name, sizeof d.name));
        for (double value : {d.fs, d.qes, d.qms, d.qts, d.vas, d.re, d.xmax, d.size})
            out += formatted(",%.3f", value);
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "," + a temporary.
        out.append(",").append(std::to_string(d.rms)).append("\n");
    }
    return out;
}

} // namespace tuneloft
