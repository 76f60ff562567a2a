/*
 * Finds a loudspeaker driver's parameters from measured impedance curves and gives them as a
 * report, JSON, an impedance file, a plot or a driver record. A measurement is read and checked
 * first; fit_driver then fits the free-air curve, fits the second curve if there is one, and works
 * out the mechanics from the two, or from a given Mms or Vas. A refusal at any of these steps is
 * thrown as refused_input with words for the user. The driver_fit that results holds its request
 * as well, and the writers only read it, relying on a free-air measurement that has points. For a
 * design, fitted_driver_of makes a record by way of the import, and fitted_design puts it in an
 * enclosure.
 */
#include "designs/driver_fit.hpp"

#include "designs/design_inputs.hpp"
#include "designs/failures.hpp"
#include "engine/alignments.hpp"
#include "engine/driver_formulas.hpp"
#include "engine/extended_response.hpp"
#include "engine/formatted_text.hpp"
#include "engine/units.hpp"
#include "platform/console/cp437.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace tuneloft {

namespace {

using json = nlohmann::ordered_json;
constexpr double pi = std::numbers::pi;

// ---- Refusals in words ----

std::string measurement_refusal_text(const measurement_problem& p) {
    // Made ahead of the switch for the cases that point at one line. The texts are worded to
    // follow the file's name and a colon, which the callers put before them.
    std::string line = formatted("line %zu ", p.line);
    switch (p.refusal) {
    case measurement_refusal::none:
        return "";
    case measurement_refusal::too_large:
        // An integer division: a limit that is not a whole number of MiB would be shown rounded
        // down.
        return formatted("is larger than %zu MiB, more than any impedance measurement",
                         largest_measurement_bytes / (1024 * 1024));
    case measurement_refusal::no_numeric_rows:
        return "holds no rows of frequency and ohms (and phase in degrees)";
    case measurement_refusal::unreadable_line:
        return line + "is neither a row of numbers nor a comment";
    case measurement_refusal::decimal_comma:
        return line + "has decimal commas; numbers need a decimal point (1.5, not 1,5)";
    case measurement_refusal::columns_change:
        return line + "has another number of columns than the rows before it";
    case measurement_refusal::value_not_finite:
        // A line of 0 means that the problem has no line to point to, and the text then speaks of
        // a point.
        return (p.line > 0 ? line : std::string("a point ")) +
               "holds a value that is no finite number";
    case measurement_refusal::frequency_not_positive:
        return line + "has a frequency of zero or below";
    case measurement_refusal::magnitude_not_positive:
        return line + "has an impedance of zero ohms or below";
    case measurement_refusal::frequencies_not_rising:
        return line + "has a frequency not above the one before it";
    case measurement_refusal::too_few_points:
        return formatted("has fewer than %zu points, too few to fit", fewest_measurement_points);
    case measurement_refusal::too_many_points:
        return formatted("has more than %zu points", most_measurement_points);
    }
    // There is no default label, so a compiler can warn when a new refusal has no words here; this
    // return serves a value that no case takes.
    return "";
}

// Starts at infinity so that the first point replaces it; a measurement without points gives
// infinity back.
double lowest_magnitude(const impedance_measurement& m) {
    double lowest = std::numeric_limits<double>::infinity();
    for (const impedance_point& p : m.points)
        lowest = std::min(lowest, p.magnitude_ohm);
    return lowest;
}

// Needs at least one point, as front() and back() of an empty vector are undefined. The first and
// last points are the band's ends because the frequencies must rise.
std::string band_text(const impedance_measurement& m) {
    return formatted("%.6g Hz to %.6g Hz", m.points.front().frequency_hz,
                     m.points.back().frequency_hz);
}

// `re` is the resistance the caller asked the fit to use, needed for the comparison with the
// lowest impedance measured. Several texts lack a subject, as the file's name goes before them.
std::string fit_refusal_text(const fit_result& r, const impedance_measurement& m, double re) {
    switch (r.refusal) {
    case fit_refusal::none:
        return "";
    case fit_refusal::measurement_invalid:
        return measurement_refusal_text(r.measurement);
    case fit_refusal::re_not_positive:
        return "the DC resistance must be a number above zero";
    case fit_refusal::re_above_measurement:
        // The limit is a ratio and is told as an excess: a ratio of 1.1 would read as 10 %.
        return formatted("the DC resistance %.3g ohms is more than %.0f %% above the lowest "
                         "impedance measured, %.3g ohms",
                         re, (largest_re_excess - 1) * 100, lowest_magnitude(m));
    case fit_refusal::no_resonance:
        return "shows no resonance: no impedance peak well above Re falls off on both sides "
               "within " +
               band_text(m);
    case fit_refusal::resonance_at_edge:
        return formatted("falls from its lowest frequency (%.4g Hz): the resonance is at or "
                         "below it; measure from lower down",
                         m.points.front().frequency_hz);
    case fit_refusal::resonance_undersampled:
        return formatted("has fewer than %d points across its resonance peak; measure in finer "
                         "steps",
                         fewest_points_across_resonance);
    case fit_refusal::not_converged:
        return "gives no fit: the model's parameters did not settle";
    case fit_refusal::parameters_not_usable:
        return "gives no usable driver: the fit's resonance is outside the band, or a value is "
               "not above zero";
    case fit_refusal::poor_fit:
        return formatted("the model follows the measurement only to %.1f %% rms (at most "
                         "%.0f %%): not a driver in free air (a box or a crossover in the path?), "
                         "or a voice coil this model cannot follow",
                         r.rms_error_percent, largest_fit_error_percent);
    }
    return "";
}

// Both fits of a driver_fit come through here, so a result that is returned always has the refusal
// `none`. The name in the message tells the user which of the two measurements was refused.
fit_result fitted_or_refused(const measurement_file& m, double re_ohm) {
    fit_options options;
    options.re_ohm = re_ohm;
    fit_result r = fit_driver_impedance(m.measurement, options);
    if (r.refusal != fit_refusal::none)
        throw refused_input(m.name + ": " + fit_refusal_text(r, m.measurement, re_ohm));
    return r;
}

std::string mechanics_refusal_text(mechanics_refusal r, const driver_fit& f) {
    const fit_request& q = f.request;
    switch (r) {
    case mechanics_refusal::none:
        return "";
    case mechanics_refusal::fit_not_usable:
        return "the fits give no usable driver to take the mechanics from";
    case mechanics_refusal::added_mass_not_positive:
        return "The added mass must be a number above zero.";
    case mechanics_refusal::loaded_fs_not_below:
        // This case and the two on the box read f.second, so it must hold a fit. fit_driver sets
        // it for both methods that have a second curve before it calls mechanics_of.
        return formatted("%s: its fs %.4g Hz is not below the free air's %.4g Hz: the added "
                         "mass did not lower it",
                         q.second.name.c_str(), f.second->model.fs_hz, f.free_air.model.fs_hz);
    case mechanics_refusal::box_volume_not_positive:
        return "The box volume must be a number above zero.";
    case mechanics_refusal::boxed_fc_not_above:
        // The second model's fs_hz is the resonance in the box, fc, and its qes is then Qec.
        return formatted("%s: its resonance %.4g Hz is not above the free air's %.4g Hz: the "
                         "box did not raise it",
                         q.second.name.c_str(), f.second->model.fs_hz, f.free_air.model.fs_hz);
    case mechanics_refusal::box_effect_not_positive:
        // In the well-known closed-box method Vas is the box's volume times (fc Qec / (fs Qes) -
        // 1). With 40 Hz and 0.4 in free air, and 70 Hz and 0.7 in the box, that is 49 / 16 - 1,
        // about 2.06 box volumes. Equal products would leave a Vas of zero.
        return q.second.name +
               ": the box raised fs Qes too little to tell the compliance (fc Qec " +
               formatted("%.4g is not above fs Qes %.4g)",
                         f.second->model.fs_hz * f.second->model.qes,
                         f.free_air.model.fs_hz * f.free_air.model.qes);
    case mechanics_refusal::mms_not_positive:
        return "The moving mass must be a number above zero.";
    case mechanics_refusal::vas_not_positive:
        return "Vas must be a number above zero.";
    case mechanics_refusal::sd_not_positive:
        return "The piston's area must be a number above zero.";
    case mechanics_refusal::sd_needed:
        // The same refusal has two causes, told apart by the method: a closed box measured without
        // Sd, or a Vas given without it.
        return q.method == second_measurement::closed_box
                   ? "The closed-box method needs the piston's area (Sd) or diameter."
                   : "Vas gives the moving mass only with the piston's area (Sd) or diameter.";
    }
    return "";
}

// Nothing is returned when the request gives no way to the mechanics. That is no failure: fs, Re
// and the Q values stand on the free-air fit alone, and the writers leave out the rest or mark it
// as unknown.
std::optional<driver_mechanics> mechanics_of(const driver_fit& f) {
    const fit_request& q = f.request;
    const impedance_model& free = f.free_air.model;
    mechanics_result r;
    switch (q.method) {
    case second_measurement::added_mass:
        r = mechanics_from_added_mass(free, f.second->model, q.added_mass_kg, q.sd_m2);
        break;
    case second_measurement::closed_box:
        r = mechanics_from_closed_box(free, f.second->model, q.box_volume_m3, q.sd_m2);
        break;
    case second_measurement::none:
        // Only exactly zero counts as not given, so a negative value is not passed over in silence
        // but goes on to the calculation, for which there are refusals with words of their own.
        if (q.mms_kg != 0)
            r = mechanics_from_moving_mass(free, q.mms_kg, q.sd_m2);
        else if (q.vas_m3 != 0)
            r = mechanics_from_vas(free, q.vas_m3, q.sd_m2);
        else
            return std::nullopt;
        break;
    }
    // `f` goes along because the words quote its file name and fitted values; f.mechanics is not
    // yet set at this point.
    if (r.refusal != mechanics_refusal::none)
        throw refused_input(mechanics_refusal_text(r.refusal, f));
    return r.mechanics;
}

// ---- Shown values ----

constexpr double grams_per_kg = 1000;
// The request and the fit hold kilograms, metres, square and cubic metres and henries. These
// factors are applied where a value is written out, so no calculation meets a scaled one.
constexpr double mm_per_m = 1000;
constexpr double litres_per_m3 = 1000;
constexpr double cm2_per_m2 = 1e4;
constexpr double mh_per_h = 1000;

// These words are the values of the JSON's `method` key, so a program that reads the JSON depends
// on their spelling.
const char* method_word(second_measurement m) {
    switch (m) {
    case second_measurement::added_mass:
        return "added-mass";
    case second_measurement::closed_box:
        return "closed-box";
    case second_measurement::none:
        break;
    }
    return "";
}

// Where the mechanics came from, in words for the report.
std::string mechanics_source(const driver_fit& f) {
    const fit_request& q = f.request;
    switch (q.method) {
    case second_measurement::added_mass:
        return formatted("by %.4g g added: fs %.4g Hz in %s", q.added_mass_kg * grams_per_kg,
                         f.second->model.fs_hz, q.second.name.c_str());
    case second_measurement::closed_box:
        return formatted("by a closed box of %.4g l: fc %.4g Hz, Qec %.3f in %s",
                         q.box_volume_m3 * litres_per_m3, f.second->model.fs_hz,
                         f.second->model.qes, q.second.name.c_str());
    case second_measurement::none:
        break;
    }
    // Called only when there are mechanics, so without a second measurement one of the two was
    // given. Mms is tested first, as in mechanics_of.
    return q.mms_kg != 0 ? "from the Mms given" : "from the Vas given";
}

std::string measurement_line(const measurement_file& m) {
    return formatted("%s: %zu points from %s, %s", m.name.c_str(), m.measurement.points.size(),
                     band_text(m.measurement).c_str(),
                     m.measurement.has_phase ? "with phase" : "magnitude only");
}

// Both arguments are worked out before the call, so the value has to be readable even when it is
// not known; fit_json passes those of a default driver_mechanics then.
json known_or_null(bool known, double value) {
    return known ? json(value) : json(nullptr);
}

std::string cp437_or_ascii(const std::string& utf8) {
    if (std::optional<std::string> bytes = utf8_to_cp437_text(utf8))
        return *bytes;
    std::string ascii;
    for (unsigned char c : utf8)
        ascii += c < 0x80 ? static_cast<char>(c) : '?';
    return ascii;
}

// Dresses a bare measurement as a design so that the plot can draw it. Only frequency, impedance
// and phase are filled in, so no other quantity may be asked of such a curve.
design_result impedance_curve(const impedance_measurement& m) {
    design_result d;
    for (const impedance_point& p : m.points) {
        extended_point e;
        e.frequency_hz = p.frequency_hz;
        e.impedance_ohm = p.magnitude_ohm;
        // NaN stands for a phase that was not measured; a 0 would pass for a measured value.
        e.impedance_phase_deg =
            m.has_phase ? p.phase_deg : std::numeric_limits<double>::quiet_NaN();
        d.extended.push_back(e);
    }
    return d;
}

// A number as the import reads it back exactly.
std::string exact(double value) {
    // Seventeen significant digits bring any double back unchanged. They are needed because an
    // import row carries its values as text.
    return formatted("%.17g", value);
}

} // namespace

measurement_file read_measurement_file(const std::string& filename) {
    std::string bytes =
        input_file_bytes(filename, "an impedance measurement", largest_measurement_bytes);
    measurement_reading r = parse_impedance_measurement(bytes);
    if (r.problem.refusal != measurement_refusal::none)
        throw refused_input(filename + ": " + measurement_refusal_text(r.problem));
    return {filename, std::move(r.measurement)};
}

driver_fit fit_driver(const fit_request& request) {
    driver_fit f;
    f.request = request;
    // Refers to the copy kept in `f`, so the names and points used from here on are the ones the
    // writers will find there.
    const fit_request& q = f.request;
    // Contradictory requests are refused before any fitting starts. Each of a second measurement,
    // Mms and Vas settles the mechanics by itself, so two of them could disagree.
    if (q.method != second_measurement::none && (q.mms_kg != 0 || q.vas_m3 != 0))
        throw refused_input("give a second measurement, Mms or Vas, only one of them");
    if (q.mms_kg != 0 && q.vas_m3 != 0)
        throw refused_input("give Mms or Vas, not both");
    f.free_air = fitted_or_refused(q.free_air, q.re_ohm);
    // Both curves are fitted with the same Re, as they are of the same driver.
    if (q.method != second_measurement::none)
        f.second = fitted_or_refused(q.second, q.re_ohm);
    // Has to follow both fits, since it reads the free-air model and, for the two methods with a
    // second curve, f.second without testing it.
    f.mechanics = mechanics_of(f);
    // A second measurement that was not given has no points and is passed over. A missing phase is
    // a warning and not a refusal, because the magnitude alone can still be fitted.
    for (const measurement_file* m : {&q.free_air, &q.second})
        if (!m->measurement.points.empty() && !m->measurement.has_phase)
            f.warnings.push_back(m->name +
                                 " has no phase: the fit, on the magnitude alone, is less "
                                 "certain (Re and the voice coil are told apart by the "
                                 "curve's shape only)");
    return f;
}

std::string fit_text(const driver_fit& f) {
    const impedance_model& m = f.free_air.model;
    const voice_coil_model& coil = m.voice_coil;
    std::string out = "Fitted to " + measurement_line(f.request.free_air) + "\n";
    if (f.second)
        out += "and to " + measurement_line(f.request.second) + "\n";
    // What follows is the free-air fit; the second curve shows up only through the mechanics and
    // in its own fit error further down.
    out += "\n";
    out += formatted("fs           %.2f Hz\n", m.fs_hz);
    out += formatted("Re           %.3f ohms%s\n", m.re_ohm,
                     f.free_air.re_held ? " (as measured with a meter)" : "");
    out += formatted("Qes          %.3f\n", m.qes);
    out += formatted("Qms          %.3f\n", m.qms);
    out += formatted("Qts          %.3f\n", f.free_air.qts);
    // A semi-inductance has no single inductance: its impedance grows as w^n, and K would be in
    // henries only at n = 1. Le is therefore told at a stated frequency, with K and n on the line
    // after it.
    out += formatted("Le           %.3f mH at 1 kHz\n", equivalent_inductance(coil) * mh_per_h);
    out += formatted("Voice coil   Leach's semi-inductance K (j w)^n: K %.4g ohm s^n, n %.3f\n",
                     coil.k, coil.n);
    if (f.mechanics) {
        const driver_mechanics& x = *f.mechanics;
        out += formatted("Bl           %.3f T m\n", x.bl_tm);
        out += formatted("Mms          %.2f g (%s)\n", x.mms_kg * grams_per_kg,
                         mechanics_source(f).c_str());
        out += formatted("Cms          %.4g mm/N\n", x.cms_m_per_n * mm_per_m);
        out += formatted("Rms          %.4g kg/s\n", x.rms_kg_s);
    }
    // Sd is an input that the fit cannot find, so it comes from the request and is shown even
    // without mechanics.
    if (f.request.sd_m2 > 0)
        out += formatted("Sd           %.1f cm2\n", f.request.sd_m2 * cm2_per_m2);
    // A Vas of zero means not known. An added mass or a given Mms yields Bl, Mms, Cms and Rms
    // without the piston's area, but not Vas.
    if (f.mechanics && f.mechanics->vas_m3 > 0)
        out += formatted("Vas          %.2f l\n", f.mechanics->vas_m3 * litres_per_m3);
    out += formatted("Fit error    %.2f %% rms over the band (a good fit stays under %.0f %%)\n",
                     f.free_air.rms_error_percent, largest_fit_error_percent);
    if (f.second)
        out += formatted("             %.2f %% rms in %s\n", f.second->rms_error_percent,
                         f.request.second.name.c_str());
    // Tells the user what to supply for the lines left out above: everything mechanical in the
    // first case, only the piston's area in the second.
    if (!f.mechanics)
        out += "Bl, Mms, Cms, Rms and Vas need a second measurement (a known mass added, or a "
               "known closed box), or the Mms or Vas.\n";
    else if (f.mechanics->vas_m3 == 0)
        out += "Vas needs the piston's area or diameter.\n";
    return out;
}

json fit_json(const driver_fit& f) {
    const impedance_model& m = f.free_air.model;
    bool mechanics = f.mechanics.has_value();
    // A default stands in when there are no mechanics, so that the lines below can read `x`
    // without a test; known_or_null then writes null in place of its values.
    driver_mechanics x = f.mechanics.value_or(driver_mechanics{});
    json j;
    j["fs_hz"] = m.fs_hz;
    j["re_ohm"] = m.re_ohm;
    j["qes"] = m.qes;
    j["qms"] = m.qms;
    j["qts"] = f.free_air.qts;
    j["bl_tm"] = known_or_null(mechanics, x.bl_tm);
    j["mms_g"] = known_or_null(mechanics, x.mms_kg * grams_per_kg);
    j["cms_mm_per_n"] = known_or_null(mechanics, x.cms_m_per_n * mm_per_m);
    j["rms_kg_s"] = known_or_null(mechanics, x.rms_kg_s);
    // Tested on its own and not by `mechanics`, because the mechanics can be known while Vas is
    // not.
    j["vas_l"] = known_or_null(x.vas_m3 > 0, x.vas_m3 * litres_per_m3);
    j["sd_cm2"] = known_or_null(f.request.sd_m2 > 0, f.request.sd_m2 * cm2_per_m2);
    j["le_mh"] = equivalent_inductance(m.voice_coil) * mh_per_h;
    j["vc_model"] = "semi-inductance";
    j["vc_k_ohm_sn"] = m.voice_coil.k;
    j["vc_n"] = m.voice_coil.n;
    j["fit_error_percent"] = f.free_air.rms_error_percent;
    j["re_given"] = f.free_air.re_held;
    auto measurement = [](const measurement_file& file) {
        const impedance_measurement& mm = file.measurement;
        // A braced list of pairs that each start with a string becomes a JSON object. The file
        // must have points, for its ends are read from front() and back().
        return json{{"file", file.name},
                    {"points", mm.points.size()},
                    {"from_hz", mm.points.front().frequency_hz},
                    {"to_hz", mm.points.back().frequency_hz},
                    {"has_phase", mm.has_phase}};
    };
    j["measurement"] = measurement(f.request.free_air);
    // f.second is set only for the added mass and the closed box, which is why a plain else below
    // can stand for the box.
    if (f.second) {
        const fit_request& q = f.request;
        json s = measurement(q.second);
        s["method"] = method_word(q.method);
        if (q.method == second_measurement::added_mass)
            s["added_mass_g"] = q.added_mass_kg * grams_per_kg;
        else
            s["box_volume_l"] = q.box_volume_m3 * litres_per_m3;
        // The keys are the same for both methods; for a closed box they hold the values in the
        // box, that is fc, Qec and Qmc.
        s["fs_hz"] = f.second->model.fs_hz;
        s["qes"] = f.second->model.qes;
        s["qms"] = f.second->model.qms;
        s["fit_error_percent"] = f.second->rms_error_percent;
        j["second_measurement"] = s;
    } else {
        // The key is kept as null, so a reader need not test whether it exists.
        j["second_measurement"] = nullptr;
    }
    j["warnings"] = f.warnings;
    return j;
}

std::string fit_zma_text(const driver_fit& f) {
    const impedance_model& m = f.free_air.model;
    // Lines that begin with an asterisk are comments in this format, so the fitted values travel
    // with the curve without being taken for points.
    std::string out =
        formatted("* Tuneloft fitted impedance of %s: fs %.2f Hz, Re %.3f ohms, Qes "
                  "%.3f, Qms %.3f, Le %.3f mH at 1 kHz (K %.4g ohm s^n, n %.3f)\n",
                  f.request.free_air.name.c_str(), m.fs_hz, m.re_ohm, m.qes, m.qms,
                  equivalent_inductance(m.voice_coil) * mh_per_h, m.voice_coil.k, m.voice_coil.n);
    out += "* Freq(Hz) Impedance(ohm) Phase(deg)\n";
    // The model is worked out at the frequencies of the free-air measurement, so the rows written
    // can be set beside the measured ones point by point.
    impedance_measurement model =
        model_measurement(m, frequencies_of(f.request.free_air.measurement));
    for (const impedance_point& p : model.points)
        out += formatted("%.4f %.4f %.4f\n", p.frequency_hz, p.magnitude_ohm, p.phase_deg);
    return out;
}

plot_contents fit_plot(const driver_fit& f) {
    const impedance_measurement& measured = f.request.free_air.measurement;
    const impedance_model& m = f.free_air.model;
    plot_contents c;
    // The measured curve goes first and the fitted one second; the legend below has to keep that
    // order.
    c.designs.push_back(impedance_curve(measured));
    c.designs.push_back(impedance_curve(model_measurement(m, frequencies_of(measured))));
    c.quantities = {plot_quantity::impedance, plot_quantity::impedance_phase};
    // The plot covers just the measured band, whose ends are the first and last points because the
    // frequencies rise.
    c.from_hz = measured.points.front().frequency_hz;
    c.to_hz = measured.points.back().frequency_hz;
    c.heading = "Tuneloft fit of " + cp437_or_ascii(f.request.free_air.name);
    c.legend = {"measured: " + cp437_or_ascii(f.request.free_air.name),
                formatted("fitted: fs %.1f Hz, Re %.2f ohms, Qts %.3f, Le %.2f mH, error %.1f %%",
                          m.fs_hz, m.re_ohm, f.free_air.qts,
                          equivalent_inductance(m.voice_coil) * mh_per_h,
                          f.free_air.rms_error_percent)};
    return c;
}

fitted_driver fitted_driver_of(const driver_fit& f, const fitted_names& names) {
    // The test for mechanics comes first, as the second half reads through them. Written as !(x >
    // 0), the condition turns away a NaN as well as zero.
    if (!f.mechanics || !(f.mechanics->vas_m3 > 0))
        throw refused_input("the fitted driver needs its Vas for a design or a data file: a "
                            "second measurement, Mms or Vas, and the piston's area or diameter");
    const impedance_model& m = f.free_air.model;
    const driver_mechanics& x = *f.mechanics;
    // The record keeps the piston as the diameter of a circle of its area, in inches: 0.0133 m2
    // gives 0.130 m, or 5.12 in.
    double diameter_in = std::sqrt(4 * x.sd_m2 / pi) / metres_per_inch;
    import_row row;
    row.where = "the fitted driver";
    // The name given with each value is for messages about it. The last argument tells how many of
    // the text's units make one of the record's, and 1 means that the text is already in the
    // record's unit. Xmax is the exception, typed in millimetres: 5 mm at 25.4 to the inch is
    // 0.197 in.
    auto set = [&row](driver_field field, std::string_view name, std::string text,
                      quantity_kind kind, double per_record_unit = 1) {
        row[field] = {name, std::move(text), kind, per_record_unit};
    };
    set(driver_field::brand, "brand", names.brand, quantity_kind::text);
    set(driver_field::model, "model", names.model, quantity_kind::text);
    set(driver_field::notes, "notes", names.notes, quantity_kind::text);
    set(driver_field::fs, "fs", exact(m.fs_hz), quantity_kind::frequency);
    set(driver_field::qes, "qes", exact(m.qes), quantity_kind::plain);
    set(driver_field::qms, "qms", exact(m.qms), quantity_kind::plain);
    set(driver_field::qts, "qts", exact(f.free_air.qts), quantity_kind::plain);
    set(driver_field::vas, "Vas", exact(x.vas_m3 / cubic_metres_per_cubic_foot),
        quantity_kind::volume);
    set(driver_field::re, "re", exact(m.re_ohm), quantity_kind::resistance);
    set(driver_field::size, "the piston's diameter", exact(diameter_in), quantity_kind::length);
    set(driver_field::xmax, "xmax", names.xmax_mm > 0 ? exact(names.xmax_mm) : "",
        quantity_kind::length, mm_per_inch);
    set(driver_field::rms, "power", names.power_w > 0 ? exact(names.power_w) : "",
        quantity_kind::power);
    // The record is made by the import and not filled in here, so a fitted driver meets the same
    // rules as one read from a file. An xmax or power not above zero was set as an empty text, a
    // value not given.
    import_result checked = drivers_of_rows({row});
    // One row went in, so an empty result means that this driver was turned down, and the first
    // reason in `skipped` is the one to tell.
    if (checked.drivers.empty())
        throw refused_input(checked.skipped.empty() ? "the fitted driver cannot be a record"
                                                    : checked.skipped.front());
    fitted_driver d;
    d.s = checked.drivers.front();
    d.notes = checked.notes;
    if (checked.texts_cut > 0)
        d.notes.push_back("the fitted driver: a text longer than its field was cut");
    // The record has no fields for these, so they are carried beside it, straight from the fit in
    // SI units and not by way of the import's text.
    d.extras.voice_coil = m.voice_coil;
    d.extras.bl_tm = x.bl_tm;
    d.extras.mms_kg = x.mms_kg;
    d.extras.sd_m2 = x.sd_m2;
    return d;
}

// The enclosure is chosen from the record, not from the extras. The notes in `d` do not pass into
// the design, so a caller who wants them shown must take them from `d`.
saved_design fitted_design(const fitted_driver& d) {
    saved_design s;
    s.s = d.s;
    s.extras = d.extras;
    s.enclosure = recommended_enclosure(d.s);
    return s;
}

} // namespace tuneloft
