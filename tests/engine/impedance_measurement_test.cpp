// The reader of impedance measurements: the layouts measuring programs
// write, and every refusal with the line it points at.
#include "engine/impedance_measurement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tuneloft {
namespace {

// `count` rows of 10 Hz, 11 Hz, ... with 6 ohms and 10 degrees, in `layout`
// with %d for the frequency (printf style).
std::string rows(int count, const char* layout = "%d 6 10\n", int first_hz = 10) {
    // Appends `count` lines to one text, one number of hertz apart. Since frequencies run on from
    // `first_hz`, two calls can be joined into one rising sweep: rows(12) ends at 21 Hz and
    // rows(13, ..., 22) goes on from there to 34 Hz.
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        // `layout` is itself the format string, so it must hold exactly one %d and no other
        // conversion. A row longer than 63 characters would be cut and lose its line end, joining
        // it to the next row.
        std::snprintf(line, sizeof line, layout, first_hz + i);
        text += line;
    }
    return text;
}

// Each text holds the same 25 points, 10 to 34 Hz at 6 ohms, and differs only in how they are
// written. One set of expectations therefore serves all the layouts, with the phase column as the
// one difference in content.
TEST(ImpedanceMeasurement, ReadsTheLayoutsOfMeasuringPrograms) {
    struct layout_case {
        const char* name;
        std::string text;
        bool has_phase;
    };
    const layout_case cases[] = {
        {"ZMA with comments", "* Driver 1\n* 2024\n" + rows(25), true},
        {"header line and tabs", "Freq(Hz)\tOhms\tDeg\n" + rows(25, "%d\t6\t10\n"), true},
        {"comma separated, blanks after the commas", "f, z, phase\n" + rows(25, "%d, 6, 10\n"),
         true},
        {"commas alone, a trailing comma", rows(25, "%d,6.0,10.0,\n"), true},
        {"semicolons", "\"Frequency\";\"Impedance\";\"Phase\"\n" + rows(25, "%d;6;10\n"), true},
        {"CRLF line ends and a byte order mark", "\xEF\xBB\xBF# note\r\n" + rows(25, "%d 6 10\r\n"),
         true},
        {"old Mac line ends", rows(25, "%d 6 10\r"), true},
        {"exponents, signs, leading blanks", rows(25, "  %d.0e0 +6.0E+00 1e1\n"), true},
        {"columns after the third", rows(25, "%d 6 10 0.98 7\n"), true},
        {"two columns: magnitude alone", "Hz Ohm\n" + rows(25, "%d 6\n"), false},
        {"comments and blank lines among the rows",
         rows(12) + "\n* half way\n# and again\n\n" + rows(13, "%d 6 10\n", 22), true},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        measurement_reading r = parse_impedance_measurement(c.text);
        // These two checks are ASSERTs because the lines below index the points up to 24; after a
        // refusal there would be nothing to index.
        ASSERT_EQ(r.problem.refusal, measurement_refusal::none) << "line " << r.problem.line;
        ASSERT_EQ(r.measurement.points.size(), 25u);
        EXPECT_EQ(r.measurement.has_phase, c.has_phase);
        EXPECT_EQ(r.measurement.points[0].frequency_hz, 10);
        // The last of 25 rows is at 10 + 24 = 34 Hz, so no row was lost or read twice between the
        // ends.
        EXPECT_EQ(r.measurement.points[24].frequency_hz, 34);
        EXPECT_EQ(r.measurement.points[7].magnitude_ohm, 6);
        // Where the text has no phase column, the points carry a phase of 0, not a leftover value.
        EXPECT_EQ(r.measurement.points[7].phase_deg, c.has_phase ? 10 : 0);
    }
}

TEST(ImpedanceMeasurement, TheComplexImpedanceOfAPoint) {
    // 2 ohms at 60 degrees is 2 cos 60 = 1 real and 2 sin 60 = sqrt(3) imaginary. The 100 is the
    // frequency and has no part in the result.
    std::complex<double> z = complex_impedance({100, 2, 60});
    EXPECT_NEAR(z.real(), 1, 1e-12);
    EXPECT_NEAR(z.imag(), std::sqrt(3.0), 1e-12);
}

TEST(ImpedanceMeasurement, RefusalsNameTheLine) {
    struct refusal_case {
        const char* name;
        std::string text;
        measurement_refusal refusal;
        // Counted from 1 over all lines of the text, comments included; 0 where the refusal
        // concerns the text as a whole and no line can be named.
        std::size_t line;
    };
    const std::string header = "* header\n";
    const refusal_case cases[] = {
        {"empty", "", measurement_refusal::no_numeric_rows, 0},
        {"a file of text", "Dear diary,\ntoday I measured nothing.\n",
         measurement_refusal::no_numeric_rows, 0},
        {"one number a line", rows(30, "%d\n"), measurement_refusal::no_numeric_rows, 0},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         measurement_refusal::no_numeric_rows, 0},
        {"text among the rows", header + rows(5) + "END OF DATA\n" + rows(20),
         measurement_refusal::unreadable_line, 7},
        {"a word in a row", header + rows(5) + "15 6 ten\n", measurement_refusal::unreadable_line,
         7},
        {"an empty field", header + rows(3) + "13,,10\n", measurement_refusal::unreadable_line, 5},
        {"decimal commas with semicolons", "20,5;7,3;12,1\n", measurement_refusal::decimal_comma,
         1},
        {"decimal commas with blanks", header + "20,5 7,3 12,1\n",
         measurement_refusal::decimal_comma, 2},
        {"decimal commas with tabs", "20\t7,3\t12\n", measurement_refusal::decimal_comma, 1},
        {"a missing phase", header + rows(5) + "15 6\n", measurement_refusal::columns_change, 7},
        {"NaN", header + rows(5) + "15 nan 10\n", measurement_refusal::value_not_finite, 7},
        {"infinity", header + rows(5) + "15 6 inf\n", measurement_refusal::value_not_finite, 7},
        {"beyond a double", header + rows(5) + "15 1e999 10\n",
         measurement_refusal::value_not_finite, 7},
        {"zero hertz", "0 6 0\n" + rows(25), measurement_refusal::frequency_not_positive, 1},
        {"negative hertz", "-5 6 0\n" + rows(25), measurement_refusal::frequency_not_positive, 1},
        {"negative ohms", header + rows(5) + "15 -6 10\n",
         measurement_refusal::magnitude_not_positive, 7},
        {"zero ohms", header + rows(5) + "15 0 10\n", measurement_refusal::magnitude_not_positive,
         7},
        {"a frequency repeated", header + rows(5) + "14 6 10\n",
         measurement_refusal::frequencies_not_rising, 7},
        {"frequencies falling", header + rows(5) + "11 6 10\n",
         measurement_refusal::frequencies_not_rising, 7},
        {"too few points", rows(19), measurement_refusal::too_few_points, 0},
        {"too many points",
         header + rows(static_cast<int>(most_measurement_points) + 1, "%d 6 10\n", 1),
         measurement_refusal::too_many_points, most_measurement_points + 2},
        {"too large", std::string(largest_measurement_bytes + 1, '*'),
         measurement_refusal::too_large, 0},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        measurement_reading r = parse_impedance_measurement(c.text);
        EXPECT_EQ(r.problem.refusal, c.refusal);
        EXPECT_EQ(r.problem.line, c.line);
        // A refusal hands back no points at all, not even the good rows read before the bad line,
        // so a caller cannot use half a measurement by mistake.
        EXPECT_TRUE(r.measurement.points.empty());
    }
}

// The same rules apply to points that never were text. A measurement that came from the reader
// must pass unchanged, and it is then the sound base that each case spoils in one place.
TEST(ImpedanceMeasurement, AMeasurementMadeInCodeIsCheckedAsAFileIs) {
    measurement_reading read = parse_impedance_measurement(rows(25));
    ASSERT_EQ(read.problem.refusal, measurement_refusal::none);
    EXPECT_EQ(check_impedance_measurement(read.measurement).refusal, measurement_refusal::none);

    struct check_case {
        const char* name;
        std::size_t point; // from 0
        // In the order frequency, magnitude, phase; it replaces the whole point.
        impedance_point value;
        measurement_refusal refusal;
    };
    // Each value breaks one rule only. Points 3 and 4 keep their own 13 and 14 Hz, so the order
    // still rises; point 9 would be 19 Hz and gets 18, the frequency of point 8, which shows that
    // equal neighbours are refused too.
    const check_case cases[] = {
        {"NaN phase", 3, {13, 6, NAN}, measurement_refusal::value_not_finite},
        {"negative ohms", 4, {14, -1, 0}, measurement_refusal::magnitude_not_positive},
        {"zero hertz", 0, {0, 6, 0}, measurement_refusal::frequency_not_positive},
        {"not rising", 9, {18, 6, 0}, measurement_refusal::frequencies_not_rising},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that the bad point of one does not reach the next.
        impedance_measurement m = read.measurement;
        m.points[c.point] = c.value;
        measurement_problem p = check_impedance_measurement(m);
        EXPECT_EQ(p.refusal, c.refusal);
        // With no text to point at, `line` is the number of the point counted from 1: index 3 is
        // reported as 4.
        EXPECT_EQ(p.line, c.point + 1);
    }
    impedance_measurement few = read.measurement;
    few.points.resize(fewest_measurement_points - 1);
    EXPECT_EQ(check_impedance_measurement(few).refusal, measurement_refusal::too_few_points);
    // Without phase, whatever the phase fields hold is not looked at.
    impedance_measurement magnitude_only = read.measurement;
    magnitude_only.has_phase = false;
    // The NaN phase in the cases above was refused because those points, read from three columns,
    // have has_phase set.
    magnitude_only.points[2].phase_deg = NAN;
    EXPECT_EQ(check_impedance_measurement(magnitude_only).refusal, measurement_refusal::none);
}

} // namespace
} // namespace tuneloft
