// `tuneloft-cli rank`: every driver of a data file in the box asked for (or
// its recommended one), as a new design starts, listed by cut-off, volume or
// loudness, as a table or as JSON.
#include "cli/commands.hpp"
#include "design_file/saved_design.hpp"
#include "designs/box_options.hpp"
#include "designs/driver_source.hpp"
#include "designs/failures.hpp"
#include "designs/quantities.hpp"
#include "designs/ranking.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <memory>

namespace tuneloft {

namespace {

// Keeps a mistyped --jobs from starting thousands of threads.
constexpr unsigned most_jobs = 1024;

// Holds the options as typed. An empty string stands for an option that was not given, and
// request_of then leaves the matching field of rank_request as that type initialises it. Keeping
// the text rather than a parsed value lets a refusal quote what was typed.
struct rank_options {
    std::string file = default_driver_file;
    std::string enclosure, arrangement, volume, max_volume, at, sort, jobs;
    bool json = false;
};

// Builds the exception and leaves the throw to the caller. For --jobs 0 the text becomes: --jobs
// must be a whole number of threads from 1 to 1024, not "0".
refused_input refusal(const char* option, const std::string& must_be, const std::string& typed) {
    return refused_input(std::string(option) + " must be " + must_be + ", not \"" + typed + "\"");
}

// The match is exact and case-sensitive, so "F3" gives nullopt, which request_of turns into a
// refusal. The same five words are spelled out in that refusal and in the help of --sort, so a new
// order has to be added in all three places.
std::optional<rank_order> rank_order_named(std::string_view word) {
    if (word == "f3")
        return rank_order::f3;
    if (word == "limited-f3")
        return rank_order::limited_f3;
    if (word == "max-spl")
        return rank_order::max_spl;
    if (word == "volume")
        return rank_order::volume;
    if (word == "spl")
        return rank_order::spl;
    return std::nullopt;
}

// Turns the typed text into the request, one option after the other. The first value that fails
// its test throws, so with two mistyped options only the earlier one in this order is named.
rank_request request_of(const rank_options& o) {
    rank_request r;
    if (!o.enclosure.empty()) {
        r.enclosure = enclosure_named(o.enclosure);
        if (!r.enclosure)
            throw refusal("--box", "closed or ported", o.enclosure);
    }
    if (!o.arrangement.empty())
        r.arrangement = arrangement_of(o.arrangement);
    if (!o.volume.empty()) {
        r.volume = volume_value_of(o.volume);
        // Written as !(value > 0) rather than value <= 0 so that a NaN, which compares false with
        // everything, is refused along with zero and negative volumes.
        if (!r.volume || !(r.volume->value > 0))
            throw refusal("--volume",
                          "a volume above zero: 1.5, 1.5ft3 (cubic feet) or 42l (liters)",
                          o.volume);
    }
    if (!o.at.empty()) {
        std::optional<double> at = hertz_of(o.at);
        // Both ends are allowed: 1 and 20000 pass, 0.5 and 20001 do not. Negating the whole range
        // test refuses a NaN too.
        if (!at || !(*at >= 1 && *at <= 20000))
            throw refusal("--at", "a frequency from 1 Hz to 20000 Hz", o.at);
        r.at_hz = *at;
    }
    if (!o.max_volume.empty()) {
        r.max_volume = volume_value_of(o.max_volume);
        if (!r.max_volume || !(r.max_volume->value > 0))
            throw refusal("--max-volume",
                          "a volume above zero: 1.5, 1.5ft3 (cubic feet) or 42l (liters)",
                          o.max_volume);
    }
    if (!o.sort.empty()) {
        std::optional<rank_order> order = rank_order_named(o.sort);
        if (!order)
            throw refusal("--sort", "f3, limited-f3, max-spl, volume or spl", o.sort);
        r.order = *order;
    }
    return r;
}

// Without --jobs the count comes from available_cores() and is not held to most_jobs; the limit
// applies to a typed number only.
unsigned threads_of(const rank_options& o) {
    if (o.jobs.empty())
        return available_cores();
    std::optional<double> jobs = plain_number(o.jobs);
    // The tests come before the cast because converting a double outside the range of unsigned is
    // undefined behaviour. 2.5 fails against its floor of 2, infinity fails the upper limit, and a
    // NaN fails because it is unequal even to itself.
    if (!jobs || *jobs != std::floor(*jobs) || *jobs < 1 || *jobs > most_jobs)
        throw refusal("--jobs", "a whole number of threads from 1 to " + std::to_string(most_jobs),
                      o.jobs);
    return static_cast<unsigned>(*jobs);
}

// The request and the thread count are worked out before the driver file is opened, so a mistyped
// option is refused without any drivers being ranked. An empty ranking also ends in a refusal,
// never in an empty table.
void run_rank(const rank_options& o, cli_streams& io) {
    rank_request request = request_of(o);
    unsigned threads = threads_of(o);
    // The file is released before the table is written.
    ranking r = [&] {
        driver_source source(o.file);
        return rank_drivers(source, request, threads);
    }();
    // This case must be tested before the next one, whose message blames the volume limit. If all
    // 10 of 10 drivers are left out, no design could be computed; if 3 are left out and the other
    // 7 give no row, the second message is thrown and mentions the 3. A file with no drivers at
    // all, 0 of 0, lands here as well.
    if (r.rows.empty() && r.left_out == r.drivers)
        throw refused_input("no driver of " + o.file + " gives a design that can be computed");
    if (r.rows.empty())
        throw refused_input("no driver of " + o.file + " fits in a box of at most " + o.max_volume +
                            (r.left_out > 0 ? " (" + left_out_text(r.left_out) + ")" : ""));
    // The count goes to the error stream so that the output stream carries only the table or the
    // JSON and can be piped onwards.
    if (r.left_out > 0)
        io.err << "tuneloft-cli: " << left_out_text(r.left_out) << "\n";
    if (o.json)
        write_ranking_json_text(r, io.out, request.at_hz);
    else
        write_ranking_text(r, io.out, request.at_hz);
}

} // namespace

// CLI11 keeps references to the fields of o and fills them while parsing, after this function has
// returned. The options therefore live on the heap, owned by the callback's copy of the
// shared_ptr. Capturing &o alone would leave both the parser and run_rank with dangling
// references. io is captured by reference and must outlive the parse.
void add_rank_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<rank_options>();
    rank_options& o = *options;
    CLI::App* command = app.add_subcommand(
        "rank", "Every driver of the file in its box, as a new design starts, listed by the "
                "cut-off within the cone's Xmax, the small-signal cut-off, the level within Xmax, "
                "the volume or the highest power-limited level");
    command->add_option("--file", o.file,
                        "the driver data file (speaker.dat), or a driver library (the JSON of "
                        "export json; its drivers ranked by their records)");
    command->add_option("--box", o.enclosure, "closed or ported (each driver's recommended box)");
    command->add_option("--arrangement", o.arrangement,
                        "single, isobaric, push-pull or side-by-side (single)");
    command->add_option("--volume", o.volume,
                        "every driver in a box of this volume (1.5, 1.5ft3 or 42l), tuned as the "
                        "alignment tunes it");
    command->add_option("--at", o.at, "the frequency of the level within Xmax (40hz)")
        ->type_name("HZ");
    command->add_option("--max-volume", o.max_volume,
                        "only boxes of at most this volume: 1.5, 1.5ft3 (cubic feet) or 42l "
                        "(liters)");
    command->add_option("--sort", o.sort,
                        "limited-f3 (the -3 dB point with the cone's peak within Xmax at the "
                        "driver's power, lowest first; the default), f3 (the small-signal "
                        "cut-off), max-spl (the level within Xmax at --at, highest first), volume "
                        "(smallest first) or spl (the highest power-limited level of the "
                        "workbench's curves)");
    command->add_option("--jobs", o.jobs, "threads to compute on (one per core)")->type_name("N");
    command->add_flag("--json", o.json, "the ranking as JSON");
    command->footer("Drivers whose parameters give no design are left out and counted on stderr.");
    command->callback([options, &io] { run_rank(*options, io); });
}

} // namespace tuneloft
