// A design as it is kept: what a user chose and typed, from which every
// result is computed again when it is read. The file is JSON:
//
//   {
//     "format": "tuneloft-design", "version": 1,
//     "driver": {"brand": "...", "model": "...", "notes": "...", "fs_hz": 30,
//                "qes": 0.33, "qms": 3.0, "qts": 0.3, "vas_ft3": 2, "re_ohm": 6,
//                "xmax_in": 0.25, "size_in": 10, "rms_w": 100,
//                "bl_tm": 7.1, "mms_g": 36, "sd_cm2": 214,
//                "vc_k_ohm_sn": 0.031, "vc_n": 0.7},
//     "arrangement": "single|isobaric|push-pull|side-by-side",
//     "wiring": "parallel|series",
//     "box": "closed|ported|bandpass4|passive",
//     "edits": {"volume_ft3": 1.2, "qtc": 0.8, "qloss": 7, "tuning_hz": 37,
//               "duct_area_in2": 12.5, "power_w": 100, "voltage_v": 2.83}
//   }
//
// The driver's last five keys (version 2, each optional) are what the
// record cannot hold: its force factor, moving mass and piston area, and its
// voice coil as Leach's semi-inductance K (j omega)^n (K in ohm s^n; n = 1 is
// a plain inductance of K henries).
//
// Every edit is optional (an edit left out keeps what the configuration
// gives); they are applied in the order listed, each as its editor does.
// The other boxes add their own inputs to the edits: a fourth-order bandpass
// box "rear_l" and "front_l" (its chambers; "tuning_hz", "qloss" and
// "duct_area_in2" are the front chamber's), a passive-radiator box
// "radiator" ({"count", "diameter_cm", and "fs_hz", "qms", "vas_l" or
// "mms_g", "cms_mm_per_n", "qms"}), "radiator_added_mass_g" and
// "radiator_xmax_mm"; and every box "highpass" ({"corner_hz", "order", "q"}).
#pragma once

#include "design_file/bounded_json.hpp"
#include "engine/driver_extras.hpp"
#include "engine/records.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

inline constexpr const char* saved_design_format = "tuneloft-design";
// The newest version written; every older one is read too. Version 2 adds
// the driver's extras (driver_extras.hpp), and a design without them is
// still written as version 1.
inline constexpr int saved_design_version = 2;
// A kept design's deepest member is three levels in (edits.radiator's
// values); the file itself is a few hundred bytes.
inline constexpr json_bounds saved_design_bounds{most_json_bytes, 3};

struct design_edit_values {
    std::optional<double> volume_ft3;
    std::optional<double> volume_l; // a volume given in liters (instead of volume_ft3)
    std::optional<double> qtc;
    std::optional<double> qloss;
    std::optional<double> tuning_hz;
    std::optional<double> duct_area_in2;
    std::optional<double> duct_count; // how many ducts make the area (for the builder's checks)
    std::optional<double> power_w;    // the amplifier's total
    // The amplifier's rms voltage that drives the extended quantities instead
    // of its power (the workbench's curves keep the power).
    std::optional<double> voltage_v;
};

// The boxes beyond the workbench's closed and ported ones.
enum class other_box { none, bandpass4, passive };

// A passive radiator as given: its published parameters (fs, Qms, Vas) or
// its moving mass and compliance.
struct radiator_values {
    int count = 0;
    double diameter_cm = 0;
    double qms = 0;
    std::optional<double> fs_hz, vas_l;        // published
    std::optional<double> mms_g, cms_mm_per_n; // given directly
};

struct highpass_values {
    double corner_hz = 0;
    int order = 2;
    std::optional<double> q; // order 2 only
};

struct saved_design {
    driver s{};
    // What the record cannot hold: the voice coil, Bl, Mms and Sd.
    driver_extras extras;
    box_type arrangement = box_type::single;
    wiring_type wiring = wiring_type::parallel;
    // The workbench's box; closed under the other boxes.
    enclosure_type enclosure = enclosure_type::closed;
    other_box other = other_box::none;
    design_edit_values edits;
    std::optional<double> rear_l, front_l;
    std::optional<radiator_values> radiator;
    std::optional<double> radiator_added_mass_g, radiator_xmax_mm;
    std::optional<highpass_values> highpass;
};

// "closed", "ported", "bandpass4" or "passive".
const char* box_word(const saved_design& d);

// The file's JSON, and its text, indented, ending in a line end.
nlohmann::ordered_json saved_design_json(const saved_design& d);
std::string saved_design_text(const saved_design& d);

// The design a file's text holds; on a refusal nothing, and `error` says
// what is wrong, naming the field ("driver.fs_hz is missing") or the line
// and column of a syntax error. The driver is refused as an import refuses
// one (driver_check.hpp); a text may hold control characters, kept as they
// are (shown in caret notation where it is displayed).
std::optional<saved_design> parse_saved_design(std::string_view text, std::string& error);

// A driver's record as the keys of a JSON object hold it (brand, model,
// notes, fs_hz, qes, qms, qts, vas_ft3, re_ohm, xmax_in, size_in, rms_w;
// other keys are not read), checked as a kept design's driver is; on a
// refusal nothing, and `why` names the key after `path`.
std::optional<driver> driver_of(const nlohmann::ordered_json& object, const std::string& path,
                                std::string& why);
// The driver's extras as keys of a driver's JSON object, in kept designs
// and driver libraries alike: bl_tm, mms_g, sd_cm2, vc_k_ohm_sn and vc_n,
// each only where given.
void put_driver_extras(nlohmann::ordered_json& driver, const driver_extras& x);
// The extras such an object holds; on a refusal nothing, and `why` names
// the key after `path` ("drivers[3].vc_n is missing").
std::optional<driver_extras> driver_extras_of(const nlohmann::ordered_json& driver,
                                              const std::string& path, std::string& why);

// A workbench design as kept: its configuration, its volume when it was
// changed, and for a ported box its Q loss, tuning and duct; the power for
// every design.
saved_design saved_design_of(const box& t);

// The words of the file for each choice, and back.
const char* arrangement_word(box_type arrangement);
const char* wiring_word(wiring_type wiring);
const char* enclosure_word(enclosure_type enclosure);
std::optional<box_type> arrangement_named(std::string_view word);
std::optional<wiring_type> wiring_named(std::string_view word);
std::optional<enclosure_type> enclosure_named(std::string_view word);

} // namespace tuneloft
