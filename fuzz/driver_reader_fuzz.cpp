// libFuzzer target for the driver file reader: any bytes as a data file.
// Every read must stay inside its buffers and fields (the sanitizers check
// the accesses), give one of its three results, hold terminated texts and
// finite numbers, and a record read must be in the file's own form once
// written: reading the written lines back and writing them again gives the
// same bytes.
#include "engine/data_file.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tuneloft::driver;

std::FILE* open_bytes(std::vector<char>& bytes) {
    if (bytes.empty())
        return std::tmpfile();
    return ::fmemopen(bytes.data(), bytes.size(), "r");
}

void require(bool condition) {
    if (!condition)
        std::abort();
}

void check_record(const driver& d) {
    require(std::memchr(d.brand, '\0', sizeof d.brand) != nullptr);
    require(std::memchr(d.model, '\0', sizeof d.model) != nullptr);
    require(std::memchr(d.name, '\0', sizeof d.name) != nullptr);
    for (double v : {d.qes, d.qms, d.qts, d.vas, d.fs, d.xmax, d.re, d.size})
        require(std::isfinite(v));
}

void check_written_form(const driver& d) {
    std::string text = tuneloft::driver_record_text(d);
    std::vector<char> bytes(text.begin(), text.end());
    std::FILE* in = open_bytes(bytes);
    require(in != nullptr);
    driver again;
    require(tuneloft::read_driver_record(in, again) == tuneloft::record_complete);
    std::fclose(in);
    require(tuneloft::driver_record_text(again) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> bytes(data, data + size);
    std::FILE* in = open_bytes(bytes);
    if (in == nullptr)
        return 0;
    for (int record = 0; record < 1000; ++record) {
        driver d;
        std::memset(&d, 0xa5, sizeof d);
        int result = tuneloft::read_driver_record(in, d);
        require(result >= tuneloft::record_complete && result <= tuneloft::record_truncated);
        if (result == tuneloft::no_more_records)
            break;
        check_record(d);
        if (result == tuneloft::record_complete)
            check_written_form(d);
    }
    std::fclose(in);
    return 0;
}
