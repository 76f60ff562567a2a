// The box that gives a driver the deepest bass within a builder's limits,
// from the solve command's options as typed (the command line's, and the web
// page's, by the same names without dashes): the solver's winner as a
// design, with the smaller boxes that give up some bass.
#pragma once

#include "designs/box_options.hpp"
#include "designs/design_output.hpp"
#include "engine/box_solver.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tuneloft {

struct solve_options {
    shared_design_options shared;
    std::string enclosure = "ported";
    std::string max_volume, power, max_port_velocity, max_duct_length, duct_diameter, ducts;
    std::string upper, spl;
};

// Sets the option `name` ("max-volume", "driver") to its text; false for a
// name that is no option of solve here (the data file is the front-end's).
bool set_solve_option(solve_options& o, std::string_view name, const std::string& text);

struct solve_outcome {
    solver_request request;
    solver_result result; // with a winner
    saved_design winner;  // the winner as a kept design
    design_result design; // and as a design, on the default grid
};

// refused_input naming the option for a limit it refuses, and when no box
// meets the limits.
solve_outcome solve_design(const solve_options& o);

// What `solve --json` prints: the winner, its design, the runners-up and
// how many boxes were tried.
nlohmann::ordered_json solve_json(const solve_outcome& s);
// What `solve` prints: the winner's figure, its design's text and the
// runners-up as a table.
std::string solve_text(const solve_outcome& s);

} // namespace tuneloft
