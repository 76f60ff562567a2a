// The driver file: loading a full file of 200 drivers into the list, and the
// safe rewrite of it (temporary file, flush to disk, rename).
#include "drivers/driver_list.hpp"
#include "engine/data_file.hpp"
#include "storage/safe_file.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace tuneloft;

// Builds a driver file's text in memory, writes it to a temporary path and times either loading or
// replacing that file. Both benchmarks use the one path from bench_file, so each writes the file
// anew before its loop and removes it afterwards, outside the timing.
std::string full_file_text() {
    std::string text;
    for (int n = 0; n < max_drivers; ++n) {
        driver d{};
        std::snprintf(d.brand, sizeof d.brand, "Brand%03d", n);
        std::strcpy(d.model, "M10");
        std::strcpy(d.name, "paper cone woofer");
        d.qes = 0.35 + n * 0.001;
        d.qms = 4.2;
        d.qts = 0.323;
        d.vas = 2.5;
        d.fs = 25;
        d.xmax = 0.25;
        d.re = 6.2;
        d.size = 8;
        d.rms = 100;
        text += driver_record_text(d);
    }
    return text;
}

// The process id keeps two bench runs at the same time from writing to each other's file.
std::filesystem::path bench_file() {
    return std::filesystem::temp_directory_path() /
           ("tuneloft-bench-" + std::to_string(::getpid()) + ".dat");
}

void BM_LoadFullDriverFile(benchmark::State& state) {
    std::filesystem::path file = bench_file();
    std::string text = full_file_text();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    // Closing flushes the buffered bytes, so the loads below can see the whole text.
    std::fclose(out);
    std::string reason;
    for (auto _ : state)
        benchmark::DoNotOptimize(load_driver_file(file.c_str(), reason));
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadFullDriverFile);

void BM_SafeRewriteOfFullDriverFile(benchmark::State& state) {
    std::filesystem::path file = bench_file();
    std::string text = full_file_text();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    // The replacement equals what the file already holds, so a rewrite leaves the same content for
    // the next iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize(replace_file_content(file.c_str(), text, text));
    std::filesystem::remove(file);
}
BENCHMARK(BM_SafeRewriteOfFullDriverFile)->Unit(benchmark::kMillisecond);

} // namespace
