#include "response/calculate_response.hpp"

namespace tuneloft {

void calculate_response(box&) {}
void calculate_response_power(box&) {}

} // namespace tuneloft
