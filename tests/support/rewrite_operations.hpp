// The operations of the driver editor that rewrite a data file, each with
// keys that take the default file and, where it chooses, the second driver.
#pragma once

#include "drivers/maintenance.hpp"

namespace tuneloft::testing {

struct rewrite_case {
    const char* name;
    void (*operation)();
    const char* typed;
};

inline constexpr rewrite_case rewrite_operations[3] = {
    {"update", update_driver, "<Enter><Down><Enter>y65<Enter><Enter>"},
    {"delete", delete_driver, "<Enter><Down><Enter>y"},
    {"sort", sort_drivers, "<Enter>"},
};

} // namespace tuneloft::testing
