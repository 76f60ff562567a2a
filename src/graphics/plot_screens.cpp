#include "graphics/plot_screens.hpp"

namespace tuneloft {

void response_curve() {}
void spl_curve() {}
void watts_vs_spl() {}

} // namespace tuneloft
