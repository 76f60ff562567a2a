#include "graphics/help_diagrams.hpp"

namespace tuneloft {

void configuration_help() {}
void wiring_help() {}

} // namespace tuneloft
