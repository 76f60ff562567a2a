#include "engine/data_file.hpp"

#include "engine/formatted_text.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tuneloft {

namespace {

constexpr int end_of_file_mark = 26; // Ctrl-Z

// The bytes a record is read from: an open file, a file's content in
// memory (where the position is an offset the caller can keep), or parts of
// a file handed over one after another.
struct file_source {
    std::FILE* in;
    int get() { return std::getc(in); }
    void put_back(int c) { std::ungetc(c, in); }
};

struct memory_source {
    std::string_view bytes;
    std::size_t position = 0;
    int get() {
        return position < bytes.size() ? static_cast<unsigned char>(bytes[position++]) : EOF;
    }
    void put_back(int) { --position; }
    std::uint64_t offset() const { return position; }
};

struct parts_source {
    const byte_parts& next_part;
    std::string part{};
    std::size_t position = 0;
    std::uint64_t start = 0; // of `part` in the whole
    bool failed = false;
    int get() {
        if (position == part.size()) {
            if (failed)
                return EOF;
            start += part.size();
            position = 0;
            part.clear();
            if (!next_part(part)) {
                failed = true;
                part.clear();
            }
            if (part.empty())
                return EOF;
        }
        return static_cast<unsigned char>(part[position++]);
    }
    // Only ever the byte just read, which is still in `part`.
    void put_back(int) { --position; }
    std::uint64_t offset() const { return start + position; }
};

// What a record's lines showed besides their text: a control character no
// text file holds, or a line too long for a driver record.
struct line_facts {
    bool binary = false;
    bool too_long = false;
};

// One line without its line feed and carriage returns; false when the file
// has ended before anything of a line could be read. A line that reaches
// `longest` bytes is left there: its record is no driver.
template <typename Source>
bool read_line(Source& in, std::string& line, line_facts& facts,
               std::size_t longest = std::string::npos) {
    line.clear();
    bool read_any = false;
    for (;;) {
        int c = in.get();
        if (c == EOF)
            return read_any;
        if (c == end_of_file_mark) {
            in.put_back(c);
            return read_any;
        }
        read_any = true;
        if (c == '\n')
            return true;
        if (c == '\r')
            continue;
        // Bytes no line of a text file holds: the control characters but tab,
        // carriage return and line feed. A record with one of them is binary
        // data, or a number line cut short by a NUL.
        if (c < 32 && c != '\t')
            facts.binary = true;
        if (line.size() == longest) {
            facts.too_long = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

// White space as formatted input skips it, independent of the locale.
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool starts_number(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// "%lf": the next number of the line into target, or false (target kept)
// when it does not convert. Infinities and NaNs do not convert: no record
// ever holds one.
bool scan_double(const char*& p, double& target) {
    while (is_white(*p))
        ++p;
    if (!starts_number(*p))
        return false;
    char* end = nullptr;
    double value = std::strtod(p, &end);
    if (end == p || !std::isfinite(value))
        return false;
    target = value;
    p = end;
    return true;
}

// "%d" into a 16-bit field; a value outside its range does not convert.
bool scan_int16(const char*& p, std::int16_t& target) {
    while (is_white(*p))
        ++p;
    if (!starts_number(*p))
        return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || value < INT16_MIN || value > INT16_MAX)
        return false;
    target = static_cast<std::int16_t>(value);
    p = end;
    return true;
}

// Conversion stops at the first field that does not convert; that field and
// the later ones keep their values.
void parse_second_line(const char* p, driver& d) {
    (void)(scan_double(p, d.qes) && scan_double(p, d.qms) && scan_double(p, d.qts) &&
           scan_double(p, d.vas) && scan_double(p, d.fs));
}

void parse_third_line(const char* p, driver& d) {
    (void)(scan_double(p, d.xmax) && scan_double(p, d.re) && scan_double(p, d.size) &&
           scan_int16(p, d.rms));
}

// Copies up to the next "@" or the end of the line into a field of `size`
// bytes, cutting what does not fit, and steps over the "@".
template <std::size_t size> void take_text(const char*& p, char (&field)[size]) {
    std::size_t n = 0;
    while (*p != '\0' && *p != '@') {
        if (n < size - 1)
            field[n++] = *p;
        ++p;
    }
    field[n] = '\0';
    if (*p == '@')
        ++p;
}

template <typename Source>
int read_record(Source& in, driver& new_d, line_facts& facts,
                std::size_t longest = std::string::npos) {
    new_d = driver{};
    std::string line;
    if (!read_line(in, line, facts, longest))
        return no_more_records;
    get_strings(line.c_str(), new_d);
    // Every driver record has an "@" on its first line. A record without one
    // is no driver: another kind of text file, or the records of a file that
    // lost a line somewhere before, shifted by it.
    bool separated = line.find('@') != std::string::npos;
    if (!read_line(in, line, facts, longest))
        return record_truncated;
    parse_second_line(line.c_str(), new_d);
    if (!read_line(in, line, facts, longest))
        return record_truncated;
    parse_third_line(line.c_str(), new_d);
    if (!separated)
        facts.binary = true;
    return record_complete;
}

// The driver records a source begins with, each handed to `take` (which
// returns false to stop), with the offset after the last one.
template <typename Source, typename Take> std::uint64_t take_driver_records(Source& in, Take take) {
    std::uint64_t end = 0;
    for (;;) {
        driver d;
        line_facts facts;
        if (read_record(in, d, facts, longest_record_line) != record_complete || facts.binary ||
            facts.too_long)
            return end;
        end = in.offset();
        if (!take(d))
            return end;
    }
}

} // namespace

int read_driver_record(std::FILE* in_ptr, driver& new_d) {
    file_source in{in_ptr};
    line_facts facts;
    return read_record(in, new_d, facts);
}

driver_records read_driver_records(std::string_view bytes, std::size_t limit) {
    driver_records result;
    memory_source in{bytes};
    if (limit == 0)
        return result;
    result.end = take_driver_records(in, [&](const driver& d) {
        result.drivers.push_back(d);
        return result.drivers.size() < limit;
    });
    return result;
}

record_span driver_record_span(std::string_view bytes) {
    record_span span;
    memory_source in{bytes};
    span.end = take_driver_records(in, [&](const driver&) {
        ++span.count;
        return true;
    });
    return span;
}

streamed_records stream_driver_records(const byte_parts& next_part,
                                       const std::function<bool(const driver&)>& take) {
    streamed_records result;
    parts_source in{.next_part = next_part};
    result.end = take_driver_records(in, [&](const driver& d) {
        ++result.count;
        return take(d);
    });
    result.read_failed = in.failed;
    return result;
}

void get_strings(const char* line, driver& new_d) {
    take_text(line, new_d.brand);
    take_text(line, new_d.model);
    take_text(line, new_d.name);
}

std::string driver_record_text(const driver& d) {
    // Each text of a record is terminated within its field; the lengths only
    // guard the fixed arrays, as "%.19s@%.9s@%.39s@" would.
    std::string out;
    out.reserve(128);
    out.append(d.brand, strnlen(d.brand, sizeof d.brand - 1)).append("@");
    out.append(d.model, strnlen(d.model, sizeof d.model - 1)).append("@");
    out.append(d.name, strnlen(d.name, sizeof d.name - 1)).append("@\r\n");
    // "%.3f %.3f %.3f %.3f %.3f", then "%.3f %.3f %.3f %d".
    for (double value : {d.qes, d.qms, d.qts, d.vas, d.fs}) {
        append_fixed(out, value, 3);
        out += ' ';
    }
    out.back() = '\r';
    out += '\n';
    for (double value : {d.xmax, d.re, d.size}) {
        append_fixed(out, value, 3);
        out += ' ';
    }
    out.append(std::to_string(d.rms)).append("\r\n");
    return out;
}

bool write_driver_to_file(std::FILE* fp, driver d) {
    std::string text = driver_record_text(d);
    return std::fwrite(text.data(), 1, text.size(), fp) == text.size();
}

} // namespace tuneloft
