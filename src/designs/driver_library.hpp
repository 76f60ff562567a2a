// A driver library: the JSON that `export json` writes, an array of one
// object a driver, whose record's values are under the keys a kept design's
// driver has (brand, model, notes, fs_hz, qes, qms, qts, vas_ft3, re_ohm,
// xmax_in, size_in, rms_w; the metric keys beside them are not read) and
// which keeps beside them what the record cannot hold: bl_tm, mms_g,
// sd_cm2, the voice coil's vc_k_ohm_sn and vc_n (or le_mh alone, a plain
// inductance). Wherever a command takes a driver file (--file), it takes a
// library too.
#pragma once

#include "design_file/bounded_json.hpp"
#include "engine/driver_extras.hpp"
#include "engine/records.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

struct library_driver {
    driver s{};
    driver_extras extras;
};

// Far more drivers than any file holds (a few hundred bytes each); a flat
// array of flat objects.
inline constexpr json_bounds driver_library_bounds{64 * 1024 * 1024, 2};

// Whether a file's content is a library rather than a data file's records:
// it begins with "[" (blanks and a byte-order mark aside), and its first line
// has no "@", which every record's first line has.
bool looks_like_driver_library(std::string_view bytes);

// The drivers of a library's text; refused_input naming the file and the
// entry ("lib.json: driver 3: fs_hz is missing") for one that is none.
std::vector<library_driver> parse_driver_library(std::string_view bytes,
                                                 const std::string& filename);

// The whole text of a library of `drivers`, numbered from 1, as export json
// writes it.
std::string driver_library_text(const std::vector<library_driver>& drivers);

// Whether a file named as a target of new drivers is a library: one that
// holds a library, or a missing or empty one whose name ends in ".json";
// refused_input for a file of that name that holds anything else.
bool is_driver_library_target(const std::string& filename);

// Adds `drivers` after the library's last (a missing library is made with
// them), in one safe rewrite of the whole file, so that a failure leaves it
// as it was. refused_input for a file that holds no library; command_failure
// for one that cannot be written. Gives how many drivers it then holds.
std::size_t add_drivers_to_library(const std::string& filename,
                                   const std::vector<library_driver>& drivers);

// One driver as the library keeps it: the keys of `export json`, then its
// extras (with le_mh, the coil's inductance at 1 kHz, beside the coil's own).
nlohmann::ordered_json library_driver_json(const nlohmann::ordered_json& record_json,
                                           const driver_extras& x);

} // namespace tuneloft
