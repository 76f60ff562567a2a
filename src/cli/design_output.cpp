/*
 * Turns a recipe into a built design with its quantities on a frequency grid, then renders that
 * result as text, JSON, CSV, FRD or ZMA. design_result_of comes first, and the writers only read
 * what it returns. Text and JSON share the peaks from summary_of, while CSV, FRD and ZMA walk the
 * extended points directly. Values that are not finite are passed over in the peaks, left blank in
 * CSV, and cost FRD and ZMA the row.
 */
#include "cli/design_output.hpp"

#include "cli/driver_source.hpp"
#include "engine/design_report.hpp"
#include "engine/units.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace tuneloft {

namespace {

using json = nlohmann::ordered_json;

// The attribute has the compiler check the arguments against the format, which a variadic function
// otherwise escapes.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // One pass measures and a second writes. The first vsnprintf uses up its va_list, so the
    // second needs a copy taken beforehand.
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A negative length, vsnprintf's error result, gives an empty string. The terminator lands on
    // the string's own closing null, hence the size() + 1 below.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// amp_rms counts one driver: at 50 W, each arrangement other than single reports 100 W.
int amplifier_total(const box& t) {
    return t.amp_rms * (t.design_type == box_type::single ? 1 : 2);
}

// Starts from NaN so that the first finite value is taken whatever its size. With no finite value,
// or no points, both members stay NaN. The strict comparison keeps the earliest of equal values:
// for 3, 5, 5 the frequency is that of the first 5.
template <typename Field>
peak highest(const std::vector<extended_point>& points, Field field, bool lowest = false) {
    peak p{std::nan(""), std::nan("")};
    for (const extended_point& x : points) {
        double v = x.*field;
        if (!std::isfinite(v))
            continue;
        if (!std::isfinite(p.value) || (lowest ? v < p.value : v > p.value))
            p = {v, x.frequency_hz};
    }
    return p;
}

json peak_json(const peak& p) {
    return json{{"value", p.value}, {"frequency_hz", p.frequency_hz}};
}

// Keeps a slot for each point, finite or not, so that index i means the same frequency in each
// column; the JSON library writes NaN as null.
template <typename Field> json column(const std::vector<extended_point>& points, Field field) {
    json values = json::array();
    for (const extended_point& p : points)
        values.push_back(p.*field);
    return values;
}

std::string number_or_empty(double v) {
    return std::isfinite(v) ? formatted("%.10g", v) : std::string();
}

bool is_ported(const box& t) {
    return t.enclosure == enclosure_type::ported;
}

// The duct flag is not enough by itself: closed_alignment leaves it untouched, so a closed box can
// still carry one from earlier.
bool has_duct(const box& t) {
    return is_ported(t) && is_true(t.duct);
}

std::string header_line(const design_result& d, const char* what) {
    return formatted("* Tuneloft %s: %s, %s %s box, %d W\n", what,
                     driver_label(d.built.t.s).c_str(), arrangement_word(d.built.t.design_type),
                     enclosure_word(d.built.t.enclosure), amplifier_total(d.built.t));
}

} // namespace

design_result design_result_of(const saved_design& recipe, const std::vector<double>& grid) {
    design_result d;
    d.recipe = recipe;
    // The extended response is computed from the built box, so the build has to come first. The
    // recipe is kept because design_json writes it back out.
    d.built = build_design(recipe);
    d.extended = extended_response(d.built.t, grid);
    return d;
}

design_summary summary_of(const design_result& d) {
    const box& t = d.built.t;
    design_summary s;
    s.volume_l = t.vb * liters_per_cubic_foot;
    s.excursion_mm = highest(d.extended, &extended_point::excursion_mm);
    s.xmax_mm = t.s.xmax * mm_per_inch;
    // Otherwise the optional stays empty, which drops the line from the text and gives null in the
    // JSON.
    if (has_port_velocity(t))
        s.port_velocity_m_s = highest(d.extended, &extended_point::port_velocity_m_s);
    s.group_delay_ms = highest(d.extended, &extended_point::group_delay_ms);
    s.impedance_min_ohm = highest(d.extended, &extended_point::impedance_ohm, true);
    s.impedance_max_ohm = highest(d.extended, &extended_point::impedance_ohm);
    return s;
}

std::string design_text(const design_result& d) {
    const box& t = d.built.t;
    design_summary s = summary_of(d);
    std::string out;
    for (const std::string& line : design_report(t))
        out += line + "\n";
    out += "\n";
    out += formatted("Box volume:           %.1f l\n", s.volume_l);
    if (is_ported(t))
        out += formatted("Tuning:               %.1f Hz\n", t.fb);
    // The design holds inches, so the area takes the factor twice and the length once: 10 square
    // inches print as 6452 mm2.
    if (has_duct(t))
        out += formatted("Duct:                 %.0f mm2 in all, %.0f mm long\n",
                         t.duct_area * mm_per_inch * mm_per_inch, t.duct_length * mm_per_inch);
    out += formatted("Cut-off (f3):         %.1f Hz\n", t.f3);
    out +=
        formatted("Peak cone excursion:  %.2f mm at %.0f Hz with %d W (Xmax %.2f mm)\n",
                  s.excursion_mm.value, s.excursion_mm.frequency_hz, amplifier_total(t), s.xmax_mm);
    if (s.port_velocity_m_s)
        out += formatted("Peak port air speed:  %.1f m/s at %.0f Hz\n", s.port_velocity_m_s->value,
                         s.port_velocity_m_s->frequency_hz);
    out += formatted("Highest group delay:  %.1f ms at %.0f Hz\n", s.group_delay_ms.value,
                     s.group_delay_ms.frequency_hz);
    out += formatted("Impedance:            %.2f ohms at %.0f Hz to %.2f ohms at %.0f Hz\n",
                     s.impedance_min_ohm.value, s.impedance_min_ohm.frequency_hz,
                     s.impedance_max_ohm.value, s.impedance_max_ohm.frequency_hz);
    return out;
}

json design_json(const design_result& d) {
    const box& t = d.built.t;
    design_summary s = summary_of(d);
    json j;
    // The inputs in the form of a kept design, which `design --load` reads.
    j["design"] = saved_design_json(d.recipe);
    j["report"] = design_report(t);
    j["warnings"] = d.built.warnings;
    j["vb_ft3"] = t.vb;
    j["vb_l"] = s.volume_l;
    // The keys are present for either enclosure, with null where a quantity does not apply, so a
    // reader can rely on a fixed set of names.
    j["fb_hz"] = is_ported(t) ? json(t.fb) : json(nullptr);
    j["qtc"] = is_ported(t) ? json(nullptr) : json(t.qtc);
    j["fc_hz"] = is_ported(t) ? json(nullptr) : json(t.fc);
    j["qloss"] = t.qloss;
    j["f3_hz"] = t.f3;
    j["slope_db_per_octave"] = t.slope;
    j["amp_rms_w"] = t.amp_rms;
    j["amp_total_w"] = amplifier_total(t);
    j["duct_area_in2"] = has_duct(t) ? json(t.duct_area) : json(nullptr);
    j["duct_length_in"] = has_duct(t) ? json(t.duct_length) : json(nullptr);
    json summary;
    summary["excursion_mm"] = peak_json(s.excursion_mm);
    summary["xmax_mm"] = s.xmax_mm;
    summary["port_velocity_m_s"] =
        s.port_velocity_m_s ? peak_json(*s.port_velocity_m_s) : json(nullptr);
    summary["group_delay_ms"] = peak_json(s.group_delay_ms);
    summary["impedance_min_ohm"] = peak_json(s.impedance_min_ohm);
    summary["impedance_max_ohm"] = peak_json(s.impedance_max_ohm);
    j["summary"] = summary;
    json curves;
    json frequency = json::array(), response = json::array(), maxpower = json::array(),
         maxresponse = json::array();
    // These curves have their own scale, 1 Hz a step from 10 Hz: index 0 is 10 Hz and index 40 is
    // 50 Hz. They do not follow the grid of the extended quantities, so the two sets cannot be
    // matched by index.
    for (int i = 0; i < curve_points; ++i) {
        frequency.push_back(10 + i);
        response.push_back(t.response[i]);
        maxpower.push_back(t.maxpower[i]);
        maxresponse.push_back(t.maxresponse[i]);
    }
    curves["frequency_hz"] = frequency;
    curves["response_tenths_db"] = response;
    curves["maxpower_w"] = maxpower;
    curves["maxresponse_tenths_db"] = maxresponse;
    j["curves"] = curves;
    json extended;
    extended["frequency_hz"] = column(d.extended, &extended_point::frequency_hz);
    extended["response_db"] = column(d.extended, &extended_point::response_db);
    extended["phase_deg"] = column(d.extended, &extended_point::phase_deg);
    extended["group_delay_ms"] = column(d.extended, &extended_point::group_delay_ms);
    extended["spl_db"] = column(d.extended, &extended_point::spl_db);
    extended["excursion_mm"] = column(d.extended, &extended_point::excursion_mm);
    extended["port_velocity_m_s"] = has_port_velocity(t)
                                        ? column(d.extended, &extended_point::port_velocity_m_s)
                                        : json(nullptr);
    extended["impedance_ohm"] = column(d.extended, &extended_point::impedance_ohm);
    extended["impedance_phase_deg"] = column(d.extended, &extended_point::impedance_phase_deg);
    j["extended"] = extended;
    return j;
}

std::string extended_csv(const design_result& d) {
    std::string out = "frequency_hz,response_db,phase_deg,group_delay_ms,spl_db,excursion_mm,"
                      "port_velocity_m_s,impedance_ohm,impedance_phase_deg\n";
    // The order of the fields must match the header line above. A missing value leaves an empty
    // cell between its commas, so the later columns do not shift.
    for (const extended_point& p : d.extended) {
        out += number_or_empty(p.frequency_hz) + "," + number_or_empty(p.response_db) + "," +
               number_or_empty(p.phase_deg) + "," + number_or_empty(p.group_delay_ms) + "," +
               number_or_empty(p.spl_db) + "," + number_or_empty(p.excursion_mm) + "," +
               number_or_empty(p.port_velocity_m_s) + "," + number_or_empty(p.impedance_ohm) + "," +
               number_or_empty(p.impedance_phase_deg) + "\n";
    }
    return out;
}

std::string frd_text(const design_result& d) {
    std::string out = header_line(d, "SPL at 1 m");
    out += "* Freq(Hz) SPL(dB) Phase(deg)\n";
    // A row needs both values; one with either missing is left out, as this format has no blank
    // cells here. The CSV keeps such rows.
    for (const extended_point& p : d.extended)
        if (std::isfinite(p.spl_db) && std::isfinite(p.phase_deg))
            out += formatted("%.4f %.4f %.4f\n", p.frequency_hz, p.spl_db, p.phase_deg);
    return out;
}

std::string zma_text(const design_result& d) {
    std::string out = header_line(d, "impedance");
    out += "* Freq(Hz) Impedance(ohm) Phase(deg)\n";
    // Tests the impedance and its own phase, not the response phase, so the FRD and ZMA files of
    // one design can differ in their rows.
    for (const extended_point& p : d.extended)
        if (std::isfinite(p.impedance_ohm) && std::isfinite(p.impedance_phase_deg))
            out += formatted("%.4f %.4f %.4f\n", p.frequency_hz, p.impedance_ohm,
                             p.impedance_phase_deg);
    return out;
}

} // namespace tuneloft
