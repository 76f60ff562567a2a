#include "designs/driver_source.hpp"

#include "designs/failures.hpp"
#include "designs/plain_text.hpp"
#include "engine/driver_file.hpp"
#include "platform/console/cp437.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace tuneloft {

namespace {

std::string numbered(const std::vector<driver>& drivers, std::size_t i) {
    return "  " + std::to_string(i + 1) + "  " + driver_label(drivers[i]);
}

} // namespace

std::vector<driver> load_all_drivers(const std::string& filename) {
    driver_file file = read_driver_file(filename.c_str(), std::numeric_limits<std::size_t>::max());
    switch (file.result) {
    case file_content::outcome::missing:
        throw refused_input("Sorry, " + filename + " was not found.");
    case file_content::outcome::not_a_file:
        throw refused_input("Sorry, " + filename + " is " + kind_text(file.kind) +
                            ", not a driver file.");
    case file_content::outcome::not_opened:
    case file_content::outcome::not_read:
        throw command_failure("Sorry, " + filename + " could not be read (" + file.reason + ").");
    case file_content::outcome::read:
        break;
    }
    if (file.drivers.empty())
        throw refused_input("Sorry, " + filename + " holds no drivers.");
    return std::move(file.drivers);
}

std::string driver_text(const char* field, std::size_t size) {
    return cp437_text_to_shown_utf8(std::string_view(field, strnlen(field, size)));
}

std::string driver_json_text(const char* field, std::size_t size) {
    return cp437_text_to_utf8(std::string_view(field, strnlen(field, size)));
}

std::string driver_label(const driver& d) {
    return driver_text(d.brand, sizeof d.brand) + " " + driver_text(d.model, sizeof d.model);
}

std::size_t find_driver(const std::vector<driver>& drivers, std::string_view name) {
    std::string wanted(name);
    if (!wanted.empty() && std::all_of(wanted.begin(), wanted.end(),
                                       [](unsigned char c) { return std::isdigit(c); })) {
        std::size_t number = wanted.size() > 9 ? 0 : std::stoul(wanted);
        if (number < 1 || number > drivers.size())
            throw refused_input("there is no driver " + wanted + "; the file holds " +
                                std::to_string(drivers.size()) + " (1 to " +
                                std::to_string(drivers.size()) + ")");
        return number - 1;
    }
    std::string key = lower_case(wanted);
    std::vector<std::size_t> exact, partial;
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        std::string label = lower_case(driver_label(drivers[i]));
        if (label == key)
            exact.push_back(i);
        else if (!key.empty() && label.find(key) != std::string::npos)
            partial.push_back(i);
    }
    if (exact.size() == 1)
        return exact.front();
    exact.insert(exact.end(), partial.begin(), partial.end());
    std::sort(exact.begin(), exact.end());
    if (exact.size() == 1)
        return exact.front();
    if (exact.empty())
        throw refused_input("no driver matches \"" + wanted + "\"");
    std::vector<std::string> lines;
    for (std::size_t i : exact)
        lines.push_back(numbered(drivers, i));
    throw refused_input("\"" + wanted + "\" matches " + std::to_string(exact.size()) +
                            " drivers; name one by its number or more of its name:",
                        lines);
}

} // namespace tuneloft
