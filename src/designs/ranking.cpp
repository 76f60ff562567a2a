#include "designs/ranking.hpp"

#include "design_file/saved_design.hpp"
#include "designs/json_text.hpp"
#include "engine/alignments.hpp"
#include "engine/design_edits.hpp"
#include "engine/drive_limits.hpp"
#include "engine/response.hpp"
#include "engine/units.hpp"
#include "platform/console/cp437.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace tuneloft {

namespace {

// The curves' two limits; the lower one also stands for no level at all (a
// NaN or minus infinity).
constexpr std::int16_t lowest_stored = -32768;
constexpr std::int16_t highest_stored = 32767;

std::optional<double> highest_level_db(const box& t) {
    std::int16_t highest = *std::max_element(t.maxresponse, t.maxresponse + curve_points);
    if (highest == lowest_stored)
        return std::nullopt;
    return highest / 10.0;
}

// Every box of the configuration is computed from these three; a zero or
// negative one (a hand-edited file) may still give finite numbers, but no
// box (a negative Qts gives a ported box of almost no volume tuned to 850 Hz).
bool has_alignment_parameters(const driver& d) {
    return d.qts > 0 && d.fs > 0 && d.vas > 0;
}

// Whether the response could be computed at every frequency. A level
// between the curves' two limits comes from a finite transfer magnitude, so
// only a curve that reaches a limit needs the model asked again; asking it
// for every driver took 40% of a ranking's time.
bool response_computed(const box& t) {
    auto [lowest, highest] = std::minmax_element(t.response, t.response + curve_points);
    return (*lowest > lowest_stored && *highest < highest_stored) || response_is_finite(t);
}

// The configuration and the response store a result that would not be
// finite as 0, so a volume or cut-off that is not above zero is no design.
bool is_design(const box& t) {
    bool tuned = t.enclosure != enclosure_type::ported || t.fb > 0;
    return t.vb > 0 && t.f3 > 0 && tuned && std::isfinite(t.vb) && std::isfinite(t.f3);
}

double volume_in_unit_of(const ranked_design& d, const volume_value& limit) {
    return limit.in_liters ? d.vb_ft3 * liters_per_cubic_foot : d.vb_ft3;
}

bool within(const ranked_design& d, const std::optional<volume_value>& limit) {
    return !limit || volume_in_unit_of(d, *limit) <= limit->value;
}

// Sorting keys with those first that come first; a design without a level
// goes after all that have one.
double sort_key(const ranked_design& d, rank_order order) {
    switch (order) {
    case rank_order::f3:
        return d.f3_hz;
    case rank_order::limited_f3:
        return d.limited_minus3db_hz.value_or(HUGE_VAL);
    case rank_order::max_spl:
        return d.limited_spl_db ? -*d.limited_spl_db : HUGE_VAL;
    case rank_order::volume:
        return d.vb_ft3;
    case rank_order::spl:
        break;
    }
    return d.max_spl_db ? -*d.max_spl_db : HUGE_VAL;
}

// Threads take the drivers in chunks, the next one free, so a thread held up
// by other work on its core leaves the rest to the others.
constexpr std::size_t chunk_size = 32;

void design_chunks(const std::vector<driver>& drivers, const rank_request& request,
                   std::size_t first_number, std::atomic<std::size_t>& next_chunk,
                   std::vector<std::optional<ranked_design>>& designs) {
    while (true) {
        std::size_t begin = next_chunk.fetch_add(1) * chunk_size;
        if (begin >= drivers.size())
            return;
        std::size_t end = std::min(begin + chunk_size, drivers.size());
        for (std::size_t i = begin; i < end; ++i)
            designs[i] = design_for_ranking(drivers[i], first_number + i, request);
    }
}

// How many drivers of a file are read and designed at a time: enough to
// keep every thread busy, few enough to take no memory beside the rows.
constexpr std::size_t drivers_at_a_time = 8192;

// The designs of one part of the drivers, in file order, added to the rows
// the volume limit keeps.
void keep_designs(const std::vector<std::optional<ranked_design>>& designs,
                  const rank_request& request, ranking& r) {
    r.drivers += designs.size();
    for (const std::optional<ranked_design>& d : designs) {
        if (!d)
            ++r.left_out;
        else if (within(*d, request.max_volume))
            r.rows.push_back(*d);
    }
}

// Equal keys keep file order. The rows are sorted in place (a stable sort
// would take a buffer of half as many rows again), the number breaking ties.
void sort_rows(ranking& r, rank_order order) {
    std::sort(r.rows.begin(), r.rows.end(),
              [order](const ranked_design& a, const ranked_design& b) {
                  double ka = sort_key(a, order);
                  double kb = sort_key(b, order);
                  return ka < kb || (ka == kb && a.number < b.number);
              });
}

// Writes a text made a part at a time to `out`, a part once it is this long.
constexpr std::size_t output_part = 1 << 20;

template <typename Part> void write_in_parts(std::ostream& out, Part make_parts) {
    std::string text;
    make_parts(text, [&] {
        if (text.size() >= output_part) {
            out << text;
            text.clear();
        }
    });
    out << text;
}

// Joins every thread started, also when an exception leaves the scope.
struct joined_threads {
    std::vector<std::thread> threads;
    ~joined_threads() {
        for (std::thread& t : threads)
            t.join();
    }
};

// Text output ----------------------------------------------------------------

void append_padded(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out += text;
}

// A number with `decimals` decimals, right-aligned in `width` after two
// blanks.
void append_number(std::string& out, double value, int decimals, std::size_t width) {
    char digits[64];
    auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    std::string_view text = error == std::errc() ? std::string_view(digits, end - digits) : "?";
    out += "  ";
    append_padded(out, text, width);
}

void append_dash(std::string& out, std::size_t width) {
    out += "  ";
    append_padded(out, "-", width);
}

std::string_view record_text(const char* field, std::size_t size) {
    return std::string_view(field, strnlen(field, size));
}

// A text field left-aligned, as shown (a control byte in caret notation),
// without a string of its own: a table of 100,000 rows is made in one.
void append_field(std::string& out, const char* field, std::size_t size, std::size_t width) {
    std::size_t length = shown_cp437_width(record_text(field, size));
    append_cp437_text_shown_utf8(out, record_text(field, size));
    out.append(width > length ? width - length : 0, ' ');
}

std::size_t digits_of(std::size_t number) {
    std::size_t digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

struct column_widths {
    std::size_t number, brand, model;
};

constexpr const char* number_heading = "No";
constexpr const char* brand_heading = "Brand";
constexpr const char* model_heading = "Model";
// The headings of the right-aligned columns, each as wide as its column.
constexpr const char* volume_ft3_heading = "Volume ft3";
constexpr const char* volume_l_heading = "Volume l";
constexpr const char* tuning_heading = "Tuning Hz";
constexpr const char* f3_heading = "f3 Hz";
constexpr const char* limited_f3_heading = "Limited f3 Hz";
constexpr const char* limited_spl_heading = "SPL in limits dB";
constexpr const char* slope_heading = "Slope dB/oct";
constexpr const char* spl_heading = "Max SPL dB";

column_widths widths_of(const ranking& r) {
    column_widths w{std::strlen(number_heading), std::strlen(brand_heading),
                    std::strlen(model_heading)};
    for (const ranked_design& d : r.rows) {
        w.number = std::max(w.number, digits_of(d.number));
        w.brand = std::max(w.brand, shown_cp437_width(record_text(d.brand, sizeof d.brand)));
        w.model = std::max(w.model, shown_cp437_width(record_text(d.model, sizeof d.model)));
    }
    return w;
}

void append_heading(std::string& out, const column_widths& w, double at_hz) {
    append_padded(out, number_heading, w.number);
    out += "  ";
    out += brand_heading;
    out.append(w.brand - std::strlen(brand_heading), ' ');
    out += "  ";
    out += model_heading;
    out.append(w.model - std::strlen(model_heading), ' ');
    for (const char* heading :
         {volume_ft3_heading, volume_l_heading, tuning_heading, f3_heading, limited_f3_heading,
          limited_spl_heading, slope_heading, spl_heading}) {
        out += "  ";
        out += heading;
    }
    char at[48];
    std::snprintf(at, sizeof at, "  (SPL in limits at %g Hz)", at_hz);
    out += at;
    out += "\n";
}

void append_row(std::string& out, const ranked_design& d, const column_widths& w) {
    char number[24];
    auto end = std::to_chars(number, number + sizeof number, d.number).ptr;
    append_padded(out, std::string_view(number, end - number), w.number);
    out += "  ";
    append_field(out, d.brand, sizeof d.brand, w.brand);
    out += "  ";
    append_field(out, d.model, sizeof d.model, w.model);
    append_number(out, d.vb_ft3, 2, std::strlen(volume_ft3_heading));
    append_number(out, d.vb_ft3 * liters_per_cubic_foot, 1, std::strlen(volume_l_heading));
    if (d.enclosure == enclosure_type::ported)
        append_number(out, d.fb_hz, 1, std::strlen(tuning_heading));
    else
        append_dash(out, std::strlen(tuning_heading));
    append_number(out, d.f3_hz, 1, std::strlen(f3_heading));
    if (d.limited_minus3db_hz)
        append_number(out, *d.limited_minus3db_hz, 1, std::strlen(limited_f3_heading));
    else
        append_dash(out, std::strlen(limited_f3_heading));
    if (d.limited_spl_db)
        append_number(out, *d.limited_spl_db, 1, std::strlen(limited_spl_heading));
    else
        append_dash(out, std::strlen(limited_spl_heading));
    append_number(out, d.slope_db_per_octave, 0, std::strlen(slope_heading));
    if (d.max_spl_db)
        append_number(out, *d.max_spl_db, 1, std::strlen(spl_heading));
    else
        append_dash(out, std::strlen(spl_heading));
    out += "\n";
}

// JSON output ------------------------------------------------------------------
// Written directly rather than through a JSON tree: the tree of 100,000
// rows took eight times as long as computing them on four cores.

void append_json_count(std::string& out, std::size_t n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void append_json_text(std::string& out, const char* field, std::size_t size) {
    out += '"';
    for (std::size_t i = 0; i < size && field[i] != '\0'; ++i) {
        auto byte = static_cast<std::uint8_t>(field[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += field[i];
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else if (byte < 128) {
            out += field[i];
        } else {
            append_utf8(out, cp437_to_unicode(byte));
        }
    }
    out += '"';
}

void append_json_key(std::string& out, const char* key, bool first = false) {
    out += first ? "      \"" : ",\n      \"";
    out += key;
    out += "\": ";
}

void append_json_row(std::string& out, const ranked_design& d) {
    out += "    {\n";
    append_json_key(out, "number", true);
    append_json_count(out, d.number);
    append_json_key(out, "brand");
    append_json_text(out, d.brand, sizeof d.brand);
    append_json_key(out, "model");
    append_json_text(out, d.model, sizeof d.model);
    append_json_key(out, "box");
    out += '"';
    out += enclosure_word(d.enclosure);
    out += '"';
    append_json_key(out, "vb_ft3");
    append_json_number(out, d.vb_ft3);
    append_json_key(out, "vb_l");
    append_json_number(out, d.vb_ft3 * liters_per_cubic_foot);
    append_json_key(out, "fb_hz");
    if (d.enclosure == enclosure_type::ported)
        append_json_number(out, d.fb_hz);
    else
        out += "null";
    append_json_key(out, "f3_hz");
    append_json_number(out, d.f3_hz);
    append_json_key(out, "limited_minus3db_hz");
    append_json_number(out, d.limited_minus3db_hz.value_or(NAN));
    append_json_key(out, "limited_spl_db");
    append_json_number(out, d.limited_spl_db.value_or(NAN));
    append_json_key(out, "slope_db_per_octave");
    append_json_number(out, d.slope_db_per_octave);
    append_json_key(out, "max_spl_db");
    if (d.max_spl_db)
        append_json_number(out, *d.max_spl_db);
    else
        out += "null";
    out += "\n    }";
}

} // namespace

std::optional<ranked_design> design_for_ranking(const driver& d, std::size_t number,
                                                const rank_request& request) {
    if (!has_alignment_parameters(d))
        return std::nullopt;
    box t = new_design(d, request.arrangement, wiring_type::parallel,
                       request.enclosure.value_or(recommended_enclosure(d)));
    if (request.volume) {
        const volume_value& v = *request.volume;
        edit_refusal refused =
            v.in_liters ? resize_box_in_liters(t, v.value) : resize_box(t, v.value);
        if (refused != edit_refusal::none)
            return std::nullopt;
        compute_response(t);
    }
    if (!response_computed(t) || !is_design(t))
        return std::nullopt;
    ranked_design r;
    r.number = number;
    std::memcpy(r.brand, d.brand, sizeof r.brand);
    std::memcpy(r.model, d.model, sizeof r.model);
    r.brand[sizeof r.brand - 1] = '\0';
    r.model[sizeof r.model - 1] = '\0';
    r.enclosure = t.enclosure;
    r.vb_ft3 = t.vb;
    r.fb_hz = t.enclosure == enclosure_type::ported ? t.fb : 0;
    r.f3_hz = t.f3;
    r.slope_db_per_octave = t.slope;
    r.max_spl_db = highest_level_db(t);
    // The level within the cone's Xmax at the design's starting power; the
    // alignment sizes no duct, so no port limits it.
    box_circuit c = circuit_of(t);
    drive_limits limits;
    limits.xmax_mm = d.xmax * mm_per_inch;
    if (double f = limited_minus3db_hz(c, limits, reference_level_db(c, limits)); std::isfinite(f))
        r.limited_minus3db_hz = f;
    limited_level at =
        limited_level_at(circuit_levels_at(c, request.at_hz), limits, amplifier_total_w(t));
    if (std::isfinite(at.spl_db))
        r.limited_spl_db = at.spl_db;
    return r;
}

std::vector<std::optional<ranked_design>> designs_for_ranking(const std::vector<driver>& drivers,
                                                              const rank_request& request,
                                                              unsigned threads,
                                                              std::size_t first_number) {
    std::vector<std::optional<ranked_design>> designs(drivers.size());
    std::atomic<std::size_t> next_chunk{0};
    std::size_t chunks = (drivers.size() + chunk_size - 1) / chunk_size;
    std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), chunks);
    helpers = helpers > 0 ? helpers - 1 : 0;
    {
        joined_threads started;
        started.threads.reserve(helpers);
        try {
            for (std::size_t i = 0; i < helpers; ++i)
                started.threads.emplace_back(
                    [&] { design_chunks(drivers, request, first_number, next_chunk, designs); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those started, and this one, take
            // every chunk all the same.
        }
        design_chunks(drivers, request, first_number, next_chunk, designs);
    }
    return designs;
}

ranking ranking_of(const std::vector<std::optional<ranked_design>>& designs,
                   const rank_request& request) {
    ranking r;
    r.rows.reserve(designs.size());
    keep_designs(designs, request, r);
    sort_rows(r, request.order);
    return r;
}

ranking rank_drivers(const std::vector<driver>& drivers, const rank_request& request,
                     unsigned threads) {
    return ranking_of(designs_for_ranking(drivers, request, threads), request);
}

ranking rank_drivers(driver_source& source, const rank_request& request, unsigned threads) {
    ranking r;
    std::vector<driver> part;
    part.reserve(drivers_at_a_time);
    std::size_t first_number = 1;
    auto design_part = [&] {
        keep_designs(designs_for_ranking(part, request, threads, first_number), request, r);
        first_number += part.size();
        part.clear();
    };
    source.each_driver([&](const driver& d, std::size_t) {
        part.push_back(d);
        if (part.size() == drivers_at_a_time)
            design_part();
        return true;
    });
    design_part();
    sort_rows(r, request.order);
    return r;
}

unsigned available_cores() {
#ifdef __linux__
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cores));
#endif
    return std::max(std::thread::hardware_concurrency(), 1u);
}

void write_ranking_text(const ranking& r, std::ostream& out, double at_hz) {
    write_in_parts(out, [&](std::string& text, auto written) {
        column_widths w = widths_of(r);
        append_heading(text, w, at_hz);
        for (const ranked_design& d : r.rows) {
            append_row(text, d, w);
            written();
        }
    });
}

void write_ranking_json_text(const ranking& r, std::ostream& out, double at_hz) {
    write_in_parts(out, [&](std::string& text, auto written) {
        text += "{\n  \"at_hz\": ";
        append_json_number(text, at_hz);
        text += ",\n  \"drivers\": [";
        for (std::size_t i = 0; i < r.rows.size(); ++i) {
            text += i == 0 ? "\n" : ",\n";
            append_json_row(text, r.rows[i]);
            written();
        }
        text += r.rows.empty() ? "],\n  \"left_out\": " : "\n  ],\n  \"left_out\": ";
        append_json_count(text, r.left_out);
        text += "\n}\n";
    });
}

std::string ranking_text(const ranking& r, double at_hz) {
    std::ostringstream out;
    write_ranking_text(r, out, at_hz);
    return std::move(out).str();
}

std::string ranking_json_text(const ranking& r, double at_hz) {
    std::ostringstream out;
    write_ranking_json_text(r, out, at_hz);
    return std::move(out).str();
}

std::string left_out_text(std::size_t left_out) {
    if (left_out == 1)
        return "1 driver left out: its parameters give no design";
    return std::to_string(left_out) + " drivers left out: their parameters give no design";
}

} // namespace tuneloft
