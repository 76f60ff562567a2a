// The command-line options that several commands register alike: the
// driver and the options design and solve share, and the frequency grid of
// the extended quantities. What they mean is read below both front-ends
// (designs/box_options, designs/design_inputs); this is only their CLI11 form.
#pragma once

#include "designs/box_options.hpp"
#include "designs/design_inputs.hpp"

#include <CLI/CLI.hpp>

namespace tuneloft {

void add_shared_design_options(CLI::App& command, shared_design_options& o);
void add_grid_options(CLI::App& command, grid_request& request);

} // namespace tuneloft
