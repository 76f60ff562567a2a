/*
 * Registers command-line options that fill structures owned by the caller, and turns the results
 * of writing output files into exceptions. The registering functions only bind names to fields, so
 * those structures must still exist when CLI11 parses, and a field whose option is absent keeps
 * its value. For output, a command either writes directly or first checks each target and then
 * writes. Both routes end in one function that chooses the message and the exception type, so a
 * file is refused in the same words before and during writing.
 */
#include "cli/shared_options.hpp"

#include "designs/failures.hpp"

namespace tuneloft {

// DRIVER is registered as optional; a command that cannot do without it looks it up by this name
// and makes it required, as solve does. Renaming the string breaks that lookup.
void add_shared_design_options(CLI::App& command, shared_design_options& o) {
    command.add_option("DRIVER", o.driver_name,
                       "the driver's number in the file (from 1) or part of \"brand model\"");
    command.add_option(
        "--file", o.file,
        "the driver data file (speaker.dat), or a driver library (the JSON of export json)");
    command.add_option("--arrangement", o.arrangement,
                       "single, isobaric, push-pull or side-by-side (single)");
    command.add_option("--wiring", o.wiring, "two drivers in parallel or series (parallel)");
    command.add_option(
        "--radiator", o.radiator,
        "passive: N radiators of DIAMETER as N:DIAMETER:FS:QMS:VAS (2:10in:25:5:60l) "
        "or N:DIAMETER:MMS:CMS:QMS (2:25cm:120g:0.3:6; grams, mm/N)");
    command.add_option("--radiator-mass", o.radiator_mass,
                       "passive: mass added to each radiator, grams");
    command.add_option("--radiator-xmax", o.radiator_xmax,
                       "passive: the radiators' Xmax, mm: their excursion is checked against it");
    command.add_option("--highpass", o.highpass,
                       "a high-pass in front of the amplifier: F (Butterworth, order 2), F:ORDER "
                       "(1 to 4) or F:2:Q");
    // The coil and driver options are added here as part of the set. A command must not call both
    // functions on itself, because CLI11 throws when an option name is registered twice.
    add_driver_extras_options(command, o);
}

void add_driver_extras_options(CLI::App& command, shared_design_options& o) {
    command.add_option("--le", o.le,
                       "the driver's voice coil, its inductance at 1 kHz (0.9mH; a bare number "
                       "is mH): a plain inductance, or of exponent --vc-n; 0 takes it away");
    command.add_option("--vc-k", o.vc_k,
                       "the voice coil as Leach's semi-inductance K (j w)^n: K in ohm s^n "
                       "(instead of --le)");
    command.add_option("--vc-n", o.vc_n,
                       "the voice coil's exponent n, above 0 to 1 (1, a plain inductance, unless "
                       "the design's coil has another)");
    command.add_option("--bl", o.bl,
                       "the driver's force factor, T m: checked against the record's values");
    command.add_option("--mms", o.mms,
                       "the driver's moving mass, grams: checked against the record's values");
    command.add_option("--sd", o.sd,
                       "the driver's piston area (133cm2; a bare number is square inches), in "
                       "place of the one its size gives");
}

// The figures in brackets are help text only; the defaults in force are the values already in
// request when the command is parsed.
void add_grid_options(CLI::App& command, grid_request& request) {
    command.add_option("--from", request.from_hz,
                       "lowest frequency of the extended quantities, Hz (10)");
    command.add_option("--to", request.to_hz, "highest frequency, Hz (200)");
    command.add_option("--points-per-octave", request.points_per_octave,
                       "a logarithmic grid of that many points an octave (steps of 1 Hz without)");
}

void add_force_option(CLI::App& command, bool& force) {
    command.add_flag("--force", force,
                     "replace an output file of another kind (a driver data file never is)");
}

namespace {

// Returns only for the outcome written. Three outcomes become refused_input, as the target itself
// is the obstacle, while failed leaves the switch and becomes a command_failure that carries the
// reason. The message for other_kind offers --force; the one for driver_data does not.
void refuse_unless_written(const std::string& filename, const output_result& written,
                           output_kind kind) {
    switch (written.result) {
    case output_result::outcome::written:
        return;
    case output_result::outcome::other_kind:
        throw refused_input("Sorry, " + filename + " is " + content_kind_text(written.found) +
                            ", not " + output_kind_text(kind) +
                            "; it is left as it was (--force replaces it).");
    case output_result::outcome::driver_data:
        throw refused_input("Sorry, " + filename +
                            " is a driver data file; it is never replaced by " +
                            output_kind_text(kind) + ".");
    case output_result::outcome::not_a_file:
        throw refused_input("Sorry, " + filename + " is " + kind_text(written.kind) + ", not " +
                            output_kind_text(kind) + ".");
    case output_result::outcome::failed:
        break;
    }
    throw command_failure("Sorry, " + filename + " cannot be written (" + written.reason + ").");
}

// How many bytes of a file there are read to tell its kind: more than any
// output this program writes.
constexpr std::size_t most_output_bytes = 256 * 1024 * 1024;

} // namespace

// The write happens first, and its result is then judged. The kind is passed twice: once for
// write_output to act on, once to name the output in a message.
void write_output_file(const std::string& filename, std::string_view content, output_kind kind,
                       bool force) {
    refuse_unless_written(filename, write_output(filename, content, kind, force), kind);
}

// Predicts the refusal that a write would meet, without touching the file. It fills an
// output_result by hand and passes it to the function that judges real writes. Only outcomes that
// refuse the target are set here, so command_failure never arises from this check.
void check_output_file(const std::string& filename, output_kind kind, bool force) {
    output_result would;
    // Begins as written, meaning no objection; the branches below replace it only when they find
    // one.
    would.result = output_result::outcome::written;
    file_status status = status_of(filename.c_str());
    // A missing file leaves nothing to protect, and for a status that could not be told the check
    // raises no objection, which leaves any error to the write itself.
    if (status.kind == file_kind::missing || status.kind == file_kind::unknown)
        return;
    if (status.kind != file_kind::regular) {
        would.result = output_result::outcome::not_a_file;
        would.kind = status.kind;
    } else if (file_content there = read_whole_file(filename.c_str(), most_output_bytes);
               there.result == file_content::outcome::read && !there.too_large) {
        // Reached only when the whole file was read within the limit of 268,435,456 bytes. A file
        // that is larger or cannot be read keeps the outcome written, so this check lets it pass
        // and the later write has the last word.
        would.found = content_kind_of(there.bytes);
        // may_replace decides, with force taken into account. When it says no, driver data is told
        // apart from other content only to select the message, since suggesting --force would be
        // wrong there.
        if (!may_replace(kind, would.found, force))
            would.result = would.found == content_kind::driver_data
                               ? output_result::outcome::driver_data
                               : output_result::outcome::other_kind;
    }
    refuse_unless_written(filename, would, kind);
}

} // namespace tuneloft
