/*
 * Recognises, parses and writes driver libraries, which are JSON arrays holding one object per
 * driver, and adds drivers to such a file. is_driver_library_target decides from a file's name and
 * content whether it takes library entries; add_drivers_to_library then parses what the file
 * holds, appends the new drivers and replaces the whole text. Bad input is thrown as refused_input
 * and a failed write as command_failure. No state is kept between calls.
 */
#include "designs/driver_library.hpp"

#include "design_file/saved_design.hpp"
#include "designs/driver_columns.hpp"
#include "designs/failures.hpp"
#include "engine/voice_coil.hpp"
#include "storage/safe_file.hpp"

#include <cmath>
#include <optional>

namespace tuneloft {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* inductance_key = "le_mh";
constexpr double library_mh_per_h = 1000;

// The result is a view into the caller's bytes, so it lives no longer than they do. Input that is
// only blanks gives an empty view, which callers take as an empty file; trailing blanks after text
// stay.
std::string_view without_blanks_and_mark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::size_t start = bytes.find_first_not_of(" \t\r\n");
    return start == std::string_view::npos ? std::string_view() : bytes.substr(start);
}

// A library written by hand may give a plain coil as its inductance alone.
driver_extras with_inductance(const json& entry, driver_extras x, const std::string& where) {
    auto le = entry.find(inductance_key);
    // A full voice coil model wins: le_mh is then neither used nor checked, so the figure
    // library_driver_json derives cannot replace the model it came from.
    if (le == entry.end() || has_voice_coil(x))
        return x;
    // The type is tested first because get<double> throws on a JSON string or object. Writing !(x
    // > 0) rather than x <= 0 also catches NaN.
    if (!le->is_number() || !(le->get<double>() > 0) || !std::isfinite(le->get<double>()))
        throw refused_input(where + std::string(inductance_key) + " must be a number above zero");
    // The file gives millihenries and the coil takes henries: 0.5 becomes 0.0005.
    x.voice_coil = plain_inductance(le->get<double>() / library_mh_per_h);
    return x;
}

} // namespace

bool looks_like_driver_library(std::string_view bytes) {
    std::string_view text = without_blanks_and_mark(bytes);
    if (!text.starts_with("["))
        return false;
    std::string_view first_line = text.substr(0, text.find_first_of("\r\n"));
    return first_line.find('@') == std::string_view::npos;
}

// All or nothing: the first entry that fails throws, with its position counted from 1, and no
// drivers are returned.
std::vector<library_driver> parse_driver_library(std::string_view bytes,
                                                 const std::string& filename) {
    std::string error;
    std::optional<json> j = parse_bounded_json(bytes, driver_library_bounds, error);
    if (!j)
        throw refused_input(filename + ": " + error);
    if (!j->is_array())
        throw refused_input(filename + ": a driver library is a JSON array of drivers");
    std::vector<library_driver> drivers;
    drivers.reserve(j->size());
    for (std::size_t i = 0; i < j->size(); ++i) {
        const json& entry = (*j)[i];
        std::string where = filename + ": driver " + std::to_string(i + 1) + ": ";
        if (!entry.is_object())
            throw refused_input(where + "not a JSON object");
        std::string why;
        std::optional<driver> d = driver_of(entry, "", why);
        if (!d)
            throw refused_input(where + why);
        std::optional<driver_extras> x = driver_extras_of(entry, "", why);
        if (!x)
            throw refused_input(where + why);
        drivers.push_back({*d, with_inductance(entry, *x, where)});
    }
    if (drivers.empty())
        throw refused_input("Sorry, " + filename + " holds no drivers.");
    return drivers;
}

std::string driver_library_text(const std::vector<library_driver>& drivers) {
    // The loop below adds no bracket of its own, so an empty list needs its text written out here.
    if (drivers.empty())
        return "[]\n";
    std::string text;
    for (std::size_t i = 0; i < drivers.size(); ++i)
        text += json_list_part(drivers[i], i + 1);
    return text + json_list_end;
}

bool is_driver_library_target(const std::string& filename) {
    // More than five characters are required, so a file called just ".json" does not count.
    bool json_name = filename.size() > 5 && filename.ends_with(".json");
    file_content there = read_whole_file(filename.c_str(), driver_library_bounds.most_bytes);
    if (there.result == file_content::outcome::missing)
        return json_name;
    if (there.result != file_content::outcome::read)
        return false;
    // A file above the size bound counts as a library without a look at its content;
    // add_drivers_to_library has its own size check.
    bool library = there.too_large || looks_like_driver_library(there.bytes);
    // A file named as JSON that holds something else is neither: records
    // added to it would make it no JSON and no data file.
    if (json_name && !library && !without_blanks_and_mark(there.bytes).empty())
        throw refused_input("Sorry, " + filename +
                            " is no driver library (the JSON array export json writes); "
                            "nothing was added to it.");
    // An empty or blank file gets here with library false, so its name decides.
    return library || json_name;
}

std::size_t add_drivers_to_library(const std::string& filename,
                                   const std::vector<library_driver>& drivers) {
    if (status_of(filename.c_str()).kind == file_kind::missing) {
        change_result made =
            create_file_with_content(filename.c_str(), driver_library_text(drivers));
        if (made.ok())
            return drivers.size();
        if (made.result == change_result::outcome::failed)
            throw command_failure("Sorry, " + filename + " cannot be written (" + made.reason +
                                  ").");
        // Another program made the file meanwhile: add to it as it is now.
    }
    std::optional<refused_input> refusal;
    std::size_t total = 0;
    // The drivers are parsed from the content handed over at the time of the change, not from an
    // earlier read. A refusal is caught and kept, and returning no file_change leaves the file
    // alone.
    change_result changed = change_file(filename.c_str(), [&](std::string_view current) {
        try {
            if (current.size() > driver_library_bounds.most_bytes)
                throw refused_input("Sorry, " + filename + " is larger than a driver library.");
            std::vector<library_driver> all;
            // A blank file starts an empty list, since the parser would refuse it as no JSON.
            if (!without_blanks_and_mark(current).empty())
                all = parse_driver_library(current, filename);
            all.insert(all.end(), drivers.begin(), drivers.end());
            total = all.size();
            return std::optional<file_change>(
                file_change{file_change::way::replace, driver_library_text(all)});
        } catch (const refused_input& e) {
            refusal = e;
            return std::optional<file_change>();
        }
    });
    // Tested before changed.ok(), so the user sees the precise reason and not a general failure to
    // write.
    if (refusal)
        throw *refusal;
    if (!changed.ok())
        throw command_failure("Sorry, the drivers were not added (" + changed.reason + "); " +
                              filename + " is unchanged.");
    return total;
}

json library_driver_json(const json& record_json, const driver_extras& x) {
    json j = record_json;
    put_driver_extras(j, x);
    // A single figure derived from the coil model, in millihenries: 0.0005 H is written as 0.5.
    if (has_voice_coil(x))
        j[inductance_key] = equivalent_inductance(x.voice_coil) * library_mh_per_h;
    return j;
}

} // namespace tuneloft
