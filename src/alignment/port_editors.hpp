// The port tuning and duct editors of a ported design.
#pragma once

namespace tuneloft {

void change_port_frequency();
void calculate_port_size();

} // namespace tuneloft
