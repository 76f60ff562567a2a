// The files the command line writes (kept designs, FRD and ZMA files, plots,
// exports of a data file's drivers), written whole through the storage
// library. A file that is there is replaced only when it is of the kind
// being written, or empty: a kept design replaces a kept design, an FRD an
// FRD. Another kind is replaced only when asked (`force`), and a driver
// data file that holds drivers never is: one mistyped name must not turn a
// driver database into a plot. Symbolic links are followed to the file they
// name, a file the user may not write is refused, and a kill leaves the old
// file or the new one.
#pragma once

#include "storage/safe_file.hpp"

#include <string>
#include <string_view>

namespace tuneloft {

enum class output_kind {
    kept_design,
    frd,
    zma,
    svg_plot,
    pdf_plot,
    png_plot,
    drivers_csv,
    drivers_json
};

// What an existing file's content is, as far as the outputs tell.
enum class content_kind {
    empty,
    driver_data, // its first record is a whole driver record
    kept_design,
    frd,
    zma,
    frequency_table, // FRD or ZMA, written by another program
    svg_plot,
    pdf_plot,
    png_plot,
    drivers_csv,
    drivers_json,
    other
};
content_kind content_kind_of(std::string_view bytes);

// "a kept design", "an FRD file", "a driver data file", ...
const char* content_kind_text(content_kind kind);
const char* output_kind_text(output_kind kind);

// Whether an output of `kind` may replace a file of `found`.
bool may_replace(output_kind kind, content_kind found, bool force);

struct output_result {
    enum class outcome { written, other_kind, driver_data, not_a_file, failed };
    outcome result = outcome::failed;
    content_kind found = content_kind::other; // other_kind
    file_kind kind = file_kind::unknown;      // not_a_file
    std::string reason;                       // failed
};

// Writes `content` to `filename` as a file of `kind`, or says why not; the
// caller words it.
output_result write_output(const std::string& filename, std::string_view content, output_kind kind,
                           bool force);

} // namespace tuneloft
