// The command-line options that several commands register alike: the
// driver and the options design and solve share, the frequency grid of the
// extended quantities, and --force with the writing of output files. What
// they mean is read below both front-ends (designs/box_options,
// designs/design_inputs, designs/output_file); this is only their CLI11
// form and their words.
#pragma once

#include "designs/box_options.hpp"
#include "designs/design_inputs.hpp"
#include "designs/output_file.hpp"

#include <CLI/CLI.hpp>

namespace tuneloft {

void add_shared_design_options(CLI::App& command, shared_design_options& o);
// The driver's voice coil, Bl, Mms and Sd (a part of the shared options).
void add_driver_extras_options(CLI::App& command, shared_design_options& o);
void add_grid_options(CLI::App& command, grid_request& request);
void add_force_option(CLI::App& command, bool& force);

// Writes an output file (output_file.hpp); refused_input when the file there
// is of another kind or no file, command_failure when it cannot be written.
void write_output_file(const std::string& filename, std::string_view content, output_kind kind,
                       bool force);
// The same refusals before anything is written, for a command that writes
// several files and must write none when one would be refused.
void check_output_file(const std::string& filename, output_kind kind, bool force);

} // namespace tuneloft
