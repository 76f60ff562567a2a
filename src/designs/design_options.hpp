// The options of a design as typed: what `tuneloft-cli design` takes on its
// command line and the web page's controls send, by the same names (the
// command line's without dashes). They are applied over a kept design, or
// over a new design of a driver in its recommended box, in the order of the
// recipe (design_recipe.hpp).
#pragma once

#include "design_file/saved_design.hpp"
#include "designs/box_options.hpp"
#include "designs/design_inputs.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tuneloft {

struct design_options {
    shared_design_options shared;
    std::string enclosure;
    std::string volume, qtc, qloss, tuning, duct, power, voltage;
    std::string rear, front;
    bool build = false;
    build_options builder;
    grid_request grid;
};

// The kept design `loaded`, or without one a new design of the driver the
// options name, with the options over it. refused_input naming the option
// for one it refuses.
saved_design recipe_of(const design_options& o, const saved_design* loaded);

// Sets the option `name` ("volume", "max-port-velocity", "from") to its text;
// false for a name that is no option of a design here. The files the command
// reads and writes (--file, --load, --save, ...) are not among them: a front-
// end sets those itself. refused_input for a number option that is none.
bool set_design_option(design_options& o, std::string_view name, const std::string& text);

// The drive of an FRD file: 2.83 V, as crossover tools expect, unless the
// options give a power or the design a voltage (nothing: the design's own).
std::optional<double> frd_drive_v(const design_options& o, const saved_design& recipe);

// The same for the options that design and solve share (driver,
// arrangement, wiring, highpass, radiator, radiator-mass, radiator-xmax, and
// the driver's le, vc-k, vc-n, bl, mms and sd).
bool set_shared_design_option(shared_design_options& o, std::string_view name,
                              const std::string& text);

} // namespace tuneloft
