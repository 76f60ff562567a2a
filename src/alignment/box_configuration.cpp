#include "alignment/box_configuration.hpp"

namespace tuneloft {

void box_configuration(box&) {}

} // namespace tuneloft
