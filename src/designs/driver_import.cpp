#include "designs/driver_import.hpp"

#include "design_file/driver_check.hpp"
#include "designs/failures.hpp"
#include "designs/plain_text.hpp"
#include "designs/quantities.hpp"
#include "engine/driver_file.hpp"
#include "engine/driver_formulas.hpp"
#include "engine/extended_response.hpp"
#include "engine/formatted_text.hpp"
#include "engine/int16_conversion.hpp"
#include "engine/units.hpp"
#include "engine/voice_coil.hpp"
#include "platform/console/cp437.hpp"
#include "storage/safe_file.hpp"

#include <csv.h>
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

namespace tuneloft {

namespace {

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t'; });
}

// Every value named as the record's own column names it, so that a value
// the input does not give is reported by that name.
import_row unnamed_row() {
    import_row row;
    for (std::size_t f = 0; f < driver_field_count; ++f)
        row.values[f].name = field_name(static_cast<driver_field>(f));
    return row;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : separator) + p;
    return out;
}

// ---- reading CSV ----

// The most lines a refusal lists; the rest are counted.
constexpr std::size_t most_listed = 10;

// What the header's columns stand for, in order; nullptr for a column this
// import does not read.
std::vector<const driver_column*> header_columns(const std::vector<std::string>& header,
                                                 std::vector<std::string>& ignored) {
    std::vector<const driver_column*> kinds;
    for (const std::string& cell : header) {
        std::string name = lower_case(trimmed(cell));
        const driver_column* column = driver_column_named(name);
        for (const driver_column* earlier : kinds) {
            if (column == nullptr || earlier == nullptr || earlier->field != column->field)
                continue;
            if (earlier == column)
                throw refused_input("the header names the column " + name + " twice");
            throw refused_input("the header names both " + std::string(earlier->name) + " and " +
                                name + "; give one of them");
        }
        if (column == nullptr && !name.empty())
            ignored.push_back(name);
        kinds.push_back(column);
    }
    return kinds;
}

// "vas or vas_l": the names of every column of a field.
std::string names_of(driver_field field) {
    std::vector<std::string> names;
    for (const driver_column& c : driver_columns())
        if (c.field == field)
            names.emplace_back(c.name);
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

void require_columns(const std::vector<const driver_column*>& kinds) {
    auto has = [&](driver_field field) {
        return std::any_of(kinds.begin(), kinds.end(), [&](const driver_column* c) {
            return c != nullptr && c->field == field;
        });
    };
    std::vector<std::string> missing;
    for (driver_field field : {driver_field::brand, driver_field::model, driver_field::fs,
                               driver_field::vas, driver_field::re, driver_field::size})
        if (!has(field))
            missing.push_back(names_of(field));
    if (!has(driver_field::qts) && !(has(driver_field::qes) && has(driver_field::qms)))
        missing.emplace_back("qts, or qes and qms");
    if (!missing.empty())
        throw refused_input("the header row lacks a column for: " + joined(missing, "; "));
}

// The rows as libcsv splits them, each turned into an import row as soon as
// it ends. libcsv's callbacks must not throw, so what goes wrong is kept
// for after the part that was fed.
struct csv_reading {
    const row_sink& take;
    std::vector<std::string> fields{};
    std::vector<const driver_column*> columns{}; // empty until the header is read
    std::vector<std::string> notes{};
    std::vector<std::string> split_problems{}; // rows of another field count
    std::size_t split_problem_count = 0;
    std::size_t line = 1;     // of the part being fed
    std::size_t row_line = 0; // where the current row begins; 0: none begun
    std::exception_ptr failure{};

    void header_row() {
        std::vector<std::string> ignored;
        columns = header_columns(fields, ignored);
        require_columns(columns);
        if (!ignored.empty())
            notes.push_back("columns ignored: " + joined(ignored, ", "));
    }

    std::string lines_of_row() const {
        return row_line == line
                   ? "line " + std::to_string(line)
                   : "lines " + std::to_string(row_line) + " to " + std::to_string(line);
    }

    void data_row() {
        if (std::all_of(fields.begin(), fields.end(),
                        [](const std::string& c) { return blank(c); }))
            return;
        if (fields.size() != columns.size()) {
            if (++split_problem_count <= most_listed)
                split_problems.push_back(lines_of_row() + ": " + std::to_string(fields.size()) +
                                         " fields where the header has " +
                                         std::to_string(columns.size()));
            return;
        }
        if (split_problem_count > 0)
            return; // nothing will be added
        import_row row = unnamed_row();
        row.where = "line " + std::to_string(row_line);
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const driver_column* column = columns[c];
            if (column == nullptr)
                continue;
            row[column->field] = {column->name, std::move(fields[c]), column->kind,
                                  column->per_record_unit};
        }
        take(row);
    }

    void end_row() {
        if (failure)
            return;
        try {
            if (columns.empty())
                header_row();
            else
                data_row();
        } catch (...) {
            failure = std::current_exception();
        }
        fields.clear();
        row_line = 0;
    }
};

void take_field(void* data, std::size_t size, void* reading) {
    auto& r = *static_cast<csv_reading*>(reading);
    try {
        r.fields.emplace_back(data != nullptr ? static_cast<const char*>(data) : "", size);
    } catch (...) {
        r.failure = std::current_exception();
    }
}

void take_row_end(int, void* reading) {
    static_cast<csv_reading*>(reading)->end_row();
}

// Where the line that starts at `from` ends, after its line end ("\r\n",
// "\n" or a lone "\r", as libcsv ends a row).
std::size_t next_line_start(std::string_view bytes, std::size_t from) {
    std::size_t end = bytes.find_first_of("\r\n", from);
    if (end == std::string_view::npos)
        return bytes.size();
    if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
        ++end;
    return end + 1;
}

class csv_parser_owner {
  public:
    explicit csv_parser_owner(unsigned char options) {
        if (csv_init(&parser_, options) != 0)
            throw command_failure("the CSV reader could not start");
    }
    ~csv_parser_owner() { csv_free(&parser_); }
    csv_parser_owner(const csv_parser_owner&) = delete;
    csv_parser_owner& operator=(const csv_parser_owner&) = delete;
    csv_parser* get() { return &parser_; }

  private:
    csv_parser parser_{};
};

void rethrow_failure(csv_reading& r) {
    if (r.failure)
        std::rethrow_exception(r.failure);
}

// The parser is fed a line at a time, so that each row knows the line it
// begins on, which a quoted field with line breaks makes differ from the
// count of rows; a line end always ends the part, and so every row ends at
// the end of a part. It is strict: a quote that opens a field must close
// it, and a quote within an unquoted field (12") is refused, so that a stray
// quote never turns the rest of the file into one field.
void split_csv(std::string_view bytes, csv_reading& r) {
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (bytes.substr(0, byte_order_mark.size()) == byte_order_mark)
        bytes.remove_prefix(byte_order_mark.size());
    csv_parser_owner parser(CSV_STRICT | CSV_STRICT_FINI);
    for (std::size_t from = 0; from < bytes.size();) {
        std::size_t to = next_line_start(bytes, from);
        std::string_view part = bytes.substr(from, to - from);
        if (r.row_line == 0 && part.find_first_not_of(" \t\r\n") != std::string_view::npos)
            r.row_line = r.line;
        if (csv_parse(parser.get(), part.data(), part.size(), take_field, take_row_end, &r) !=
            part.size()) {
            rethrow_failure(r);
            if (csv_error(parser.get()) != CSV_EPARSE)
                throw command_failure(std::string("the CSV could not be read (") +
                                      csv_strerror(csv_error(parser.get())) + ")");
            throw refused_input(
                "the row that begins on line " + std::to_string(r.row_line) +
                " cannot be split into fields: a quote on line " + std::to_string(r.line) +
                " stands where none may (quote a field whole, and double a quote within it); "
                "nothing was added");
        }
        rethrow_failure(r);
        if (part.back() == '\n' || part.back() == '\r')
            ++r.line;
        from = to;
    }
    std::size_t open_row = r.row_line;
    if (csv_fini(parser.get(), take_field, take_row_end, &r) != 0)
        throw refused_input("the row that begins on line " + std::to_string(open_row) +
                            " cannot be split into fields: a quoted field in it does not end; "
                            "nothing was added");
    rethrow_failure(r);
}

// ---- reading XML ----

struct speaker_attribute {
    const char* name;
    driver_field field;
    quantity_kind kind;
    double per_record_unit; // the database's unit in the record's
};

// The database's units: Vas in liters, Xmax in millimetres, the diameter in
// metres.
constexpr speaker_attribute speaker_attributes[] = {
    {"vendor", driver_field::brand, quantity_kind::text, 1},
    {"model", driver_field::model, quantity_kind::text, 1},
    {"fs", driver_field::fs, quantity_kind::frequency, 1},
    {"qes", driver_field::qes, quantity_kind::plain, 1},
    {"qms", driver_field::qms, quantity_kind::plain, 1},
    {"qts", driver_field::qts, quantity_kind::plain, 1},
    {"vas", driver_field::vas, quantity_kind::volume, liters_per_cubic_foot},
    {"re", driver_field::re, quantity_kind::resistance, 1},
    {"xmax", driver_field::xmax, quantity_kind::length, mm_per_inch},
    {"dia", driver_field::size, quantity_kind::length, cm_per_inch / 100},
    {"pe", driver_field::rms, quantity_kind::power, 1},
};

// The elements as expat reports them, one pass and nothing kept but the row
// at hand. expat checks what the document is: well-formed, one root, no
// attribute twice, every entity defined (those of the document's own DTD
// expanded within expat's limits against amplification, external ones never
// read).
struct xml_reading {
    XML_Parser parser;
    const row_sink& take;
    int depth = 0;
    int speakers = 0;
    std::string problem{}; // why the parser was stopped
    std::exception_ptr failure{};

    void speaker(const XML_Char** attributes) {
        ++speakers;
        import_row row = unnamed_row();
        row.where = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + " (speaker " +
                    std::to_string(speakers) + ")";
        for (const speaker_attribute& a : speaker_attributes)
            row[a.field] = {a.name, "", a.kind, a.per_record_unit};
        for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
            for (const speaker_attribute& known : speaker_attributes) {
                if (std::strcmp(a[0], known.name) == 0) {
                    row[known.field].text = a[1];
                    break;
                }
            }
        }
        take(row);
    }
};

void start_element(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& r = *static_cast<xml_reading*>(data);
    ++r.depth;
    if (r.depth != 2 || std::strcmp(name, "speaker") != 0)
        return;
    try {
        r.speaker(attributes);
    } catch (...) {
        r.failure = std::current_exception();
        XML_StopParser(r.parser, XML_FALSE);
    }
}

void end_element(void* data, const XML_Char*) {
    --static_cast<xml_reading*>(data)->depth;
}

// A document that needs a DTD from outside (an external subset, a
// parameter entity) is refused: that DTD is never read, and expat drops an
// entity it would declare from an attribute without a word.
int not_standalone(void* data) {
    auto& r = *static_cast<xml_reading*>(data);
    r.problem = "it needs a DTD from outside the file, which is not read, line " +
                std::to_string(XML_GetCurrentLineNumber(r.parser));
    return XML_STATUS_ERROR;
}

class xml_parser_owner {
  public:
    xml_parser_owner() : parser_(XML_ParserCreate(nullptr)) {
        if (parser_ == nullptr)
            throw command_failure("the XML reader could not start");
    }
    ~xml_parser_owner() { XML_ParserFree(parser_); }
    xml_parser_owner(const xml_parser_owner&) = delete;
    xml_parser_owner& operator=(const xml_parser_owner&) = delete;
    XML_Parser get() const { return parser_; }

  private:
    XML_Parser parser_;
};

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
        out += static_cast<unsigned char>(c) < 32 || c == '\x7f' ? '?' : c;
    if (length < text.size())
        out += "...";
    return "\"" + out + "\"";
}

bool given(const import_value& v) {
    return !trimmed(v.text).empty();
}

// The units a value of each kind may be given in, as a refusal lists them.
const char* unit_words(quantity_kind kind) {
    switch (kind) {
    case quantity_kind::frequency:
        return "Hz";
    case quantity_kind::volume:
        return "ft3 or l";
    case quantity_kind::resistance:
        return "ohm";
    case quantity_kind::length:
        return "in, cm, mm or m";
    case quantity_kind::area:
        return "in2, cm2 or m2";
    case quantity_kind::power:
        return "W";
    case quantity_kind::mass:
        return "g";
    case quantity_kind::inductance:
        return "mH or uH";
    case quantity_kind::force_factor:
        return "Tm";
    case quantity_kind::text:
    case quantity_kind::plain:
        break;
    }
    return nullptr;
}

// A number with its unit in the record's unit ("62l", "5.5in", "330cm2").
std::optional<double> with_unit(std::string_view text, quantity_kind kind) {
    switch (kind) {
    case quantity_kind::frequency:
        return hertz_of(text);
    case quantity_kind::volume:
        if (std::optional<volume_value> v = volume_value_of(text))
            return v->in_liters ? v->value / liters_per_cubic_foot : v->value;
        return std::nullopt;
    case quantity_kind::resistance:
        return ohms_of(text);
    case quantity_kind::length:
        return inches_of(text);
    case quantity_kind::area:
        return square_inches_of(text);
    case quantity_kind::power:
        return watts_of(text);
    case quantity_kind::mass:
        return grams_of(text);
    case quantity_kind::inductance:
        return millihenries_of(text);
    case quantity_kind::force_factor:
        return tesla_metres_of(text);
    case quantity_kind::text:
    case quantity_kind::plain:
        break;
    }
    return std::nullopt;
}

bool starts_number(std::string_view text) {
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.' ||
                             text[0] == '-' || text[0] == '+');
}

// A number followed by a word, as a unit would be: a letter, a sign such as
// "\"" or one beyond ASCII ("\u03a9"), not another number.
bool number_then_word(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return false;
    std::string_view rest = trimmed(std::string_view(end, text.data() + text.size() - end));
    return !rest.empty() && !starts_number(rest);
}

struct row_check {
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    int texts_cut = 0;
    int separators_replaced = 0;

    void problem(std::string text) { problems.push_back(std::move(text)); }

    // The value in the record's unit: a bare number in the column's unit,
    // or a number with a unit word, blanks between them allowed ("62 l").
    std::optional<double> number(const import_value& v) {
        std::string typed(trimmed(v.text));
        if (std::optional<double> n = plain_number(typed))
            return *n / v.per_record_unit;
        std::size_t gap = typed.find_first_of(" \t");
        std::string joined_unit = typed;
        if (gap != std::string::npos) {
            std::string_view unit = trimmed(std::string_view(typed).substr(gap));
            if (!unit.empty() && !starts_number(unit))
                joined_unit = typed.substr(0, gap) + std::string(unit);
        }
        const char* units = unit_words(v.kind);
        if (units != nullptr)
            if (std::optional<double> n = with_unit(joined_unit, v.kind))
                return n;
        if (units != nullptr && number_then_word(typed))
            problem(std::string(v.name) + " " + shown(v.text) + " has a unit this import does " +
                    "not take (" + units + ")");
        else
            problem(std::string(v.name) + " " + shown(v.text) + " is no number");
        return std::nullopt;
    }

    // A value in the record's unit; a missing one is 0 where zero is
    // allowed (a value not known).
    std::optional<double> record_value(const import_value& v, bool zero_allowed) {
        if (!given(v)) {
            if (zero_allowed)
                return 0.0;
            problem(std::string(v.name) + " is missing");
            return std::nullopt;
        }
        std::optional<double> n = number(v);
        if (!n)
            return std::nullopt;
        std::string what = std::string(v.name) + " " + std::string(trimmed(v.text));
        if (*n < 0 || (*n == 0 && !zero_allowed)) {
            problem(std::string(v.name) + " " +
                    value_problem_text(zero_allowed ? value_problem::below_zero
                                                    : value_problem::not_above_zero) +
                    ", not " + std::string(trimmed(v.text)));
            return std::nullopt;
        }
        // The piston's area stands for the diameter of a circle of that area.
        if (v.kind == quantity_kind::area)
            return fitting(what + " gives a diameter that", std::sqrt(4 * *n / std::acos(-1.0)));
        return fitting(what, *n, zero_allowed);
    }

    // The record keeps reals below 100000000 with three decimals, as the
    // kept designs' drivers do (driver_check.hpp): a value that would be
    // stored as 100000000.000 or more is refused as driver entry refuses it,
    // and a positive one that would read back as zero too, so that every
    // value stored reads back and imports again. -0 is stored as 0.
    std::optional<double> fitting(const std::string& what, double value,
                                  bool zero_allowed = false) {
        value_problem p = record_value_problem(value, zero_allowed);
        if (p != value_problem::none) {
            problem(what + " " + value_problem_text(p));
            return std::nullopt;
        }
        return value + 0.0;
    }

    std::optional<double> derived(const import_value& q, const std::string& from, double value,
                                  const std::string& condition) {
        if (!(value > 0)) {
            problem("no " + std::string(q.name) + " can be derived from " + from +
                    (condition.empty() ? "" : ": " + condition));
            return std::nullopt;
        }
        return fitting("the " + std::string(q.name) + " derived from " + from, value);
    }

    std::int16_t rms(const import_value& v) {
        if (!given(v))
            return 0;
        std::optional<double> n = number(v);
        if (!n)
            return 0;
        std::string typed(trimmed(v.text));
        if (*n < 0)
            problem(std::string(v.name) + " must not be below zero, not " + typed);
        else if (*n >= 32768)
            problem(std::string(v.name) + " " + typed + " is too large to store");
        return to_int16(*n);
    }

    template <std::size_t size>
    void text(const import_value& v, char (&field)[size], bool required, const std::string& where) {
        if (required && blank(v.text)) {
            problem(std::string(v.name) + " is missing");
            return;
        }
        std::optional<std::string> bytes = utf8_to_cp437_text(v.text);
        if (!bytes) {
            problem(std::string(v.name) + " is no UTF-8 text of characters code page 437 has");
            return;
        }
        bool control_replaced = false;
        for (char& c : *bytes) {
            // An "@" would split the record's first line, a line break or
            // another control character would break the record apart, and
            // every listing shows a control character (DEL too) in caret
            // notation, which would not import back as the same byte.
            if (c == '@') {
                c = ' ';
                ++separators_replaced;
            } else if (static_cast<unsigned char>(c) < 32 || c == '\x7f') {
                c = ' ';
                control_replaced = true;
            }
        }
        if (control_replaced)
            notes.push_back(where + ": line breaks and control characters in " +
                            std::string(v.name) + " became spaces");
        if (bytes->size() > size - 1) {
            bytes->resize(size - 1);
            ++texts_cut;
        }
        // What is left must still be a text, or the record would not import
        // again.
        if (required && blank(*bytes)) {
            problem(std::string(v.name) + " " + shown(v.text) +
                    " holds no text besides separators and blanks");
            return;
        }
        std::memcpy(field, bytes->data(), bytes->size());
        field[bytes->size()] = '\0';
    }

    // What the row gives beside the record, each above zero where given,
    // the voice coil as --le or --vc-k with --vc-n make it.
    driver_extras extras(const import_row& row) {
        auto value = [&](driver_field field) {
            const import_value& v = row[field];
            if (!given(v))
                return 0.0;
            std::optional<double> n = number(v);
            if (!n)
                return 0.0;
            if (!(*n > 0)) {
                problem(std::string(v.name) + " " +
                        value_problem_text(value_problem::not_above_zero) + ", not " +
                        std::string(trimmed(v.text)));
                return 0.0;
            }
            return *n;
        };
        driver_extras x;
        x.bl_tm = value(driver_field::bl);
        x.mms_kg = value(driver_field::mms) / 1000;
        x.sd_m2 = value(driver_field::piston) * metres_per_inch * metres_per_inch;
        double le_mh = value(driver_field::le);
        double k = value(driver_field::vc_k);
        double n = value(driver_field::vc_n);
        std::string n_name(row[driver_field::vc_n].name);
        if (n > 1)
            problem(n_name + " must be above 0 and at most 1, not " +
                    std::string(trimmed(row[driver_field::vc_n].text)));
        else if (n > 0 && k == 0 && le_mh == 0)
            problem(n_name + " is the exponent of a voice coil: give its " +
                    std::string(row[driver_field::le].name) + " or " +
                    std::string(row[driver_field::vc_k].name));
        double exponent = n > 0 ? n : 1;
        // K and n are the coil's own; Le, what they give at 1 kHz, is taken
        // where K is not given.
        if (k > 0)
            x.voice_coil = {k, exponent};
        else if (le_mh > 0)
            x.voice_coil = coil_with_inductance(le_mh / 1000, exponent);
        return x;
    }

    // The Q values as driver entry completes them: Qts from Qes and Qms,
    // Qms from Qts and Qes, Qes from Qts and Qms by the same relation, and
    // without either Qes = 1.1 Qts.
    void qs(const import_row& row, driver& d) {
        std::optional<double> qes, qms, qts;
        bool readable = true;
        const std::pair<const import_value*, std::optional<double>*> typed[] = {
            {&row[driver_field::qes], &qes},
            {&row[driver_field::qms], &qms},
            {&row[driver_field::qts], &qts}};
        for (auto [v, q] : typed) {
            if (!given(*v))
                continue;
            *q = record_value(*v, false);
            readable = readable && q->has_value();
        }
        if (!readable)
            return;
        const import_value& es_value = row[driver_field::qes];
        const import_value& ms_value = row[driver_field::qms];
        const import_value& ts_value = row[driver_field::qts];
        std::string es(es_value.name), ms(ms_value.name), ts(ts_value.name);
        if (!qts) {
            if (!qes || !qms) {
                problem(ts + " is missing (give " + ts + ", or " + es + " and " + ms + ")");
                return;
            }
            qts = derived(ts_value, es + " and " + ms, total_q(*qes, *qms), "");
        } else if (qes && !qms) {
            qms = derived(ms_value, ts + " and " + es, mechanical_q(*qts, *qes),
                          es + " must be above " + ts);
        } else if (!qes && qms) {
            qes = derived(es_value, ts + " and " + ms, mechanical_q(*qts, *qms),
                          ms + " must be above " + ts);
        } else if (!qes) {
            qes = derived(es_value, ts, electrical_q_from_total(*qts), "");
            if (qes)
                qms = derived(ms_value, ts, mechanical_q(*qts, *qes), "");
        }
        if (qes && qms && qts) {
            d.qes = *qes;
            d.qms = *qms;
            d.qts = *qts;
        }
    }
};

} // namespace

std::vector<std::string> read_csv_rows(std::string_view bytes, const row_sink& take) {
    csv_reading r{.take = take};
    split_csv(bytes, r);
    if (r.columns.empty())
        throw refused_input("the file is empty; it needs a header row naming its columns");
    if (r.split_problem_count > 0) {
        std::vector<std::string> lines = r.split_problems;
        if (r.split_problem_count > lines.size())
            lines.push_back("and " + std::to_string(r.split_problem_count - lines.size()) +
                            " more rows");
        throw refused_input("the CSV cannot be split into the header's columns; nothing was "
                            "added:",
                            lines);
    }
    return r.notes;
}

std::vector<std::string> read_qspeakers_rows(std::string_view bytes, const row_sink& take) {
    xml_parser_owner parser;
    xml_reading r{.parser = parser.get(), .take = take};
    XML_SetUserData(parser.get(), &r);
    XML_SetElementHandler(parser.get(), start_element, end_element);
    XML_SetNotStandaloneHandler(parser.get(), not_standalone);
    // Fed in parts, as XML_Parse takes an int's length.
    constexpr std::size_t part = 1 << 20;
    std::size_t from = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        std::size_t size = std::min(part, bytes.size() - from);
        bool last = from + size == bytes.size();
        status = XML_Parse(parser.get(), bytes.data() + from, static_cast<int>(size), last);
        from += size;
        if (status != XML_STATUS_OK || last)
            break;
    } while (true);
    if (r.failure)
        std::rethrow_exception(r.failure);
    if (status != XML_STATUS_OK) {
        std::string why = !r.problem.empty()
                              ? r.problem
                              : std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) +
                                    ", line " +
                                    std::to_string(XML_GetCurrentLineNumber(parser.get()));
        throw refused_input("no XML this import reads (" + why + ")");
    }
    if (r.speakers == 0)
        throw refused_input("no <speaker> element under the root element");
    return {};
}

std::string csv_import_columns() {
    std::vector<std::string> fields;
    for (std::size_t f = 0; f < driver_field_count; ++f)
        fields.push_back(names_of(static_cast<driver_field>(f)));
    return joined(fields, "; ");
}

import_rows csv_import_rows(std::string_view bytes) {
    import_rows result;
    result.notes = read_csv_rows(bytes, [&](const import_row& row) { result.rows.push_back(row); });
    return result;
}

import_rows qspeakers_import_rows(std::string_view bytes) {
    import_rows result;
    result.notes =
        read_qspeakers_rows(bytes, [&](const import_row& row) { result.rows.push_back(row); });
    return result;
}

void add_row(const import_row& row, import_result& result) {
    ++result.rows;
    row_check check;
    driver d{};
    check.text(row[driver_field::brand], d.brand, true, row.where);
    check.text(row[driver_field::model], d.model, true, row.where);
    check.text(row[driver_field::notes], d.name, false, row.where);
    std::optional<double> fs = check.record_value(row[driver_field::fs], false);
    std::optional<double> vas = check.record_value(row[driver_field::vas], false);
    std::optional<double> re = check.record_value(row[driver_field::re], false);
    std::optional<double> size = check.record_value(row[driver_field::size], false);
    std::optional<double> xmax = check.record_value(row[driver_field::xmax], true);
    d.rms = check.rms(row[driver_field::rms]);
    check.qs(row, d);
    driver_extras x = check.extras(row);
    if (!check.problems.empty()) {
        result.skipped.push_back(row.where + " skipped: " + joined(check.problems, "; "));
        return;
    }
    d.fs = *fs;
    d.vas = *vas;
    d.re = *re;
    d.size = *size;
    d.xmax = *xmax;
    result.drivers.push_back(d);
    result.extras.push_back(x);
    result.with_extras += has_extras(x) ? 1 : 0;
    result.notes.insert(result.notes.end(), check.notes.begin(), check.notes.end());
    result.texts_cut += check.texts_cut;
    result.separators_replaced += check.separators_replaced;
}

import_result drivers_of_rows(const std::vector<import_row>& rows) {
    import_result result;
    for (const import_row& row : rows)
        add_row(row, result);
    return result;
}

std::string import_summary(const import_result& result, const std::string& filename) {
    return std::to_string(result.drivers.size()) + " drivers added to " + filename + "; " +
           std::to_string(result.skipped.size()) + " rows skipped; " +
           std::to_string(result.texts_cut) + " texts cut; " +
           std::to_string(result.separators_replaced) + " \"@\" replaced";
}

void check_driver_file_target(const std::string& filename) {
    file_status status = status_of(filename.c_str());
    switch (status.kind) {
    case file_kind::missing:
        return;
    case file_kind::regular:
        if (std::string why = write_access_problem(filename.c_str()); !why.empty())
            throw command_failure("Sorry, " + filename + " cannot be written (" + why + ").");
        return;
    case file_kind::unknown:
        throw command_failure("Sorry, " + filename + " cannot be written (" + status.reason + ").");
    default:
        throw refused_input("Sorry, " + filename + " is " + kind_text(status.kind) +
                            ", not a driver file.");
    }
}

drivers_added add_drivers_to_file(const std::string& filename, const std::vector<driver>& drivers) {
    std::string records;
    for (const driver& d : drivers)
        records += driver_record_text(d);
    if (status_of(filename.c_str()).kind == file_kind::missing) {
        change_result made = create_file_with_content(filename.c_str(), records);
        if (made.ok())
            return {drivers.size(), true};
        if (made.result == change_result::outcome::failed)
            throw command_failure("Sorry, " + filename + " cannot be written (" + made.reason +
                                  ").");
        // Another program made the file meanwhile: add to it as it is now.
    }
    drivers_added added;
    change_result changed = change_file(filename.c_str(), [&](std::string_view current) {
        content_with_drivers content = content_with_addition(current, records, drivers.size());
        added.total = content.drivers;
        return std::optional<file_change>(
            file_change{file_change::way::replace, std::move(content.bytes)});
    });
    if (!changed.ok())
        throw command_failure("Sorry, the drivers were not added (" + changed.reason + "); " +
                              filename + " is unchanged.");
    return added;
}

} // namespace tuneloft
