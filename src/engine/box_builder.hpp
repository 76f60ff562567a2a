// What a user needs to build a designed box: its inner and outer sizes and
// the cut list of its panels, whether the drivers' cut-outs fit the panel
// they are mounted on, and the checks of its duct (does it fit, where does
// it resonate as a pipe, is its air too fast). Everything is in SI units
// (metres, square metres, cubic metres) unless a name says otherwise; the
// caller converts from the design record's cubic feet and inches.
#pragma once

#include "engine/box_circuit.hpp"

#include <numbers>
#include <string>
#include <vector>

namespace tuneloft {

// The inner width : height : depth of a box.
struct box_ratio {
    double width = 1;
    double height = 1;
    double depth = 1;
};
// The golden section with the depth shortest: height : width : depth =
// 1.618 : 1 : 0.618 (phi : 1 : 1/phi), which leaves the front room for the
// driver and keeps the box from standing deep in the room.
inline constexpr box_ratio golden_ratio{1, std::numbers::phi, std::numbers::phi - 1};

// Braces take this share of the net volume unless the user says otherwise:
// a few window braces or dowels in a box of medium-density fibreboard.
inline constexpr double default_bracing_fraction = 0.05;
inline constexpr double default_panel_m = 0.018; // 18 mm board

// The volume a driver takes inside the box when its maker gives none: a cone
// as deep as 0.4 of the piston diameter d, pi/12 d^2 (0.4 d) = pi d^3 / 30
// (1.72 liters for a piston of 10 inches): roughly the outline of a basket
// narrowing from the baffle to its magnet. One driver; the caller counts the
// drivers whose bodies are inside.
double default_driver_displacement_m3(double piston_diameter_m);

// What the box is built from. A single chamber (closed or ported) holds the
// drivers and the ducts. A fourth-order bandpass box has a closed rear
// chamber behind the driver, which holds the drivers' bodies (the driver is
// mounted on the divider firing forward), and a ported front chamber, which
// holds the ducts.
struct enclosure_inputs {
    double net_m3 = 0; // net air volume; the rear chamber's for a bandpass box
    bool bandpass = false;
    double front_net_m3 = 0;           // bandpass: the front chamber's net air volume
    double driver_displacement_m3 = 0; // all drivers together
    // The ducts, all together; both 0 for a closed box. A duct is taken as a
    // thin-walled tube or slot: it takes area x length of the box (a thick
    // wall's own volume can be added to the displacement).
    double duct_area_m2 = 0;
    double duct_length_m = 0;
    double bracing_fraction = default_bracing_fraction; // of each chamber's net volume
    double panel_m = default_panel_m;
    box_ratio ratio = golden_ratio; // of the whole inner space
};

// Why a box could not be planned; `none` when it was.
enum class enclosure_refusal {
    none,
    net_volume_not_positive,
    front_volume_not_positive,
    displacement_negative,
    displacement_above_net_volume, // the drivers would take more room than the air
    duct_negative,
    bracing_out_of_range, // must be from 0 to under 1
    panel_not_positive,
    panel_too_thick, // not thinner than the box's smallest inner side
    ratio_part_not_positive,
    too_large, // the sizes would not be finite numbers
};

// The sentence the user reads for a refusal ("" for none), without a line end.
const char* enclosure_refusal_text(enclosure_refusal refusal);

struct box_size {
    double width_m = 0;
    double height_m = 0;
    double depth_m = 0;
};

struct chamber_size {
    double net_m3 = 0;
    // Net + what is inside it (drivers, ducts) + bracing: the space the
    // panels enclose.
    double gross_m3 = 0;
    double depth_m = 0; // inner; the width and height are the box's inner ones
};

enum class panel_kind { front_and_back, sides, top_and_bottom, divider };

// One line of the cut list: `count` panels of width x height x thickness.
// Front and back are full size, the sides fit between them, top and bottom
// between all four, and a bandpass box's divider between sides, top and
// bottom.
struct panel {
    panel_kind kind = panel_kind::front_and_back;
    int count = 0;
    double width_m = 0;  // across the box; the sides' from front to back
    double height_m = 0; // upwards; top and bottom's from front to back
    double thickness_m = 0;
};
// "Front and back", "Sides", "Top and bottom", "Divider".
const char* panel_name(panel_kind kind);

// A panel's measures in other units, for the cut list.
struct panel_measures {
    double width = 0;
    double height = 0;
    double thickness = 0;
};
panel_measures in_millimetres(const panel& p);
panel_measures in_inches(const panel& p);

struct enclosure_plan {
    enclosure_refusal refusal = enclosure_refusal::none; // nothing below is valid otherwise
    chamber_size chamber;       // the box's one chamber; a bandpass box's rear chamber
    chamber_size front_chamber; // bandpass only: the ported front chamber
    bool bandpass = false;
    double panel_m = 0;
    // The whole inner space at the ratio; a bandpass box's depth is rear
    // chamber + divider + front chamber.
    box_size inner;
    box_size outer; // inner + two panels each way
    std::vector<panel> panels;
};

enclosure_plan plan_enclosure(const enclosure_inputs& in);

// A length as the builder's numbers show it, in whole millimetres or tenths
// of an inch: every length the text shows goes through these, so that one
// length reads the same wherever it appears, and whether a duct or a cut-out
// fits is judged on the millimetres shown (half a millimetre is within any
// saw's cut).
double shown_millimetres(double metres);
double shown_inches(double metres);
// An air speed as every output shows it, to a tenth of a m/s; whether a duct
// is too fast is judged on it, as lengths are.
double shown_speed(double m_s);

// A round duct's diameter from its cross-section.
double round_duct_diameter(double area_m2);

// A driver's cut-out is about 0.9 of its nominal size, which is the frame's
// diameter; a record gives the piston's diameter, about 0.82 of the nominal
// size for drivers from 4 to 18 inches. So the cut-out is about 1.1 piston
// diameters, and two frames side by side meet with their cut-outs' centres
// one frame apart.
inline constexpr double cutout_share_of_nominal_size = 0.9;
inline constexpr double piston_share_of_nominal_size = 0.82;
double driver_frame_diameter_m(double piston_diameter_m);
double driver_cutout_diameter_m(double piston_diameter_m);

// How many cut-outs the arrangement puts in the panel the drivers are
// mounted on: two for drivers side by side, and for push/pull, whose drivers
// both face the room (one of them mounted the other way round); one for a
// single driver and for isobaric drivers, whose second driver sits inside
// behind the first.
int baffle_cutouts(box_type arrangement);

// The drivers' cut-outs in the panel they are mounted on: the front, or a
// fourth-order bandpass box's divider, which has the front's inner face.
struct cutout_check_inputs {
    double piston_diameter_m = 0; // one driver's
    int count = 1;                // cut-outs in the panel, 1 or 2
};

enum class cutout_check_refusal {
    none,
    diameter_not_positive,
    count_out_of_range, // 1 or 2
    no_plan,            // the box was refused
    too_large,          // the results would not be finite numbers
};
const char* cutout_check_refusal_text(cutout_check_refusal refusal);

struct cutout_checks {
    cutout_check_refusal refusal = cutout_check_refusal::none; // nothing below is valid otherwise
    int count = 0;                                             // cut-outs in the panel
    double diameter_m = 0;                                     // one cut-out
    // What the cut-outs take along the panel's longer side: one diameter,
    // or two cut-outs with their frames side by side (one frame and one
    // cut-out); the shorter side takes one diameter.
    double row_m = 0;
    bool fits = true;
    std::vector<std::string> warnings; // one sentence each, without line ends
};

cutout_checks check_cutouts(const enclosure_plan& plan, const cutout_check_inputs& in);

// The ducts of a ported box (or a bandpass box's front chamber) and what the
// caller found of their air speed.
struct duct_check_inputs {
    int count = 1;
    double area_m2 = 0;           // all ducts together
    double diameter_m = 0;        // one duct's: a round one's diameter, a slot's smaller side
    double length_m = 0;          // of each duct
    double inner_depth_m = 0;     // of the chamber the ducts are in
    bool front_chamber = false;   // the ducts are in a bandpass box's front chamber
    double peak_velocity_m_s = 0; // the highest air speed at the amplifier's power; 0 if none
    double peak_frequency_hz = 0; // where it is
    double velocity_limit_m_s = default_port_velocity_limit_m_s;
};

enum class duct_check_refusal {
    none,
    count_not_positive,
    area_not_positive,
    diameter_not_positive,
    length_negative,
    depth_not_positive,
    velocity_negative,
    frequency_not_positive, // for a speed above zero
    limit_not_positive,
    too_large, // the results would not be finite numbers
};
const char* duct_check_refusal_text(duct_check_refusal refusal);

struct duct_checks {
    duct_check_refusal refusal = duct_check_refusal::none; // nothing below is valid otherwise
    // A duct fits when its length and one diameter of clear air behind its
    // inner end are within the inner depth (the baffle's share of the length
    // counts as margin).
    double depth_needed_m = 0;
    bool fits = true;
    // The first resonance of the duct as a pipe open at both ends, c / (2 L'),
    // with L' = L + 0.61 r (the free end inside the box) + 0.85 r (the end
    // flush in the baffle), r = sqrt(area of one duct / pi): the radius of
    // the round duct of the same area, whatever its shape.
    double pipe_resonance_hz = 0;
    // At a given tuning the port's air flow does not depend on its area (the
    // length follows the area), so the speed goes as 1 / area: the ducts keep
    // to the limit with area x peak / limit altogether.
    bool too_fast = false;
    double area_needed_m2 = 0;         // the smallest total area within the limit
    std::vector<std::string> warnings; // one sentence each, without line ends
};

duct_checks check_duct(const duct_check_inputs& in);

// The highest port air speed over `frequencies` (Hz) and where it is; found
// is false when the circuit gives none (no port, no sized duct). The first
// form reads it from points already computed.
struct port_velocity_peak {
    bool found = false;
    double velocity_m_s = 0;
    double frequency_hz = 0;
};
port_velocity_peak peak_port_velocity(const std::vector<extended_point>& points);
port_velocity_peak peak_port_velocity(const box_circuit& c, const std::vector<double>& frequencies);

} // namespace tuneloft
