// The imports: a qspeakers XML database and a CSV file of N drivers read and
// checked into records, each beside its parser alone on the same bytes (the
// yardstick: what reading the format costs at all). Both grow linearly with
// N.
#include "designs/driver_import.hpp"

#include <benchmark/benchmark.h>
#include <csv.h>
#include <expat.h>

#include <string>

namespace {

using namespace tuneloft;

// Generates XML or CSV text in memory before the timed loop, so no file access is measured. An
// import benchmark passes that text to a reader, which hands rows through a callback to add_row,
// and add_row fills an import_result. The yardsticks give expat or libcsv the same text with no
// handlers, at 100,000 drivers only, to be set beside the import of that size. Model numbers
// repeat only after 100,000 rows, so no two drivers here share one.
std::string speakers_xml(std::int64_t count) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<speakers>\n";
    for (std::int64_t i = 0; i < count; ++i)
        text += "  <speaker vendor=\"Kestrel" + std::to_string(i % 997) + "\" model=\"KX-" +
                std::to_string(i % 100000) + "\" fs=\"" + std::to_string(20 + i % 60) +
                "\" qes=\"0.35\" qms=\"4.2\" qts=\"0.323\" vas=\"70.8\" re=\"6.2\" "
                "xmax=\"6.35\" dia=\"0.2032\" pe=\"100\"/>\n";
    return text + "</speakers>\n";
}

// The field order must follow the header line. Row 1000 is Kestrel3, KX-1000 with fs 60. The sizes
// match the XML in other units: xmax 0.250 inch is its 6.35 mm, size 8.000 inches its 0.2032 m.
std::string drivers_csv_text(std::int64_t count) {
    std::string text = "brand,model,notes,fs,qes,qms,qts,vas,re,xmax,size,rms\n";
    for (std::int64_t i = 0; i < count; ++i)
        text += "\"Kestrel" + std::to_string(i % 997) + "\",\"KX-" + std::to_string(i % 100000) +
                "\",\"n\"," + std::to_string(20 + i % 60) +
                ".000,0.350,4.200,0.323,2.500,6.200,0.250,8.000,100\n";
    return text;
}

void import_xml_speakers(benchmark::State& state) {
    std::string xml = speakers_xml(state.range(0));
    for (auto _ : state) {
        // A fresh result per iteration keeps drivers from piling up across iterations; creating
        // and destroying it is part of the measured time.
        import_result result;
        read_qspeakers_rows(xml, [&](const import_row& row) { add_row(row, result); });
        benchmark::DoNotOptimize(result.drivers.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(import_xml_speakers)
    ->RangeMultiplier(10)
    ->Range(10000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void xml_parser_alone_yardstick(benchmark::State& state) {
    std::string xml = speakers_xml(state.range(0));
    for (auto _ : state) {
        // An expat parser that has been given its final buffer cannot parse another document
        // without a reset, so each iteration creates and frees its own.
        XML_Parser parser = XML_ParserCreate(nullptr);
        benchmark::DoNotOptimize(
            XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE));
        XML_ParserFree(parser);
    }
}
BENCHMARK(xml_parser_alone_yardstick)->Arg(100000)->Unit(benchmark::kMillisecond);

void import_csv_rows(benchmark::State& state) {
    std::string csv = drivers_csv_text(state.range(0));
    for (auto _ : state) {
        import_result result;
        read_csv_rows(csv, [&](const import_row& row) { add_row(row, result); });
        benchmark::DoNotOptimize(result.drivers.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(import_csv_rows)
    ->RangeMultiplier(10)
    ->Range(10000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void csv_parser_alone_yardstick(benchmark::State& state) {
    std::string csv = drivers_csv_text(state.range(0));
    for (auto _ : state) {
        csv_parser parser;
        csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
        // With null callbacks libcsv still splits the fields but delivers nothing, which leaves
        // the bare cost of the format.
        benchmark::DoNotOptimize(
            csv_parse(&parser, csv.data(), csv.size(), nullptr, nullptr, nullptr));
        csv_fini(&parser, nullptr, nullptr, nullptr);
        csv_free(&parser);
    }
}
BENCHMARK(csv_parser_alone_yardstick)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
