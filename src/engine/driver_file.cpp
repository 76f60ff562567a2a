/*
 * Loads the driver records at the start of a data file and works out the bytes that a rewrite or
 * an addition would put in it; writing them is left to the caller. read_driver_file gives the
 * drivers, the offset where they end and a mark of the whole content. rewrite_of_loaded needs that
 * same end and mark to replace the records and carry over what follows them. The additions take no
 * mark: they find the end of the records anew in the content they are given.
 */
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

// FNV-1a over the file's bytes, a part at a time: with the size, what tells
// a file another program changed since it was loaded from the one loaded,
// without keeping its bytes.
struct fingerprint_state {
    std::uint64_t hash = 14695981039346656037u;
    // The hash carries over from call to call, so a file added in parts of any size gets the same
    // value as one added whole; the marks of read_driver_file and mark_of can be compared only
    // because of this.
    void add(std::string_view bytes) {
        for (char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211u;
        }
    }
};

} // namespace

driver_file read_driver_file(const char* filename, std::size_t limit) {
    driver_file file;
    file_reader reader;
    file.result = reader.open(filename);
    file.kind = reader.kind();
    file.reason = reader.reason();
    if (file.result != file_content::outcome::read)
        return file;
    // Every part read is marked, those the records came from and then the
    // rest of the file.
    std::uint64_t offset = 0;
    fingerprint_state state;
    auto next_part = [&](std::string& part) {
        if (!reader.read_part(offset, part))
            return false;
        offset += part.size();
        state.add(part);
        return true;
    };
    bool failed = false;
    // The callback stores a driver before it compares the count, so a limit of 0 has to skip the
    // pass or one driver would still be taken. The file is then only marked.
    if (limit > 0) {
        streamed_records records = stream_driver_records(next_part, [&](const driver& d) {
            file.drivers.push_back(d);
            return file.drivers.size() < limit;
        });
        file.end = records.end;
        failed = records.read_failed;
    }
    // The record pass may stop well before the end of the file, so reading goes on from the same
    // offset until a part comes back empty. Without this the mark would cover only the beginning
    // and never match mark_of for the whole content.
    for (std::string part; !failed;) {
        failed = !next_part(part);
        if (part.empty())
            break;
    }
    // A failure after the last record also discards the drivers, since without a full mark the
    // list could not be checked against the file later.
    if (failed) {
        file.result = file_content::outcome::not_read;
        file.reason = reader.reason();
        file.drivers.clear();
        return file;
    }
    file.mark = {offset, state.hash};
    return file;
}

content_mark mark_of(std::string_view bytes) {
    fingerprint_state state;
    state.add(bytes);
    return {bytes.size(), state.hash};
}

std::optional<file_change> rewrite_of_loaded(std::string_view current, const content_mark& loaded,
                                             std::size_t end, const driver* drivers, int count,
                                             int left_out) {
    // Equal marks mean that `end`, an offset found at loading, still falls at the same place in
    // `current`.
    if (mark_of(current) != loaded || end > current.size())
        return std::nullopt;
    return file_change{file_change::way::replace,
                       rewritten_content(drivers, count, left_out, current, end)};
}

streamed_records each_driver_of(file_reader& reader,
                                const std::function<bool(const driver&)>& take) {
    // Starts at 0 whatever was read through this reader before. Unlike read_driver_file, nothing
    // is read after `take` stops the pass, and no mark is made.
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
        // Everything past the last exchange is already in order, so the next pass ends there. B,
        // A, C, D exchanges only at 0, which makes the bound 0 and ends the sort after one pass; a
        // count of 0 or 1 never enters the loop.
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
    // Only the bytes past the current end are appended: the record, preceded by the line end if
    // one was added above. For 100 bytes without a final newline, `before` has 102 and the substr
    // gives those last two.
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
    // `count` is the caller's word for how many drivers `records` holds; it is not checked here.
    result.drivers = span.count + count;
    if (change.how == file_change::way::append)
        result.bytes.append(current).append(change.bytes);
    else
        result.bytes = std::move(change.bytes);
    return result;
}

} // namespace tuneloft
