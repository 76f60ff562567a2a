// The engine keeps no state of its own: designs computed in several threads
// at once come out exactly as computed one after another.
#include "engine/design_edits.hpp"
#include "engine/response.hpp"
#include "support/sample_designs.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tuneloft {
namespace {

using testing::make_design;
using testing::make_driver;

// A design of its own for each number, edited so that every computation of
// the engine runs.
box design_number(int n) {
    enclosure_type enclosure = n % 2 == 0 ? enclosure_type::closed : enclosure_type::ported;
    box_type arrangement = static_cast<box_type>(n % 4);
    box t = make_design(make_driver("Brand" + std::to_string(n), "M", 0.25 + (n % 50) * 0.01,
                                    20 + n % 40, 1 + (n % 7) * 0.5),
                        arrangement, enclosure,
                        n % 3 == 0 ? wiring_type::series : wiring_type::parallel);
    resize_box(t, 0.5 + (n % 11) * 0.3);
    if (enclosure == enclosure_type::ported) {
        retune(t, 25 + n % 20);
        size_duct(t, circular_ducts_area(2 + n % 3, 1));
        set_qloss(t, 5 + n % 4);
    } else {
        set_system_q(t, t.s.qts + 0.2 + (n % 5) * 0.1);
    }
    set_amplifier_power(t, 50 + n % 300);
    compute_response(t);
    compute_response_power(t);
    return t;
}

TEST(EngineConcurrency, DesignsComputedInThreadsAtOnceAreThoseComputedOneByOne) {
    constexpr int designs = 400;
    constexpr int threads = 4;
    std::vector<box> alone(designs);
    for (int n = 0; n < designs; ++n)
        alone[n] = design_number(n);
    std::vector<box> together(designs);
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            for (int n = w; n < designs; n += threads)
                together[n] = design_number(n);
        });
    for (std::thread& worker : workers)
        worker.join();
    for (int n = 0; n < designs; ++n)
        EXPECT_EQ(std::memcmp(&alone[n], &together[n], sizeof(box)), 0) << "design " << n;
}

} // namespace
} // namespace tuneloft
