// An impedance measurement of a driver, read from the text a measuring
// program writes: ZMA (comment lines starting with `*`, then frequency in
// Hz, ohms and phase in degrees) and the text exports of the common
// measuring programs (header or comment lines, then the same columns
// separated by blanks, tabs, commas or semicolons, with a decimal point).
// A file of two columns is a measurement of the magnitude alone. Columns
// after the third are not read.
//
// The reader takes the file's content, not its name: the caller reads the
// file (at most largest_measurement_bytes of it) and words the refusals.
#pragma once

#include <complex>
#include <cstddef>
#include <string_view>
#include <vector>

namespace tuneloft {

struct impedance_point {
    double frequency_hz = 0;
    double magnitude_ohm = 0;
    double phase_deg = 0; // 0 in a measurement without phase
};

struct impedance_measurement {
    std::vector<impedance_point> points; // frequencies rising
    bool has_phase = true;
};

std::complex<double> complex_impedance(const impedance_point& p);
std::vector<double> frequencies_of(const impedance_measurement& m);

// Bounds that keep any input quick to read and to fit: a few megabytes is
// far more than a text of the longest sweeps (a 131,072-point FFT's bins at
// 40 characters a line), and the points as many.
inline constexpr std::size_t largest_measurement_bytes = 8 * 1024 * 1024;
inline constexpr std::size_t most_measurement_points = 100'000;
// Fewer points cannot show a resonance and a voice coil to six parameters.
inline constexpr std::size_t fewest_measurement_points = 20;

enum class measurement_refusal {
    none,
    too_large,              // more than largest_measurement_bytes
    no_numeric_rows,        // nothing that reads as frequency and ohms
    unreadable_line,        // a line among the rows that is neither a row nor a comment
    decimal_comma,          // commas inside numbers, which this reader does not take
    columns_change,         // a row with another number of columns than the first
    value_not_finite,       // NaN, infinity or beyond the range of a double
    frequency_not_positive, // zero or negative
    magnitude_not_positive, // zero or negative ohms
    frequencies_not_rising, // a frequency not above the one before it
    too_few_points,         // fewer than fewest_measurement_points
    too_many_points,        // more than most_measurement_points
};

// Where: the file's line (from 1) for the reader; for a measurement made
// in code, the point (from 1). 0 where no one place is at fault.
struct measurement_problem {
    measurement_refusal refusal = measurement_refusal::none;
    std::size_t line = 0;
};

struct measurement_reading {
    measurement_problem problem;
    impedance_measurement measurement; // empty when refused
};

measurement_reading parse_impedance_measurement(std::string_view text);

// The reader's checks of the values, for a measurement from anywhere.
measurement_problem check_impedance_measurement(const impedance_measurement& m);

} // namespace tuneloft
