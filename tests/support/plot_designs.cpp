/*
 * Builds workspaces from made-up drivers whose boxes have been configured and computed, ready to
 * be plotted.
 */
#include "support/plot_designs.hpp"

#include "support/sample_designs.hpp"

namespace tuneloft::testing {

namespace {

box closed_example() {
    return make_design(make_driver("Acme", "W10", 0.5, 30, 2.0), box_type::single,
                       enclosure_type::closed);
}

} // namespace

design_workspace one_design() {
    design_workspace w{{}, 1, 0};
    w.t[0] = closed_example();
    return w;
}

design_workspace four_designs() {
    // The numbers are the count of designs and the zero-based current slot. The count must match
    // the slots filled below; the four differ in driver, arrangement and enclosure, so a mix-up of
    // slots shows.
    design_workspace w{{}, 4, 2};
    w.t[0] = closed_example();
    w.t[1] = make_design(make_driver("Northfield Audio", "NF-12P", 0.3, 30, 2.0), box_type::single,
                         enclosure_type::ported);
    w.t[2] = make_design(make_driver("Acme", "W8", 0.35, 45, 1.2, 8.0, 150), box_type::isobaric,
                         enclosure_type::ported);
    w.t[3] = make_design(make_driver("Benchmark Loudspeakers", "PP-15", 0.45, 22, 6.0, 4.0, 300),
                         box_type::push_pull, enclosure_type::closed);
    return w;
}

} // namespace tuneloft::testing
