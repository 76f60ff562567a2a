/*
 * Shows the wait line before handing the caller's box to the engine, since the computation runs
 * within the call.
 */
#include "response/calculate_response.hpp"

#include "engine/response.hpp"
#include "platform/console/console.hpp"

namespace tuneloft {

namespace {

void show_wait_line() {
    clrscr();
    cprintf("Please wait while calculating response curve.");
}

} // namespace

void calculate_response(box& t) {
    show_wait_line();
    compute_response(t);
}

void calculate_response_power(box& t) {
    show_wait_line();
    compute_response_power(t);
}

} // namespace tuneloft
