// The ranking of many drivers: the designs of 1,000, 10,000 and 100,000
// generated drivers on one thread and on four, with the time per driver,
// which stays the same when the ranking grows in step with the count; and
// the whole rank command on a file of 100,000 drivers, reading the file and
// writing the table (or the JSON) included.
#include "cli/commands.hpp"
#include "designs/ranking.hpp"
#include "engine/data_file.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tuneloft;

// Drivers with values across those of real woofers and midranges (Qts 0.17
// to 0.67, so both boxes), the same on every run: a fixed seed, and the
// uniform values made from the generator's bits, not from a library's
// distribution, which may differ from one library to another.
std::vector<driver> generated_drivers(std::size_t count) {
    std::mt19937_64 bits(1987);
    auto between = [&](double low, double high) {
        return low + (high - low) * static_cast<double>(bits() >> 11) * 0x1.0p-53;
    };
    std::vector<driver> drivers(count);
    for (std::size_t i = 0; i < count; ++i) {
        driver& d = drivers[i];
        d = driver{};
        std::snprintf(d.brand, sizeof d.brand, "Brand%zu", i % 997);
        std::snprintf(d.model, sizeof d.model, "M%s", std::to_string(i + 1).c_str());
        std::snprintf(d.name, sizeof d.name, "generated driver");
        d.qes = between(0.25, 0.85);
        d.qms = between(2, 8);
        d.qts = d.qes * d.qms / (d.qes + d.qms);
        d.vas = between(0.2, 8.2);
        d.fs = between(15, 80);
        d.xmax = between(0.1, 0.5);
        d.re = between(3, 8);
        d.size = between(5, 15);
        d.rms = static_cast<std::int16_t>(between(50, 400));
    }
    return drivers;
}

const std::vector<driver>& drivers_of_count(std::size_t count) {
    static std::map<std::size_t, std::vector<driver>> made;
    auto [it, fresh] = made.try_emplace(count);
    if (fresh)
        it->second = generated_drivers(count);
    return it->second;
}

void set_driver_counters(benchmark::State& state, std::size_t drivers) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(drivers));
    state.counters["per_driver"] = benchmark::Counter(
        static_cast<double>(drivers),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Args: drivers, threads.
void rank_generated_drivers(benchmark::State& state) {
    const std::vector<driver>& drivers = drivers_of_count(static_cast<std::size_t>(state.range(0)));
    unsigned threads = static_cast<unsigned>(state.range(1));
    rank_request request;
    for (auto _ : state) {
        ranking r = rank_drivers(drivers, request, threads);
        benchmark::DoNotOptimize(r.rows.data());
    }
    set_driver_counters(state, drivers.size());
}
BENCHMARK(rank_generated_drivers)
    ->ArgNames({"drivers", "threads"})
    ->ArgsProduct({{1000, 10000, 100000}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

constexpr std::size_t file_drivers = 100000;

// The output alone: the table or the JSON of a ranking of 100,000 drivers.
// Args: JSON (1) or the table (0).
void rank_output_of_100000(benchmark::State& state) {
    const std::vector<driver>& drivers = drivers_of_count(file_drivers);
    ranking r = rank_drivers(drivers, rank_request{}, available_cores());
    bool json = state.range(0) == 1;
    for (auto _ : state) {
        std::string text = json ? ranking_json_text(r) : ranking_text(r);
        benchmark::DoNotOptimize(text.data());
    }
    set_driver_counters(state, r.rows.size());
}
BENCHMARK(rank_output_of_100000)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::filesystem::path written_driver_file() {
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("tuneloft-rank-bench-" + std::to_string(::getpid()) + ".dat");
    std::string text;
    for (const driver& d : drivers_of_count(file_drivers))
        text += driver_record_text(d);
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// Args: threads, JSON (1) or the table (0).
void rank_command_on_file(benchmark::State& state) {
    std::filesystem::path file = written_driver_file();
    std::string jobs = std::to_string(state.range(0));
    std::vector<const char*> argv{"tuneloft-cli", "rank",   "--file",
                                  file.c_str(),   "--jobs", jobs.c_str()};
    if (state.range(1) == 1)
        argv.push_back("--json");
    for (auto _ : state) {
        std::ostringstream out, err;
        cli_streams io{out, err, false};
        if (run_cli(static_cast<int>(argv.size()), argv.data(), io) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
        benchmark::DoNotOptimize(out.tellp());
    }
    std::filesystem::remove(file);
    set_driver_counters(state, file_drivers);
}
BENCHMARK(rank_command_on_file)
    ->ArgNames({"threads", "json"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({4, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
