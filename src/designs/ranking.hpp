// The ranking of every driver of a data file: each put in a box as a new
// design in the workbench starts (the configuration's alignment, its
// starting amplifier power, the response), then ordered by cut-off, volume
// or loudness. The engine keeps no state, so the designs are computed on
// several threads at once, each thread filling only the entries it took.
#pragma once

#include "designs/driver_source.hpp"
#include "designs/quantities.hpp"
#include "engine/records.hpp"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tuneloft {

// f3 is the workbench's small-signal cut-off, limited_f3 the -3 dB point of
// the level within the cone's Xmax (peaks), max_spl that level at the
// request's frequency, spl the workbench's highest power-limited level.
enum class rank_order { f3, limited_f3, max_spl, volume, spl };

inline constexpr double default_rank_at_hz = 40;

struct rank_request {
    std::optional<enclosure_type> enclosure; // none: each driver's recommended box
    box_type arrangement = box_type::single;
    std::optional<volume_value> volume;     // every driver in a box of this volume
    std::optional<volume_value> max_volume; // none: every volume
    double at_hz = default_rank_at_hz;      // where the level within the limits is compared
    rank_order order = rank_order::limited_f3;
};

// One driver's design as the ranking shows it.
struct ranked_design {
    std::size_t number = 0; // the driver's number in the file, from 1
    // Its texts as the record holds them, so that a ranking of a whole file
    // needs no copy of its drivers to name them.
    char brand[sizeof driver::brand] = {};
    char model[sizeof driver::model] = {};
    enclosure_type enclosure = enclosure_type::closed;
    double vb_ft3 = 0;
    double fb_hz = 0; // ported only
    double f3_hz = 0;
    double slope_db_per_octave = 0;
    // The highest power-limited level; none when the driver's power,
    // excursion or size gives it no level at all.
    std::optional<double> max_spl_db;
    // The -3 dB point of the level within Xmax at the starting power, and
    // that level at the request's frequency; none where not found.
    std::optional<double> limited_minus3db_hz;
    std::optional<double> limited_spl_db;
};

// The design of driver `number` (from 1), or nothing when its parameters
// give none that can be computed (a zero or negative value of a hand-edited
// file).
std::optional<ranked_design> design_for_ranking(const driver& d, std::size_t number,
                                                const rank_request& request);

// Every driver's design, in file order, computed on at most `threads`
// threads (1 computes them on the caller's); the first driver is number
// `first_number` of its file.
std::vector<std::optional<ranked_design>> designs_for_ranking(const std::vector<driver>& drivers,
                                                              const rank_request& request,
                                                              unsigned threads,
                                                              std::size_t first_number = 1);

struct ranking {
    std::vector<ranked_design> rows; // kept by the volume limit, in the order asked
    std::size_t left_out = 0;        // drivers that give no design
    std::size_t drivers = 0;         // every driver ranked, kept or not
};

// The designs kept by the request's volume limit, in its order; equal keys
// keep file order.
ranking ranking_of(const std::vector<std::optional<ranked_design>>& designs,
                   const rank_request& request);
ranking rank_drivers(const std::vector<driver>& drivers, const rank_request& request,
                     unsigned threads);
// The ranking of every driver of a file, read a part at a time: memory
// grows with the rows kept, not with the file.
ranking rank_drivers(driver_source& source, const rank_request& request, unsigned threads);

// The threads to use when none are asked for: the cores this process may
// run on.
unsigned available_cores();

// The table, one row per design with a heading line.
std::string ranking_text(const ranking& r, double at_hz = default_rank_at_hz);
// {"at_hz": F, "drivers": [{number, brand, model, box, vb_ft3, vb_l, fb_hz,
// f3_hz, limited_minus3db_hz, limited_spl_db, slope_db_per_octave,
// max_spl_db}, ...], "left_out": N}, indented.
std::string ranking_json_text(const ranking& r, double at_hz = default_rank_at_hz);
// The same written to `out` a part at a time, never whole in memory.
void write_ranking_text(const ranking& r, std::ostream& out, double at_hz = default_rank_at_hz);
void write_ranking_json_text(const ranking& r, std::ostream& out,
                             double at_hz = default_rank_at_hz);
// The line that tells how many drivers were left out.
std::string left_out_text(std::size_t left_out);

} // namespace tuneloft
