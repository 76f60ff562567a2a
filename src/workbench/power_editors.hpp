// The amplifier power and box loss Q editors of the current design.
#pragma once

namespace tuneloft {

void change_input_power();
void change_qloss();

} // namespace tuneloft
