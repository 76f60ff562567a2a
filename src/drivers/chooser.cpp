#include "drivers/chooser.hpp"

namespace tuneloft {

void get_driver_from_file(box&, std::int16_t&, std::int16_t&) {}

} // namespace tuneloft
