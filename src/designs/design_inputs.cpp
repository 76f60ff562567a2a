/*
 * Checks a command's inputs before they are used: a frequency range becomes a grid, and a file
 * becomes bytes or a saved_design. load_design_file gets its bytes from input_file_bytes, under
 * the size limit of kept designs, and then parses them. Problems with a file leave as exceptions
 * whose message starts with its name.
 */
#include "designs/design_inputs.hpp"

#include "designs/failures.hpp"
#include "engine/extended_response.hpp"
#include "storage/safe_file.hpp"

namespace tuneloft {

namespace {

constexpr double lowest_grid_hz = 1;
constexpr double highest_grid_hz = 20000;
constexpr int most_points_per_octave = 96;

} // namespace

std::vector<double> grid_of(const grid_request& request) {
    // The negated comparisons refuse NaN too. A range of 20 to 25000 is reported against --to, one
    // of 200 to 100 against --from.
    if (!(request.from_hz >= lowest_grid_hz) || !(request.to_hz <= highest_grid_hz) ||
        !(request.from_hz < request.to_hz))
        throw refused_about(request.to_hz > highest_grid_hz ? "to" : "from",
                            "the frequencies must lie from 1 Hz to 20000 Hz, --from below --to");
    if (request.points_per_octave < 0 || request.points_per_octave > most_points_per_octave)
        throw refused_about("points-per-octave",
                            "--points-per-octave must be from 0 (steps of 1 Hz) to 96");
    return frequency_grid(request.from_hz, request.to_hz, request.points_per_octave);
}

std::string input_file_bytes(const std::string& filename, const char* what,
                             std::size_t most_bytes) {
    file_content content = read_whole_file(filename.c_str(), most_bytes);
    switch (content.result) {
    case file_content::outcome::read:
        if (content.too_large)
            throw refused_input(filename + " is larger than " + byte_count_text(most_bytes) +
                                ", more than " + what + " holds; it was not read");
        // A member of a local is not moved implicitly on return; without std::move the bytes would
        // be copied.
        return std::move(content.bytes);
    case file_content::outcome::missing:
        throw refused_input(filename + " was not found");
    case file_content::outcome::not_a_file:
        throw refused_input(filename + " is " + kind_text(content.kind) + ", not " + what);
    // The remaining outcomes count as a failure of the command, not as a refusal of its input.
    default:
        throw command_failure(filename + " could not be read (" + content.reason + ")");
    }
}

saved_design load_design_file(const std::string& filename) {
    std::string bytes = input_file_bytes(filename, "a design file", saved_design_bounds.most_bytes);
    std::string error;
    std::optional<saved_design> design = parse_saved_design(bytes, error);
    if (!design)
        throw refused_input(filename + ": " + error);
    return *design;
}

} // namespace tuneloft
