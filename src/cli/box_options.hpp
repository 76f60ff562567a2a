// The options of the boxes beyond the workbench's and of the builder's
// numbers, read from their command-line texts; refused_input with the
// option's form for a text that is none.
#pragma once

#include "cli/design_output.hpp"
#include "design_file/saved_design.hpp"

#include <string>

namespace tuneloft {

// "closed", "ported", "bandpass4" or "passive" into the design.
void set_box(saved_design& d, const std::string& word);
// A chamber's volume ("40l", "1.4ft3", "1.4"), in liters.
double chamber_liters(const std::string& text, const char* option);
// "N:DIAMETER:FS:QMS:VAS" or "N:DIAMETER:MMS:CMS:QMS" (the mass with g).
radiator_values radiator_values_of(const std::string& text);
// Grams, with g or bare; millimetres, bare or with a unit.
double grams_of(const std::string& text, const char* option);
double millimetres_of(const std::string& text, const char* option);
// "F", "F:ORDER" or "2F:2:Q" (Butterworth unless a Q is given).
highpass_values highpass_values_of(const std::string& text);

// The builder's options as typed; empty ones keep their defaults.
struct build_options {
    std::string driver_displacement, bracing, panel, ratio, port_velocity_limit;
};
build_request build_request_of(const build_options& o);

} // namespace tuneloft
