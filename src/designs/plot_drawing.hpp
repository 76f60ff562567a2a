// The picture of `tuneloft-cli plot`: kept designs overlaid, one panel per
// quantity over a logarithmic frequency axis, with a legend, grid lines and
// units, drawn with cairo. One drawing makes the SVG, PDF and PNG files and,
// without antialiasing and in the 16 screen colours, the pictures a terminal
// shows.
#pragma once

#include "designs/design_output.hpp"
#include "designs/extended_columns.hpp"
#include "designs/output_file.hpp"

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

inline constexpr const char* default_plot_curves =
    "response,spl,excursion,port-velocity,group-delay,impedance";

// The quantities a comma-separated --curves list names, in its order, each
// once; refused_input naming a name it does not know.
std::vector<plot_quantity> quantities_named(std::string_view list);
const char* quantity_word(plot_quantity q);
// Every panel's word, as a list for a help text: "response, phase, ... or impedance-phase".
std::string curve_words();

// Whether a design has a curve in a quantity's panel: the port air speed
// only of designs with a duct.
bool panel_shows(const design_result& d, plot_quantity q);

enum class plot_format { svg, pdf, png };
// By the file name's extension, in either case.
std::optional<plot_format> plot_format_of(std::string_view filename);
// The kind of output file a plot of that format is.
output_kind output_kind_of(plot_format format);

// Pixels of a PNG, points of an SVG or PDF.
struct plot_size {
    int width = 1200;
    int height = 900;
};
inline constexpr int smallest_plot_side = 320;
inline constexpr int largest_plot_side = 4000;
// "WxH", each side within the limits above; nothing otherwise.
std::optional<plot_size> plot_size_of(std::string_view text);

// The plots' frequency grid: a logarithmic one of this many points an
// octave, from the axis's lowest frequency to its highest.
inline constexpr int plot_points_per_octave = 48;

// Each design has a colour of its own, so there are only so many.
inline constexpr std::size_t most_plotted_designs = 8;

struct plot_contents {
    std::vector<design_result> designs;
    std::vector<plot_quantity> quantities;
    double from_hz = 10; // the frequency axis
    double to_hz = 200;
    // Curves that are no designs (a measurement and its fit, each held as
    // the impedance of a design_result's points) name themselves: their
    // legend's entries and the file's title. Empty for designs.
    std::vector<std::string> legend;
    std::string heading;
};

// Texts of the plot are code page 437 bytes, as the drivers' are.
// The legend's entries: "Brand Model, ported 44.7 l, 32.8 Hz", "Brand
// Model, closed 30.1 l, Qtc 0.71"; each with its power when they differ.
std::vector<std::string> legend_entries(const plot_contents& c);
// A panel's title with its unit: "Cone excursion (mm)".
std::string panel_title(const plot_contents& c, plot_quantity q);

enum class plot_look {
    file,           // smooth, on white, texts drawn in a sans-serif font
    screen_pixels,  // 16 screen colours, no antialiasing, texts for the 8x8 font
    screen_symbols, // the same at a pixel a braille dot, texts for cells of 2x4 dots
};

// A text the screen looks leave to be written in the terminal's own way:
// top left corner in pixels, bytes, palette index.
struct plot_text {
    int x = 0;
    int y = 0;
    std::string text;
    std::uint8_t colour = 7;
};

// Draws the plot over width x height of `cr`. The file look draws its texts;
// the screen looks return theirs instead.
std::vector<plot_text> draw_plot(cairo_t* cr, const plot_contents& c, double width, double height,
                                 plot_look look);

// The whole file; command_failure when cairo cannot make it.
std::string plot_file(const plot_contents& c, plot_format format, plot_size size);

} // namespace tuneloft
