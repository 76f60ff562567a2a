#include "engine/data_file.hpp"

#include "engine/formatted_text.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace tuneloft {

namespace {

constexpr int end_of_file_mark = 26; // Ctrl-Z

// The bytes a record is read from: an open file, or a file's content in
// memory (where the position is an offset the caller can keep).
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
};

// One line without its line feed and carriage returns; false when the file
// has ended before anything of a line could be read.
template <typename Source> bool read_line(Source& in, std::string& line) {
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
        if (c != '\r')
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

template <typename Source> int read_record(Source& in, driver& new_d) {
    new_d = driver{};
    std::string line;
    if (!read_line(in, line))
        return no_more_records;
    get_strings(line.c_str(), new_d);
    if (!read_line(in, line))
        return record_truncated;
    parse_second_line(line.c_str(), new_d);
    if (!read_line(in, line))
        return record_truncated;
    parse_third_line(line.c_str(), new_d);
    return record_complete;
}

// Bytes no line of a text file holds: the control characters but tab,
// carriage return and line feed. A record with one of them is binary data,
// or a number line cut short by a NUL, and is not taken as a driver.
bool is_text(std::string_view record) {
    for (char c : record) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// Every driver record has an "@" on its first line. A record without one is
// no driver: another kind of text file, or the records of a file that lost
// a line somewhere before, shifted by it.
bool first_line_has_separator(std::string_view record) {
    std::size_t line_end = record.find('\n');
    return record.substr(0, line_end).find('@') != std::string_view::npos;
}

} // namespace

int read_driver_record(std::FILE* in_ptr, driver& new_d) {
    file_source in{in_ptr};
    return read_record(in, new_d);
}

driver_records read_driver_records(std::string_view bytes, std::size_t limit) {
    driver_records result;
    memory_source in{bytes};
    while (result.drivers.size() < limit) {
        std::size_t start = in.position;
        driver d;
        if (read_record(in, d) != record_complete)
            break;
        std::string_view record = bytes.substr(start, in.position - start);
        if (!is_text(record) || !first_line_has_separator(record))
            break;
        result.drivers.push_back(d);
        result.end = in.position;
    }
    return result;
}

void get_strings(const char* line, driver& new_d) {
    take_text(line, new_d.brand);
    take_text(line, new_d.model);
    take_text(line, new_d.name);
}

std::string driver_record_text(const driver& d) {
    // The precisions only guard the fixed arrays; every text of a record is
    // terminated within its field.
    std::string out = formatted("%.19s@%.9s@%.39s@\r\n", d.brand, d.model, d.name);
    out += formatted("%.3f %.3f %.3f %.3f %.3f\r\n", d.qes, d.qms, d.qts, d.vas, d.fs);
    out += formatted("%.3f %.3f %.3f %d\r\n", d.xmax, d.re, d.size, static_cast<int>(d.rms));
    return out;
}

bool write_driver_to_file(std::FILE* fp, driver d) {
    std::string text = driver_record_text(d);
    return std::fwrite(text.data(), 1, text.size(), fp) == text.size();
}

} // namespace tuneloft
