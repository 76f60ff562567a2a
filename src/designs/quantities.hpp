// Values typed on the command line, with the units the editors offer: a
// volume in cubic feet or liters ("1.5", "1.5ft3", "42l"), a length in
// inches, centimetres or millimetres ("2", "2in", "5cm", "51mm"), a
// frequency ("37", "37hz"), a power ("100", "100w"), a voltage ("2.83", "2.83v"). A bare number is
// in the record's unit. Nothing is returned for text that is not such a value.
#pragma once

#include <optional>
#include <string_view>

namespace tuneloft {

std::optional<double> plain_number(std::string_view text);

struct volume_value {
    double value = 0;
    bool in_liters = false;
};
std::optional<volume_value> volume_value_of(std::string_view text);
// The value in liters as the program counts them: 28.32 to the cubic foot.
double liters_in(const volume_value& v);

// A volume in the liters the program reads and shows (28.32 to the cubic
// foot, as the volume editor takes them), from and to true cubic metres, in
// which the circuit and the builder work.
double program_liters(double cubic_metres);
double cubic_metres_of_program_liters(double liters);
std::optional<double> inches_of(std::string_view text);
std::optional<double> hertz_of(std::string_view text);
std::optional<double> watts_of(std::string_view text);
std::optional<double> volts_of(std::string_view text);
// A speed ("17", "17m/s") in metres a second; a level ("110", "110db") in dB.
std::optional<double> metres_per_second_of(std::string_view text);
std::optional<double> decibels_of(std::string_view text);
// A resistance in ohms ("6.2", "6.2ohm"); an area in square inches, the
// record's unit of areas, or in square centimetres or metres ("330cm2").
std::optional<double> ohms_of(std::string_view text);
std::optional<double> square_inches_of(std::string_view text);
// An inductance in millihenries, the unit a voice coil's is given in
// ("0.9", "0.9mH", "900uH", "0.0009H").
std::optional<double> millihenries_of(std::string_view text);
// A mass in grams ("16", "16g", "0.016kg").
std::optional<double> grams_of(std::string_view text);
// A force factor in tesla metres ("7.1", "7.1Tm", "7.1N/A").
std::optional<double> tesla_metres_of(std::string_view text);
// A volume in true cubic metres, from cubic feet or litres as
// volume_value_of reads them (a litre a thousandth of a cubic metre).
std::optional<double> cubic_metres_of(std::string_view text);

// "NxD" (N circular ducts of diameter D) or "NxWxH" (N rectangular ducts);
// a unit after the last dimension holds for the others too ("1x10x5cm").
struct duct_request {
    std::string_view count;
    std::string_view dimensions[2];
    int dimension_count = 0;
};
std::optional<duct_request> duct_request_of(std::string_view text);
// The total cross-section, square inches; refused_input with the duct
// editor's words for a count or a size it refuses.
double duct_area_of(const duct_request& request);

} // namespace tuneloft
