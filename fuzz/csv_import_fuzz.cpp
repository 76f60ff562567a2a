// libFuzzer target for the CSV import: any bytes as a CSV file. Every driver
// it takes must be a record that reads back and is written again the same,
// and that the export's CSV imports back to (import_round_trip.hpp).
#include "import_round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tuneloft::fuzzing::check_import(data, size, tuneloft::read_csv_rows);
    return 0;
}
