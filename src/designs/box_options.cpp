/*
 * Turns option texts into values in a saved_design or a build_request. The readers hand a text to
 * a parser that yields an empty optional when it cannot read it, and turn that into an exception
 * naming the option. apply_shared_design_options runs the readers whose text is not empty and ends
 * with the driver's extras, the one group whose options depend on each other and on what the
 * design already holds. Units are converted here too: liters, centimetres, grams and millimetres
 * for the box's fields, SI units for the extras and the builder's lengths and volume.
 */
#include "designs/box_options.hpp"

#include "designs/failures.hpp"
#include "designs/quantities.hpp"
#include "engine/edit_texts.hpp"
#include "engine/extended_response.hpp"
#include "engine/units.hpp"
#include "engine/voice_coil.hpp"

#include <cmath>
#include <optional>
#include <vector>

namespace tuneloft {

namespace {

// Empty fields are kept, so callers can rely on count and position: "20::5" gives "20", "" and
// "5", and an empty text gives one empty field.
std::vector<std::string> fields_of(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        // At the last field end is npos, and substr cuts the overlong count to what is left.
        fields.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

// The suffix is optional and matched in exact case: with "%", both "5%" and "5" give 5. A text
// that is nothing but the suffix is left whole for plain_number to judge.
std::optional<double> with_suffix(const std::string& text, const char* suffix) {
    std::string t = text;
    std::size_t n = std::string(suffix).size();
    if (t.size() > n && t.compare(t.size() - n, n, suffix) == 0)
        t.resize(t.size() - n);
    return plain_number(t);
}

} // namespace

void set_box(saved_design& d, const std::string& word) {
    // enclosure has to be closed under the other boxes, so both fields are set together and an
    // earlier choice of ported does not linger.
    if (word == "bandpass4" || word == "passive") {
        d.enclosure = enclosure_type::closed;
        d.other = word == "passive" ? other_box::passive : other_box::bandpass4;
        return;
    }
    std::optional<enclosure_type> e = enclosure_named(word);
    // Thrown before either field is written, so a refused word leaves the design's box as it was.
    if (!e)
        throw refused_about("box", "--box must be closed, ported, bandpass4 or passive, not \"" +
                                       word + "\"");
    d.enclosure = *e;
    d.other = other_box::none;
}

box_type arrangement_of(const std::string& word) {
    std::optional<box_type> a = arrangement_named(word);
    if (!a)
        throw refused_about("arrangement",
                            "--arrangement must be single, isobaric, push-pull or side-by-side, "
                            "not \"" +
                                word + "\"");
    return *a;
}

wiring_type wiring_of(const std::string& word) {
    std::optional<wiring_type> w = wiring_named(word);
    if (!w)
        throw refused_about("wiring", "--wiring must be parallel or series, not \"" + word + "\"");
    return *w;
}

driver named_driver(const shared_design_options& o) {
    return named_library_driver(o).s;
}

library_driver named_library_driver(const shared_design_options& o) {
    driver_source source(o.file);
    return find_library_driver(source, o.driver_name);
}

double power_of(const std::string& typed) {
    std::optional<double> w = watts_of(typed);
    if (!w)
        throw refused_about("power", plain_text(power_not_a_number_text));
    return *w;
}

double voltage_of(const std::string& typed) {
    std::optional<double> v = volts_of(typed);
    if (!v)
        throw refused_about("voltage", "The voltage must be a number (2.83 or 2.83V).");
    return *v;
}

// An empty text means the option was not given and leaves the design's value alone. Values are
// written as they are read, so a refusal at --highpass leaves an arrangement given beside it
// already in d.
void apply_shared_design_options(const shared_design_options& o, saved_design& d) {
    if (!o.arrangement.empty())
        d.arrangement = arrangement_of(o.arrangement);
    if (!o.wiring.empty())
        d.wiring = wiring_of(o.wiring);
    if (!o.radiator.empty())
        d.radiator = radiator_values_of(o.radiator);
    if (!o.radiator_mass.empty())
        d.radiator_added_mass_g = grams_of(o.radiator_mass, "radiator-mass");
    if (!o.radiator_xmax.empty())
        d.radiator_xmax_mm = millimetres_of(o.radiator_xmax, "radiator-xmax");
    if (!o.highpass.empty())
        d.highpass = highpass_values_of(o.highpass);
    apply_driver_extras_options(o, d);
}

void apply_driver_extras_options(const shared_design_options& o, saved_design& d) {
    driver_extras& x = d.extras;
    // A value of zero or more in its unit; zero takes it away.
    auto zero_or_more = [](std::optional<double> v, const std::string& typed, const char* input,
                           const char* form) {
        // The negated comparison refuses NaN along with negative numbers.
        if (!v || !(*v >= 0))
            throw refused_about(input, "--" + std::string(input) + " must be " + form +
                                           ", zero (none) or more, not \"" + typed + "\"");
        return *v;
    };
    if (!o.le.empty() && !o.vc_k.empty())
        throw refused_about("vc-k", "give the voice coil's --le or its --vc-k, not both");
    // An exponent alone needs a coil to act on, from this command or already in the design. The
    // last branch of the coil's choices below relies on this to find one in x.
    if (!o.vc_n.empty() && o.le.empty() && o.vc_k.empty() && !has_voice_coil(x))
        throw refused_about("vc-n",
                            "--vc-n is the exponent of a voice coil: give its --le or --vc-k");
    // The exponent carries over from the design's coil unless --vc-n replaces it: with a coil of n
    // 0.7, --le 0.9mH alone resizes the coil and keeps 0.7.
    double n = has_voice_coil(x) ? x.voice_coil.n : 1;
    if (!o.vc_n.empty()) {
        std::optional<double> typed = plain_number(o.vc_n);
        if (!typed || !(*typed > 0 && *typed <= 1))
            throw refused_about("vc-n", "--vc-n must be a number above 0 and at most 1 (1: a "
                                        "plain inductance), not \"" +
                                            o.vc_n + "\"");
        n = *typed;
    }
    if (!o.le.empty()) {
        double le_h = zero_or_more(millihenries_of(o.le), o.le, "le",
                                   "an inductance (0.9mH; a bare number is mH)") /
                      1000;
        // Zero resets the coil to K 0 and exponent 1, whatever --vc-n says. Otherwise 0.9mH, by
        // now 0.0009 H, is the inductance at 1 kHz, and K follows from it and n.
        x.voice_coil = le_h > 0 ? coil_with_inductance(le_h, n) : voice_coil_model{0, 1};
    } else if (!o.vc_k.empty()) {
        double k = zero_or_more(plain_number(o.vc_k), o.vc_k, "vc-k", "Leach's K in ohm s^n");
        // K is stored as typed, so with this option a different n also changes the coil's
        // inductance at 1 kHz.
        x.voice_coil = k > 0 ? voice_coil_model{k, n} : voice_coil_model{0, 1};
    } else if (!o.vc_n.empty()) {
        // The coil keeps its inductance at 1 kHz with the new exponent.
        x.voice_coil = coil_with_inductance(equivalent_inductance(x.voice_coil), n);
    }
    if (!o.bl.empty())
        x.bl_tm = zero_or_more(tesla_metres_of(o.bl), o.bl, "bl", "a force factor (7.1 or 7.1Tm)");
    if (!o.mms.empty())
        x.mms_kg = zero_or_more(grams_of(std::string_view(o.mms)), o.mms, "mms",
                                "a mass in grams (36 or 36g)") /
                   1000;
    // The parser gives square inches, so the factor from inches to metres applies twice: 133cm2 is
    // about 20.6 square inches, then 0.0133 square metres.
    if (!o.sd.empty())
        x.sd_m2 = zero_or_more(square_inches_of(o.sd), o.sd, "sd",
                               "an area (133cm2; a bare number is square inches)") *
                  metres_per_inch * metres_per_inch;
}

double chamber_liters(const std::string& text, const char* input) {
    std::optional<volume_value> v = volume_value_of(text);
    if (!v)
        throw refused_about(
            input, "--" + std::string(input) +
                       " must be a volume: 40l, 1.4ft3 or 1.4 (cubic feet), not \"" + text + "\"");
    return liters_in(*v);
}

radiator_values radiator_values_of(const std::string& text) {
    const std::string form = "--radiator must be N:DIAMETER:FS:QMS:VAS (10 in, 22cm; 25hz; 5; "
                             "1.2ft3 or 34l) or N:DIAMETER:MMS:CMS:QMS (the mass in grams with g, "
                             "the compliance in mm/N), not \"" +
                             text + "\"";
    std::vector<std::string> f = fields_of(text, ':');
    if (f.size() != 5)
        throw refused_about("radiator", form);
    radiator_values r;
    std::optional<double> count = plain_number(f[0]);
    std::optional<double> diameter = inches_of(f[1]);
    // Comparing with floor refuses 1.5, and the bound on the size keeps the cast to int below
    // within range.
    if (!count || *count != std::floor(*count) || std::fabs(*count) > 1e6 || !diameter)
        throw refused_about("radiator", form);
    r.count = static_cast<int>(*count);
    r.diameter_cm = *diameter * cm_per_inch;
    // The third field decides the form: a trailing g makes it a mass, as in 2:10:150g:0.5:5, and
    // anything else is read as a frequency, as in 2:10:25hz:5:34l. Qms is the last field in the
    // first form and the fourth in the second. Only the pair of optionals belonging to the chosen
    // form is filled, which is how a reader of the result can tell them apart.
    bool direct = f[2].size() > 1 && (f[2].back() == 'g' || f[2].back() == 'G');
    if (direct) {
        r.mms_g = plain_number(f[2].substr(0, f[2].size() - 1));
        r.cms_mm_per_n = with_suffix(f[3], "mm/N");
        std::optional<double> qms = plain_number(f[4]);
        if (!r.mms_g || !r.cms_mm_per_n || !qms)
            throw refused_about("radiator", form);
        r.qms = *qms;
    } else {
        r.fs_hz = hertz_of(f[2]);
        std::optional<double> qms = plain_number(f[3]);
        std::optional<volume_value> vas = volume_value_of(f[4]);
        if (!r.fs_hz || !qms || !vas)
            throw refused_about("radiator", form);
        r.qms = *qms;
        r.vas_l = liters_in(*vas);
    }
    return r;
}

// The one-argument grams_of called here is a separate overload that only parses; this one adds the
// refusal.
double grams_of(const std::string& text, const char* input) {
    std::optional<double> v = grams_of(std::string_view(text));
    if (!v)
        throw refused_about(input, "--" + std::string(input) + " must be a mass in grams, not \"" +
                                       text + "\"");
    return *v;
}

double millimetres_of(const std::string& text, const char* input) {
    // A bare number must be caught first, because inches_of would take 9 as inches and the result
    // would be 228.6 instead of 9 mm. With a unit, 1cm passes through about 0.394 in and comes out
    // as 10 mm.
    std::optional<double> bare = plain_number(text);
    if (bare)
        return *bare;
    std::optional<double> inches = inches_of(text);
    if (!inches)
        throw refused_about(input, "--" + std::string(input) +
                                       " must be a length in mm (or with cm or in), not \"" + text +
                                       "\"");
    return *inches * mm_per_inch;
}

// Parts left out keep the defaults of highpass_values: 80 gives order 2 without a Q, 80:4 gives
// order 4, and 80:2:0.8 adds a Q of 0.8.
highpass_values highpass_values_of(const std::string& text) {
    const std::string form =
        "--highpass must be F, F:ORDER (1 to 4) or F:2:Q, not \"" + text + "\"";
    std::vector<std::string> f = fields_of(text, ':');
    if (f.size() > 3)
        throw refused_about("highpass", form);
    highpass_values h;
    std::optional<double> corner = hertz_of(f[0]);
    if (!corner)
        throw refused_about("highpass", form);
    h.corner_hz = *corner;
    if (f.size() > 1) {
        std::optional<double> order = plain_number(f[1]);
        if (!order || *order != std::floor(*order) || std::fabs(*order) > 1e6)
            throw refused_about("highpass", form);
        h.order = static_cast<int>(*order);
    }
    if (f.size() > 2) {
        h.q = plain_number(f[2]);
        if (!h.q)
            throw refused_about("highpass", form);
    }
    return h;
}

double port_velocity_limit_of(const std::string& typed) {
    std::optional<double> v = metres_per_second_of(typed);
    if (!v || !(*v > 0))
        throw refused_about("max-port-velocity",
                            "--max-port-velocity must be a speed above zero in m/s, not \"" +
                                typed + "\"");
    return *v;
}

build_request build_request_of(const build_options& o) {
    build_request r;
    // Liters become cubic metres: 2l is stored as 0.002.
    if (!o.driver_displacement.empty())
        r.driver_displacement_m3 =
            chamber_liters(o.driver_displacement, "driver-displacement") / 1000;
    if (!o.bracing.empty()) {
        std::optional<double> percent = with_suffix(o.bracing, "%");
        if (!percent)
            throw refused_about("bracing",
                                "--bracing must be a share of the net volume: 5% or 5, not \"" +
                                    o.bracing + "\"");
        // Stored as a fraction, so 5% and 5 both become 0.05.
        r.bracing_fraction = *percent / 100;
    }
    if (!o.panel.empty()) {
        std::optional<double> inches = inches_of(o.panel);
        if (!inches)
            throw refused_about(
                "panel", "--panel must be a thickness: 18mm, 1.8cm or 0.75 (inches), not \"" +
                             o.panel + "\"");
        r.panel_m = *inches * metres_per_inch;
    }
    // The word golden is treated like no option at all and leaves the ratio that build_request
    // starts with.
    if (!o.ratio.empty() && o.ratio != "golden") {
        std::vector<std::string> f = fields_of(o.ratio, ':');
        // These stay empty unless there are exactly three fields, so the one test below refuses
        // 1:2 and 1:x:3 alike.
        std::optional<double> w, h, d;
        if (f.size() == 3) {
            w = plain_number(f[0]);
            h = plain_number(f[1]);
            d = plain_number(f[2]);
        }
        if (!w || !h || !d)
            throw refused_about("ratio",
                                "--ratio must be golden or W:H:D, not \"" + o.ratio + "\"");
        r.ratio = {*w, *h, *d};
    }
    if (!o.port_velocity_limit.empty())
        r.port_velocity_limit_m_s = port_velocity_limit_of(o.port_velocity_limit);
    return r;
}

} // namespace tuneloft
