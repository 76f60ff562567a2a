/*
 * Holds the program's single design workspace, which starts empty with v at -1.
 */
#include "workbench/workspace.hpp"

namespace tuneloft {

namespace {
design_workspace the_workspace{{}, 0, -1};
}

design_workspace& workspace() {
    return the_workspace;
}

box& current_design() {
    return the_workspace.t[the_workspace.v];
}

} // namespace tuneloft
