// A design from what a user chose and typed: the configuration of the
// driver (its arrangement, wiring and box with their alignment), then each
// edit in a fixed order (volume, system Q, Q loss, port frequency, duct,
// amplifier power), each as its editor makes it and refuses it, the response
// computed again after each as the workbench does; then the drive of the
// extended quantities: the power as typed, or a voltage. A bandpass or
// passive-radiator box is built on the driver's closed design (in the rear
// chamber, or in the box), with its own chambers, port or radiators.
#pragma once

#include "design_file/saved_design.hpp"
#include "engine/box_circuit.hpp"
#include "engine/records.hpp"

#include <string>
#include <vector>

namespace tuneloft {

// The port of a bandpass box's front chamber.
struct front_port {
    bool duct = false;
    double area_in2 = 0;
    double length_in = 0;
};

// What drives the extended quantities: the amplifier's power (as typed,
// not the workbench's whole watts a driver) or a voltage.
struct design_drive {
    bool by_voltage = false;
    double amplifier_v = 0; // rms at the amplifier's terminals
    double power_w = 0;     // into the drivers' nominal resistance, all together
};

struct built_design {
    box t{};
    // Every extended quantity comes from it.
    box_circuit circuit;
    design_drive drive;
    front_port front; // bandpass4 only
    // What the editors would have said without refusing: a dropped duct,
    // a power above the driver's rating.
    std::vector<std::string> warnings;
};

// refused_input with the editor's words for an edit it refuses.
built_design build_design(const saved_design& recipe);

} // namespace tuneloft
