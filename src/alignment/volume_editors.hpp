// The box volume and system Q editors of the current design.
#pragma once

namespace tuneloft {

void change_box_volume();
void change_system_q();

} // namespace tuneloft
