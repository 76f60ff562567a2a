// The two engineering records of the system and the enumerations that qualify
// a design. Field order, widths and values are fixed: 16-bit integers, 64-bit
// reals, character arrays holding null-terminated text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuneloft {

enum class wiring_type : std::int16_t { parallel = 0, series = 1 };
enum class enclosure_type : std::int16_t { closed = 0, ported = 1, bandpass = 2 };
enum class box_type : std::int16_t { single = 0, isobaric = 1, push_pull = 2, side_by_side = 3 };
enum class crossover_type : std::int16_t { first = 1, second = 2 };
// The record's own two-valued flag; `false_` and `true_` because the plain
// words are C++ keywords.
enum class boolean : std::int16_t { false_ = 0, true_ = 1 };

// One loudspeaker driver: its published small-signal parameters.
struct driver {
    char brand[20];   // manufacturer
    char model[10];   // model designation
    char name[40];    // free notes
    std::int16_t rms; // thermal rating, watts
    double qes;       // electrical Q at resonance
    double size;      // piston diameter, inches
    double qms;       // mechanical Q at resonance
    double qts;       // total Q at resonance
    double vas;       // equivalent compliance volume, cubic feet
    double fs;        // free-air resonance, Hz
    double xmax;      // linear excursion, inches
    double re;        // voice-coil DC resistance, ohms
};

// Entries of the three curves: index i belongs to 10 + i Hz.
inline constexpr int curve_points = 191;

// One enclosure design around its own copy of a driver.
struct box {
    driver s;
    double qloss;                           // box loss Q
    double fb;                              // port tuning, Hz
    double vb;                              // net box volume, cubic feet
    double f3;                              // cut-off, Hz
    double duct_length;                     // inches
    double duct_area;                       // all ducts together, square inches
    double fc;                              // closed-box resonance, Hz
    double qtc;                             // closed-box total Q
    double vas;                             // effective compliance of the arrangement, cubic feet
    double slope;                           // dB per octave below the cut-off (positive)
    std::int16_t response[curve_points];    // tenths of a dB
    std::int16_t maxpower[curve_points];    // watts
    std::int16_t maxresponse[curve_points]; // tenths of a dB SPL
    std::int16_t amp_rms;                   // watts per driver
    wiring_type wiring;
    enclosure_type enclosure;
    box_type design_type;
    crossover_type rolloff;
    boolean duct;
    boolean change;
    boolean crossover;
};

static_assert(sizeof(wiring_type) == 2 && sizeof(enclosure_type) == 2 && sizeof(box_type) == 2 &&
              sizeof(crossover_type) == 2 && sizeof(boolean) == 2);
static_assert(offsetof(driver, model) == 20 && offsetof(driver, name) == 30 &&
              offsetof(driver, rms) == 70);

inline bool is_true(boolean b) {
    return b == boolean::true_;
}
inline boolean to_boolean(bool b) {
    return b ? boolean::true_ : boolean::false_;
}

// One driver alone, two in every other arrangement.
inline int driver_count(const box& t) {
    return t.design_type == box_type::single ? 1 : 2;
}
// The amplifier's power for all the drivers together, W (amp_rms is each one's).
inline int amplifier_total_w(const box& t) {
    return t.amp_rms * driver_count(t);
}

} // namespace tuneloft
