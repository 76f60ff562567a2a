// The options of the boxes beyond the workbench's and of the builder's
// numbers, read from their command-line texts; refused_input with the
// option's form for a text that is none.
#pragma once

#include "design_file/saved_design.hpp"
#include "designs/design_output.hpp"

#include "designs/driver_source.hpp"

#include <string>

namespace tuneloft {

// "closed", "ported", "bandpass4" or "passive" into the design.
void set_box(saved_design& d, const std::string& word);
// The words of --arrangement and --wiring; refused_input naming the option.
box_type arrangement_of(const std::string& word);
wiring_type wiring_of(const std::string& word);

// The options design and solve share, as typed: the driver and its file,
// the arrangement and wiring, the high-pass and the passive radiators.
struct shared_design_options {
    std::string driver_name;
    std::string file = default_driver_file;
    std::string arrangement, wiring;
    std::string highpass, radiator, radiator_mass, radiator_xmax;
    // What the driver carries beside its record (driver_extras.hpp): the
    // voice coil as its inductance at 1 kHz (le) or Leach's K (vc_k), with
    // the exponent vc_n; Bl, Mms and Sd. "0" takes one away.
    std::string le, vc_k, vc_n, bl, mms, sd;
};
// The driver DRIVER names in --file.
driver named_driver(const shared_design_options& o);
// The same with what it carries beside its record, where --file is a
// driver library.
library_driver named_library_driver(const shared_design_options& o);
// The arrangement, wiring, high-pass, radiators and the driver's extras
// given, into the design.
void apply_shared_design_options(const shared_design_options& o, saved_design& d);
// The driver's extras given, over those the design has: --le or --vc-k
// sizes the coil, --vc-n gives its exponent (the design's coil's, or 1 for a
// plain inductance, where not given).
void apply_driver_extras_options(const shared_design_options& o, saved_design& d);
// --power as typed ("100", "100w"), in watts; refused_input in the power
// editor's words.
double power_of(const std::string& typed);
// --voltage as typed ("2.83", "2.83V"), in volts; refused_input otherwise.
double voltage_of(const std::string& typed);
// A chamber's volume ("40l", "1.4ft3", "1.4"), in liters. `input` is the
// option's name without dashes ("rear"), which a refusal names.
double chamber_liters(const std::string& text, const char* input);
// "N:DIAMETER:FS:QMS:VAS" or "N:DIAMETER:MMS:CMS:QMS" (the mass with g).
radiator_values radiator_values_of(const std::string& text);
// Grams, with g or bare; millimetres, bare or with a unit.
double grams_of(const std::string& text, const char* input);
double millimetres_of(const std::string& text, const char* input);
// "F", "F:ORDER" or "2F:2:Q" (Butterworth unless a Q is given).
highpass_values highpass_values_of(const std::string& text);

// --max-port-velocity as typed ("17", "17m/s"), in m/s; refused_input
// unless it is a speed above zero.
double port_velocity_limit_of(const std::string& typed);

// The builder's options as typed; empty ones keep their defaults.
struct build_options {
    std::string driver_displacement, bracing, panel, ratio, port_velocity_limit;
};
build_request build_request_of(const build_options& o);

} // namespace tuneloft
