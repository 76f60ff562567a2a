/*
 * Opens a file of drivers, tells from its first part whether it is a JSON library, and hands out
 * its drivers in file order or finds one by what a user typed. A library is parsed whole in the
 * constructor and walked in memory; a data file stays open and is streamed again on each pass.
 * Both walks number from 1, so a number means the same driver in each. A lookup is one such pass,
 * by number for digits alone, else through a matcher that sees all the drivers before it chooses.
 */
#include "designs/driver_source.hpp"

#include "design_file/bounded_json.hpp"
#include "designs/failures.hpp"
#include "designs/plain_text.hpp"
#include "engine/driver_file.hpp"
#include "platform/console/cp437.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace tuneloft {

namespace {

// The most candidates a refusal lists; the rest are counted.
constexpr std::size_t most_candidates = 20;

bool is_driver_number(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::size_t number_in(std::string_view name) {
    // Nine digits (at most 999999999) fit even a 32-bit unsigned long, so std::stoul cannot throw
    // out_of_range. A longer number becomes 0, which no driver has, and so ends as not found.
    return name.size() > 9 ? 0 : std::stoul(std::string(name));
}

refused_input no_such_number(std::string_view name, std::size_t count) {
    return refused_about("driver", "there is no driver " + std::string(name) + "; the file holds " +
                                       std::to_string(count) + " (1 to " + std::to_string(count) +
                                       ")");
}

// The drivers a name matches, taken one at a time in file order: the one
// whose whole label it is wins; else the only one whose label holds it.
class name_match {
  public:
    explicit name_match(std::string_view name) : wanted_(name), key_(lower_case(name)) {}

    void consider(const library_driver& entry, std::size_t number) {
        const driver& d = entry.s;
        std::string label = lower_case(driver_label(d));
        bool exact = label == key_;
        // An exact match is counted as a candidate too, so two drivers with the same label end as
        // an ambiguity that lists both. With "acme w8", the labels "Acme W8" and "Acme W8 II" give
        // one exact match and two candidates, and the exact one is chosen.
        if (exact && ++exact_count_ == 1)
            exact_ = entry;
        // Every string holds the empty one, so without the test of key_ an empty name would match
        // all the drivers.
        if (!exact && (key_.empty() || label.find(key_) == std::string::npos))
            return;
        if (++candidate_count_ == 1)
            candidate_ = entry;
        if (lines_.size() < most_candidates)
            lines_.push_back("  " + std::to_string(number) + "  " + driver_label(d));
    }

    library_driver chosen() const {
        if (exact_count_ == 1)
            return *exact_;
        if (candidate_count_ == 1)
            return *candidate_;
        if (candidate_count_ == 0)
            throw refused_about("driver", "no driver matches \"" + wanted_ + "\"");
        std::vector<std::string> lines = lines_;
        if (candidate_count_ > lines.size())
            lines.push_back("  and " + std::to_string(candidate_count_ - lines.size()) + " more");
        throw refused_about("driver",
                            "\"" + wanted_ + "\" matches " + std::to_string(candidate_count_) +
                                " drivers; name one by its number or more of its name:",
                            lines);
    }

  private:
    std::string wanted_, key_;
    std::size_t exact_count_ = 0, candidate_count_ = 0;
    std::optional<library_driver> exact_, candidate_;
    std::vector<std::string> lines_;
};

} // namespace

driver_source::driver_source(const std::string& filename) : filename_(filename) {
    switch (reader_.open(filename.c_str())) {
    case file_content::outcome::missing:
        throw refused_input("Sorry, " + filename + " was not found.");
    case file_content::outcome::not_a_file:
        throw refused_input("Sorry, " + filename + " is " + kind_text(reader_.kind()) +
                            ", not a driver file.");
    case file_content::outcome::not_opened:
    case file_content::outcome::not_read:
        throw command_failure("Sorry, " + filename + " could not be read (" + reader_.reason() +
                              ").");
    case file_content::outcome::read:
        break;
    }
    std::string head;
    if (!reader_.read_part(0, head))
        throw command_failure("Sorry, " + filename + " could not be read (" + reader_.reason() +
                              ").");
    if (!looks_like_driver_library(head))
        return;
    std::string bytes = head;
    // Each part is read at the offset reached so far, and an empty part marks the end. The size
    // test stops the reading at the first part that passes the bound, so a huge file is not taken
    // whole into memory; exactly 64 MiB is still accepted.
    for (std::string part; bytes.size() <= driver_library_bounds.most_bytes; bytes += part) {
        if (!reader_.read_part(bytes.size(), part))
            throw command_failure("Sorry, " + filename + " could not be read (" + reader_.reason() +
                                  ").");
        if (part.empty())
            break;
    }
    if (bytes.size() > driver_library_bounds.most_bytes)
        throw refused_input("Sorry, " + filename + " is larger than " +
                            byte_count_text(driver_library_bounds.most_bytes) +
                            ", more than a driver library holds; it was not read.");
    library_ = parse_driver_library(bytes, filename);
}

std::size_t driver_source::each_library_driver(
    const std::function<bool(const library_driver&, std::size_t number)>& take) {
    // The two walks call each other, but library_ is set only in the constructor, so one of them
    // always does the work itself.
    if (library_) {
        std::size_t number = 0;
        for (const library_driver& d : *library_)
            if (!take(d, ++number))
                break;
        return library_->size();
    }
    return each_driver([&](const driver& d, std::size_t number) { return take({d, {}}, number); });
}

std::size_t
driver_source::each_driver(const std::function<bool(const driver&, std::size_t number)>& take) {
    if (library_)
        return each_library_driver(
            [&](const library_driver& d, std::size_t number) { return take(d.s, number); });
    std::size_t number = 0;
    streamed_records pass =
        each_driver_of(reader_, [&](const driver& d) { return take(d, ++number); });
    // Tested before the count: a read that fails before the first driver leaves nothing counted
    // and would otherwise be reported as a file without drivers.
    if (pass.read_failed)
        throw command_failure("Sorry, " + filename_ + " could not be read (" + reader_.reason() +
                              ").");
    if (pass.count == 0)
        throw refused_input("Sorry, " + filename_ + " holds no drivers.");
    return pass.count;
}

std::vector<driver> load_all_drivers(const std::string& filename) {
    driver_source source(filename);
    std::vector<driver> drivers;
    source.each_driver([&](const driver& d, std::size_t) {
        drivers.push_back(d);
        return true;
    });
    return drivers;
}

std::string driver_text(const char* field, std::size_t size) {
    // A field that fills its array has no closing zero byte, so strnlen stops at the array's size.
    return cp437_text_to_shown_utf8(std::string_view(field, strnlen(field, size)));
}

std::string driver_json_text(const char* field, std::size_t size) {
    return cp437_text_to_utf8(std::string_view(field, strnlen(field, size)));
}

std::string driver_label(const driver& d) {
    return driver_text(d.brand, sizeof d.brand) + " " + driver_text(d.model, sizeof d.model);
}

library_driver find_library_driver(driver_source& source, std::string_view name) {
    if (is_driver_number(name)) {
        std::size_t wanted = number_in(name);
        std::optional<library_driver> found;
        std::size_t count =
            source.each_library_driver([&](const library_driver& d, std::size_t number) {
                if (number == wanted)
                    found = d;
                // Stops the pass at the driver wanted. The count is used only when none was found,
                // and then the pass has gone to the end, so it is the file's total.
                return !found;
            });
        if (!found)
            throw no_such_number(name, count);
        return *found;
    }
    // Digits alone never get here: a model called "1040" has to be asked for by its number in the
    // file or with more of its label.
    name_match match(name);
    source.each_library_driver([&](const library_driver& d, std::size_t number) {
        match.consider(d, number);
        return true;
    });
    return match.chosen();
}

driver find_driver(driver_source& source, std::string_view name) {
    return find_library_driver(source, name).s;
}

} // namespace tuneloft
