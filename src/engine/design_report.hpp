// The report of a design as the workbench shows it, one text a line, without
// line ends: the driver, the arrangement, the volume, the tuning and duct or
// the system Q, the cut-off and slope, the amplifier and the load. The
// workbench prints the first line in white and the others in yellow;
// tuneloft-cli prints them as they are.
#pragma once

#include "engine/records.hpp"

#include <string>
#include <vector>

namespace tuneloft {

std::vector<std::string> design_report(const box& t);

// Its parts that other boxes' reports share: the driver, the arrangement,
// and the amplifier with its load (one line, or two for two drivers).
std::string driver_line(const box& t);
std::string arrangement_line(const box& t);
std::vector<std::string> amplifier_lines(const box& t);

// "4 ohms." and the like: the nominal load of the report's last line.
std::string load_text(const box& t);

} // namespace tuneloft
