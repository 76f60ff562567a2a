// The web API's answer to a design request against the command line's own
// work for the same design (the design built, its JSON written): what the
// server adds is reading the body and the query. On the default grid (191
// points) and on the page's (48 points an octave, 10 Hz to 20 kHz).
#include "design_file/saved_design.hpp"
#include "designs/design_inputs.hpp"
#include "designs/design_output.hpp"
#include "web/api.hpp"
#include "web/design_store.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace tuneloft;

const char* sample_design = R"({
  "format": "tuneloft-design", "version": 1,
  "driver": {"brand": "Nordwave", "model": "NW-10", "notes": "paper cone woofer",
             "fs_hz": 28.4, "qes": 0.35, "qms": 4.49, "qts": 0.325, "vas_ft3": 2.65,
             "re_ohm": 5.81, "xmax_in": 0.254, "size_in": 8.1, "rms_w": 105},
  "arrangement": "single", "wiring": "parallel", "box": "ported",
  "edits": {"volume_l": 45, "duct_area_in2": 6, "duct_count": 1}
})";

grid_request page_grid() {
    return grid_request{10, 20000, 48};
}

void the_commands_work(benchmark::State& state, grid_request grid) {
    std::string error;
    saved_design d = *parse_saved_design(sample_design, error);
    std::vector<double> frequencies = grid_of(grid);
    for (auto _ : state) {
        std::string out = design_json_text(design_result_of(d, frequencies));
        benchmark::DoNotOptimize(out);
    }
}

void the_apis_answer(benchmark::State& state, query_parameters query) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tuneloft-bench-designs";
    design_store store(dir.string());
    web_site site{"speaker.dat", store};
    for (auto _ : state) {
        web_reply r = design_reply(site, query, sample_design);
        if (r.status != 200)
            state.SkipWithError(r.body.c_str());
        benchmark::DoNotOptimize(r.body);
    }
    std::filesystem::remove_all(dir);
}

void command_default_grid(benchmark::State& state) {
    the_commands_work(state, grid_request{});
}
void api_default_grid(benchmark::State& state) {
    the_apis_answer(state, {});
}
void command_page_grid(benchmark::State& state) {
    the_commands_work(state, page_grid());
}
void api_page_grid(benchmark::State& state) {
    the_apis_answer(state, {{"from", "10"}, {"to", "20000"}, {"points-per-octave", "48"}});
}

BENCHMARK(command_default_grid)->Unit(benchmark::kMicrosecond);
BENCHMARK(api_default_grid)->Unit(benchmark::kMicrosecond);
BENCHMARK(command_page_grid)->Unit(benchmark::kMicrosecond);
BENCHMARK(api_page_grid)->Unit(benchmark::kMicrosecond);

} // namespace
