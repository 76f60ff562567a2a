/*
 * Turns typed quantities into numbers in one fixed unit for each kind of value. Text is split into
 * a numeric front and a unit word, plain_number parses the front, and a table of factors, or the
 * volume reader's own word list, gives the word its meaning. Malformed numbers and unknown units
 * come back as nullopt, so wording the refusal is left to the caller. Ducts go in two steps:
 * duct_request_of only cuts the text at each x, and duct_area_of reads the pieces and throws for
 * those it refuses.
 */
#include "designs/quantities.hpp"

#include "designs/failures.hpp"
#include "engine/design_edits.hpp"
#include "engine/edit_texts.hpp"
#include "engine/extended_response.hpp"
#include "engine/units.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace tuneloft {

namespace {

// Compares byte by byte. The casts matter because tolower is undefined for a negative char, which
// the UTF-8 bytes of the ohm and superscript units can be.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Splits "42l" into "42" and "l" at the first character no number has.
std::pair<std::string_view, std::string_view> number_and_unit(std::string_view text) {
    std::size_t i = 0;
    // An e belongs to the number only after its first character and before a digit or sign:
    // "1e3hz" splits into "1e3" and "hz". The scan is loose, so "1-2" passes whole and
    // plain_number refuses it. Blanks aren't skipped: "42 l" leaves " l", which matches no unit.
    while (i < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' || text[i] == '+' ||
            text[i] == '-' ||
            ((text[i] == 'e' || text[i] == 'E') && i > 0 && i + 1 < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '-' ||
              text[i + 1] == '+'))))
        ++i;
    return {text.substr(0, i), text.substr(i)};
}

struct unit {
    const char* word;
    double factor;
};

// A bare number is returned unscaled, so the target unit of every table must be the one with
// factor 1.
template <std::size_t N>
std::optional<double> with_units(std::string_view text, const unit (&units)[N]) {
    auto [number, word] = number_and_unit(text);
    std::optional<double> value = plain_number(number);
    if (!value)
        return std::nullopt;
    if (word.empty())
        return value;
    for (const unit& u : units)
        if (same_word(word, u.word))
            return *value * u.factor;
    return std::nullopt;
}

// Factors convert to inches: "51mm" becomes 51 / mm_per_inch.
constexpr unit length_units[] = {
    {"in", 1.0},
    {"inch", 1.0},
    {"inches", 1.0},
    {"\"", 1.0},
    {"cm", 1 / cm_per_inch},
    {"mm", 1 / mm_per_inch},
    {"m", 100 / cm_per_inch},
};

} // namespace

std::optional<double> plain_number(std::string_view text) {
    // from_chars takes no leading plus sign, so it is dropped first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, and the finite test is needed because from_chars also reads
    // "inf" and "nan". Zero and negative values pass; their range is for callers to check.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The unit is kept as a flag instead of converting, so a caller can work with the value exactly as
// typed, as the ranking's volume limit does.
std::optional<volume_value> volume_value_of(std::string_view text) {
    auto [number, word] = number_and_unit(text);
    std::optional<double> value = plain_number(number);
    if (!value)
        return std::nullopt;
    if (word.empty() || same_word(word, "ft3") || same_word(word, "cuft") ||
        same_word(word, "cu.ft"))
        return volume_value{*value, false};
    if (same_word(word, "l") || same_word(word, "liter") || same_word(word, "liters") ||
        same_word(word, "litre") || same_word(word, "litres"))
        return volume_value{*value, true};
    return std::nullopt;
}

double liters_in(const volume_value& v) {
    return v.in_liters ? v.value : v.value * liters_per_cubic_foot;
}

// Goes through cubic feet so that the program's rounded liter applies; dividing by a thousandth
// would give slightly different figures.
double program_liters(double cubic_metres) {
    return cubic_metres / cubic_metres_per_cubic_foot * liters_per_cubic_foot;
}

double cubic_metres_of_program_liters(double liters) {
    return liters / liters_per_cubic_foot * cubic_metres_per_cubic_foot;
}

std::optional<double> inches_of(std::string_view text) {
    return with_units(text, length_units);
}

std::optional<double> hertz_of(std::string_view text) {
    constexpr unit units[] = {{"hz", 1.0}};
    return with_units(text, units);
}

std::optional<double> watts_of(std::string_view text) {
    constexpr unit units[] = {{"w", 1.0}, {"watts", 1.0}};
    return with_units(text, units);
}

std::optional<double> volts_of(std::string_view text) {
    constexpr unit units[] = {{"v", 1.0}, {"volts", 1.0}};
    return with_units(text, units);
}

std::optional<double> metres_per_second_of(std::string_view text) {
    constexpr unit units[] = {{"m/s", 1.0}};
    return with_units(text, units);
}

std::optional<double> decibels_of(std::string_view text) {
    constexpr unit units[] = {{"db", 1.0}};
    return with_units(text, units);
}

std::optional<double> ohms_of(std::string_view text) {
    // The last two are the Greek capital omega and the ohm sign, which look alike but differ in
    // their bytes.
    constexpr unit units[] = {{"ohm", 1.0}, {"ohms", 1.0}, {"\u03a9", 1.0}, {"\u2126", 1.0}};
    return with_units(text, units);
}

std::optional<double> square_inches_of(std::string_view text) {
    constexpr double cm2_per_in2 = cm_per_inch * cm_per_inch;
    constexpr unit units[] = {
        {"in2", 1.0},
        {"in\u00b2", 1.0},
        {"cm2", 1 / cm2_per_in2},
        {"cm\u00b2", 1 / cm2_per_in2},
        {"m2", 10000 / cm2_per_in2},
        {"m\u00b2", 10000 / cm2_per_in2},
    };
    return with_units(text, units);
}

std::optional<double> millihenries_of(std::string_view text) {
    constexpr unit units[] = {{"mh", 1.0}, {"uh", 1e-3}, {"\u00b5h", 1e-3}, {"h", 1e3}};
    return with_units(text, units);
}

std::optional<double> grams_of(std::string_view text) {
    constexpr unit units[] = {{"g", 1.0}, {"kg", 1000.0}};
    return with_units(text, units);
}

std::optional<double> tesla_metres_of(std::string_view text) {
    // One newton per ampere equals one tesla metre, hence the factor 1 for "n/a".
    constexpr unit units[] = {{"tm", 1.0}, {"t*m", 1.0}, {"t.m", 1.0}, {"n/a", 1.0}};
    return with_units(text, units);
}

std::optional<double> cubic_metres_of(std::string_view text) {
    std::optional<volume_value> v = volume_value_of(text);
    if (!v)
        return std::nullopt;
    // A litre here is a true one, so "42l" gives 0.042, unlike in cubic_metres_of_program_liters.
    return v->in_liters ? v->value / 1000 : v->value * cubic_metres_per_cubic_foot;
}

// The pieces are views into the given text, which must outlive the request. Their content isn't
// checked here.
std::optional<duct_request> duct_request_of(std::string_view text) {
    duct_request r;
    std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    r.count = text.substr(0, x);
    std::string_view rest = text.substr(x + 1);
    while (true) {
        std::size_t next = rest.find_first_of("xX");
        // Tested before storing, so a third dimension is refused instead of written past the
        // array.
        if (r.dimension_count == 2)
            return std::nullopt;
        r.dimensions[r.dimension_count++] = rest.substr(0, next);
        if (next == std::string_view::npos)
            break;
        rest = rest.substr(next + 1);
    }
    return r;
}

// Needs at least one dimension, which duct_request_of ensures.
double duct_area_of(const duct_request& request) {
    std::optional<double> count = plain_number(request.count);
    if (!count || *count != std::floor(*count) || *count > 32767 ||
        check_duct_count(static_cast<int>(*count)) != edit_refusal::none)
        throw refused_about("duct", plain_text(duct_count_refusal_text));
    // A unit after the last dimension holds for one given without its own.
    std::string_view last_unit =
        number_and_unit(request.dimensions[request.dimension_count - 1]).second;
    double inches[2] = {0, 0};
    for (int i = 0; i < request.dimension_count; ++i) {
        std::string typed(request.dimensions[i]);
        // With "1x10x5cm" the 10 becomes "10cm". The unit isn't carried the other way: in
        // "1x10cmx5" the 5 stays in inches.
        if (number_and_unit(typed).second.empty())
            typed += last_unit;
        // An unreadable dimension is checked as 0, and reading *value afterwards relies on that 0
        // being refused.
        std::optional<double> value = inches_of(typed);
        if (const char* refusal =
                duct_dimension_refusal_text(check_duct_dimension(value ? *value : 0)))
            throw refused_about("duct", plain_text(refusal));
        inches[i] = *value;
    }
    int ducts = static_cast<int>(*count);
    return request.dimension_count == 1 ? circular_ducts_area(inches[0], ducts)
                                        : rectangular_ducts_area(inches[0], inches[1], ducts);
}

} // namespace tuneloft
