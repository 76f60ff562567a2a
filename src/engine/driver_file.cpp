#include "engine/driver_file.hpp"

#include <cstdint>
#include <cstring>

namespace tuneloft {

namespace {

// Only a strictly greater brand moves, so drivers of one brand keep their
// order; bytes compare unsigned, a text that begins another sorts first.
bool brand_after(const driver& a, const driver& b) {
    return std::strncmp(a.brand, b.brand, sizeof a.brand) > 0;
}

} // namespace

driver_file read_driver_file(const char* filename, std::size_t limit) {
    driver_file file;
    file_content content = read_whole_file(filename);
    file.result = content.result;
    file.kind = content.kind;
    file.reason = std::move(content.reason);
    if (content.result != file_content::outcome::read)
        return file;
    driver_records records = read_driver_records(content.bytes, limit);
    file.drivers = std::move(records.drivers);
    file.end = records.end;
    file.bytes = std::move(content.bytes);
    return file;
}

streamed_records each_driver_of(file_reader& reader,
                                const std::function<bool(const driver&)>& take) {
    std::uint64_t offset = 0;
    return stream_driver_records(
        [&](std::string& part) {
            bool read = reader.read_part(offset, part);
            offset += part.size();
            return read;
        },
        take);
}

std::string rewritten_content(const driver* drivers, int count, int left_out,
                              std::string_view bytes, std::size_t end) {
    std::string content;
    for (int i = 0; i < count; ++i)
        if (i != left_out)
            content += driver_record_text(drivers[i]);
    if (end < bytes.size())
        content.append(bytes.substr(end));
    return content;
}

void sort_by_brand(driver* drivers, int count) {
    int bound = count - 1;
    while (bound > 0) {
        int last_exchange = 0;
        for (int i = 0; i < bound; ++i) {
            if (brand_after(drivers[i], drivers[i + 1])) {
                swap(drivers[i], drivers[i + 1]);
                last_exchange = i;
            }
        }
        bound = last_exchange;
    }
}

void swap(driver& d1, driver& d2) {
    driver temp = d1;
    d1 = d2;
    d2 = temp;
}

namespace {

file_change addition_at(std::string_view current, std::size_t end, const std::string& record) {
    std::string before(current.substr(0, end));
    if (!before.empty() && before.back() != '\n')
        before += "\r\n";
    if (end == current.size())
        return {file_change::way::append, before.substr(end) + record};
    return {file_change::way::replace, before + record + std::string(current.substr(end))};
}

} // namespace

file_change addition_to(std::string_view current, const std::string& record) {
    return addition_at(current, driver_record_span(current).end, record);
}

content_with_drivers content_with_addition(std::string_view current, const std::string& records,
                                           std::size_t count) {
    record_span span = driver_record_span(current);
    file_change change = addition_at(current, span.end, records);
    content_with_drivers result;
    result.drivers = span.count + count;
    if (change.how == file_change::way::append)
        result.bytes.append(current).append(change.bytes);
    else
        result.bytes = std::move(change.bytes);
    return result;
}

} // namespace tuneloft
