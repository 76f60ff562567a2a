// The design workbench: up to four designs, their report and commands.
#pragma once

namespace tuneloft {

void build_box();

} // namespace tuneloft
