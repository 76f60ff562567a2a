/*
 * Converts designs to and from JSON text, and a box record to a design. Writing goes through
 * saved_design_json, which builds the document from the same field tables that reading uses, so a
 * table entry serves both directions. Reading goes from parse_bounded_json to design_from, whose
 * helpers throw refused at the first wrong member; the public functions catch it and return
 * nothing with the reason. Key paths such as edits.radiator.count are passed along only to name
 * the member in that reason.
 */
#include "design_file/saved_design.hpp"

#include "design_file/bounded_json.hpp"
#include "design_file/driver_check.hpp"
#include "platform/console/cp437.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace tuneloft {

namespace {

using json = nlohmann::ordered_json;

// Offset and size stand in for a member pointer, because char arrays of different lengths have
// different pointer types and could not share one table.
struct text_field {
    const char* key;
    std::size_t offset;
    std::size_t size;
};

// The table order is the order of the keys in the file, since ordered_json keeps insertion order.
// The text under the key notes is kept in driver::name.
constexpr text_field text_fields[] = {
    {"brand", offsetof(driver, brand), sizeof(driver::brand)},
    {"model", offsetof(driver, model), sizeof(driver::model)},
    {"notes", offsetof(driver, name), sizeof(driver::name)},
};

struct number_field {
    const char* key;
    double driver::*value;
};

constexpr number_field number_fields[] = {
    {"fs_hz", &driver::fs},     {"qes", &driver::qes},      {"qms", &driver::qms},
    {"qts", &driver::qts},      {"vas_ft3", &driver::vas},  {"re_ohm", &driver::re},
    {"xmax_in", &driver::xmax}, {"size_in", &driver::size},
};

// An edit left empty is not written, and a missing key leaves it empty. An entry in this table is
// also what makes its key known to design_from.
struct edit_field {
    const char* key;
    std::optional<double> design_edit_values::*value;
};

constexpr edit_field edit_fields[] = {
    {"volume_ft3", &design_edit_values::volume_ft3},
    {"volume_l", &design_edit_values::volume_l},
    {"qtc", &design_edit_values::qtc},
    {"qloss", &design_edit_values::qloss},
    {"tuning_hz", &design_edit_values::tuning_hz},
    {"duct_area_in2", &design_edit_values::duct_area_in2},
    {"duct_count", &design_edit_values::duct_count},
    {"power_w", &design_edit_values::power_w},
    {"voltage_v", &design_edit_values::voltage_v},
};

const char* text_of(const driver& d, const text_field& f) {
    return reinterpret_cast<const char*>(&d) + f.offset;
}

// What the record cannot hold, in the file's units; a value of 0 is not
// given and not written. Version 2 of the file holds them.
struct extra_field {
    const char* key;
    // get gives the file's unit and set takes it, so each pair must use the same factor: 0.025 kg
    // is written as 25 g and read back as 0.025 kg.
    double (*get)(const driver_extras& x);
    void (*set)(driver_extras& x, double value);
};

constexpr extra_field extra_fields[] = {
    {"bl_tm", [](const driver_extras& x) { return x.bl_tm; },
     [](driver_extras& x, double v) { x.bl_tm = v; }},
    {"mms_g", [](const driver_extras& x) { return x.mms_kg * 1000; },
     [](driver_extras& x, double v) { x.mms_kg = v / 1000; }},
    {"sd_cm2", [](const driver_extras& x) { return x.sd_m2 * 1e4; },
     [](driver_extras& x, double v) { x.sd_m2 = v / 1e4; }},
    // Leach's semi-inductance K (j omega)^n, K in ohm s^n.
    {"vc_k_ohm_sn", [](const driver_extras& x) { return x.voice_coil.k; },
     [](driver_extras& x, double v) { x.voice_coil.k = v; }},
};
// Stays out of the table, whose entries are optional and need only be above zero: this one is
// required with vc_k_ohm_sn and may be at most 1.
constexpr const char* coil_exponent_key = "vc_n";

json driver_json(const driver& d, const driver_extras& x) {
    json j = json::object();
    // strnlen stops at the end of the field, so a text that fills it without a NUL is read no
    // further.
    for (const text_field& f : text_fields)
        j[f.key] =
            cp437_text_to_utf8(std::string_view(text_of(d, f), strnlen(text_of(d, f), f.size)));
    for (const number_field& f : number_fields)
        j[f.key] = d.*f.value;
    j["rms_w"] = d.rms;
    put_driver_extras(j, x);
    return j;
}

// Thrown while reading, caught in parse_saved_design.
struct refused {
    std::string why;
};

// The reference points into the document, which must outlive it. A value that is not an object
// finds no key and is refused with the same message.
const json& member(const json& object, const char* key, const std::string& path) {
    auto found = object.find(key);
    if (found == object.end())
        throw refused{path + key + " is missing"};
    return *found;
}

double number(const json& value, const std::string& name) {
    if (!value.is_number())
        throw refused{name + " must be a number"};
    double x = value.get<double>();
    if (!std::isfinite(x))
        throw refused{name + " must be a finite number"};
    return x;
}

// A value of the file as a message quotes it: its JSON, without a control
// character a terminal would act on.
std::string quoted(const json& value) {
    return shown_utf8_text(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A real of the driver, refused as an import refuses it.
double driver_number(const json& value, const std::string& name, double driver::*field) {
    double x = number(value, name);
    value_problem problem = record_value_problem(x, zero_allowed(field));
    if (problem == value_problem::none)
        return x;
    // The wording follows the problem: -3 for fs_hz gives "driver.fs_hz must be above zero, not
    // -3", while 0.0001 gives "driver.fs_hz 0.0001 is too small to store".
    bool sign = problem == value_problem::below_zero || problem == value_problem::not_above_zero;
    throw refused{sign ? name + " " + value_problem_text(problem) + ", not " + quoted(value)
                       : name + " " + quoted(value) + " " + value_problem_text(problem)};
}

std::string text(const json& value, const std::string& name) {
    if (!value.is_string())
        throw refused{name + " must be a text"};
    return value.get<std::string>();
}

const json& object_member(const json& object, const char* key, const std::string& path) {
    const json& value = member(object, key, path);
    if (!value.is_object())
        throw refused{path + key + " must be an object"};
    return value;
}

// The driver an object holds, its keys named after `path` in refusals.
driver driver_from(const json& j, const std::string& path = "driver.") {
    // The texts are copied without a terminator, so they rely on the zeroed record and on the size
    // check below leaving at least one byte.
    driver d{};
    for (const text_field& f : text_fields) {
        std::string name = path + f.key;
        // The length is taken after the conversion, where a character is one byte: é counts once
        // although the file holds two bytes for it.
        std::optional<std::string> bytes = utf8_to_cp437_text(text(member(j, f.key, path), name));
        if (!bytes)
            throw refused{name + " holds a character the driver file cannot keep"};
        const std::string& value = *bytes;
        if (value.size() >= f.size)
            throw refused{name + " is longer than " + std::to_string(f.size - 1) + " characters"};
        // JSON can carry one as an escape; driver_json would stop there and lose the rest of the
        // text.
        if (value.find('\0') != std::string::npos)
            throw refused{name + " holds a NUL character"};
        std::memcpy(reinterpret_cast<char*>(&d) + f.offset, value.data(), value.size());
    }
    for (const number_field& f : number_fields)
        d.*f.value = driver_number(member(j, f.key, path), path + f.key, f.value);
    double rms = number(member(j, "rms_w", path), path + "rms_w");
    // Checked before the cast, because a double outside the range of int16_t has no defined
    // conversion. 50.5 differs from its floor 50 and is refused.
    if (rms != std::floor(rms) || rms < 0 || rms > std::numeric_limits<std::int16_t>::max())
        throw refused{path + "rms_w must be a whole number of watts from 0 to 32767"};
    d.rms = static_cast<std::int16_t>(rms);
    return d;
}

// The extras of a version 2 file's driver (a version 1 file has none), or
// of a driver library's entry, whose keys are named after `path`.
driver_extras extras_from(const json& j, int version, const std::string& path = "driver.") {
    driver_extras x;
    for (const extra_field& f : extra_fields) {
        auto found = j.find(f.key);
        if (found == j.end())
            continue;
        std::string name = path + f.key;
        if (version < 2)
            throw refused{name + " needs version 2 of the file"};
        double v = number(*found, name);
        // Zero means not given in driver_extras and would vanish when written, so a file may not
        // state it.
        if (!(v > 0))
            throw refused{name + " must be above zero, not " + quoted(*found)};
        f.set(x, v);
    }
    auto exponent = j.find(coil_exponent_key);
    // Asked after the loop, which may have set the coefficient. From here the exponent and
    // vc_k_ohm_sn must come together: either alone is refused.
    bool coil = has_voice_coil(x);
    if (coil && exponent == j.end())
        throw refused{path + coil_exponent_key + " is missing"};
    if (exponent != j.end()) {
        std::string name = path + coil_exponent_key;
        if (!coil)
            throw refused{name + " needs " + path + "vc_k_ohm_sn"};
        double n = number(*exponent, name);
        if (!(n > 0 && n <= 1))
            throw refused{name + " must be above 0 and at most 1, not " + quoted(*exponent)};
        x.voice_coil.n = n;
    }
    return x;
}

// named must return nothing for an unknown word. words only lists the choices for the message and
// has to be kept in step with named by hand.
template <typename T>
T choice(const json& j, const char* key, std::optional<T> (*named)(std::string_view),
         const char* words) {
    std::string word = text(member(j, key, ""), key);
    std::optional<T> value = named(word);
    if (!value)
        throw refused{std::string(key) + " must be " + words + ", not " + quoted(json(word))};
    return *value;
}

// Lists the edits read outside edit_fields; a key read by read_other_box_edits but left out here
// would make design_from refuse the file.
bool is_other_box_edit(const std::string& key) {
    for (const char* k :
         {"rear_l", "front_l", "radiator", "radiator_added_mass_g", "radiator_xmax_mm", "highpass"})
        if (key == k)
            return true;
    return false;
}

// Only an absent key means not given; a JSON null is present, and number refuses it.
std::optional<double> optional_number(const json& object, const char* key,
                                      const std::string& path) {
    auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    return number(*found, path + key);
}

int whole_number(const json& value, const std::string& name) {
    double x = number(value, name);
    // The bounds keep the cast within int. 2.0 passes, 2.5 does not.
    if (x != std::floor(x) || x < -1e9 || x > 1e9)
        throw refused{name + " must be a whole number"};
    return static_cast<int>(x);
}

void read_other_box_edits(const json& edits, saved_design& d) {
    d.rear_l = optional_number(edits, "rear_l", "edits.");
    d.front_l = optional_number(edits, "front_l", "edits.");
    d.radiator_added_mass_g = optional_number(edits, "radiator_added_mass_g", "edits.");
    d.radiator_xmax_mm = optional_number(edits, "radiator_xmax_mm", "edits.");
    if (auto found = edits.find("radiator"); found != edits.end()) {
        if (!found->is_object())
            throw refused{"edits.radiator must be an object"};
        const json& r = *found;
        const std::string path = "edits.radiator.";
        radiator_values v;
        v.count = whole_number(member(r, "count", path), path + "count");
        v.diameter_cm = number(member(r, "diameter_cm", path), path + "diameter_cm");
        v.qms = number(member(r, "qms", path), path + "qms");
        v.fs_hz = optional_number(r, "fs_hz", path);
        v.vas_l = optional_number(r, "vas_l", path);
        v.mms_g = optional_number(r, "mms_g", path);
        v.cms_mm_per_n = optional_number(r, "cms_mm_per_n", path);
        bool published = v.fs_hz && v.vas_l;
        bool direct = v.mms_g && v.cms_mm_per_n;
        // Exactly one pair must be complete: with fs_hz and vas_l alone the flags are true and
        // false and pass; with no pair, or with both, they are equal and the radiator is refused.
        if (published == direct)
            throw refused{"edits.radiator needs fs_hz and vas_l, or mms_g and cms_mm_per_n"};
        d.radiator = v;
    }
    if (auto found = edits.find("highpass"); found != edits.end()) {
        if (!found->is_object())
            throw refused{"edits.highpass must be an object"};
        const std::string path = "edits.highpass.";
        highpass_values h;
        h.corner_hz = number(member(*found, "corner_hz", path), path + "corner_hz");
        h.order = whole_number(member(*found, "order", path), path + "order");
        h.q = optional_number(*found, "q", path);
        d.highpass = h;
    }
}

// The counterpart of read_other_box_edits, so a key changed in one must change in the other.
// Values are written whenever they are set, whatever box d.other names.
json other_box_edits(const saved_design& d) {
    json j = json::object();
    auto put = [&j](const char* key, const std::optional<double>& v) {
        if (v)
            j[key] = *v;
    };
    put("rear_l", d.rear_l);
    put("front_l", d.front_l);
    if (d.radiator) {
        const radiator_values& r = *d.radiator;
        json v;
        v["count"] = r.count;
        v["diameter_cm"] = r.diameter_cm;
        if (r.fs_hz)
            v["fs_hz"] = *r.fs_hz;
        v["qms"] = r.qms;
        if (r.vas_l)
            v["vas_l"] = *r.vas_l;
        if (r.mms_g)
            v["mms_g"] = *r.mms_g;
        if (r.cms_mm_per_n)
            v["cms_mm_per_n"] = *r.cms_mm_per_n;
        j["radiator"] = v;
    }
    put("radiator_added_mass_g", d.radiator_added_mass_g);
    put("radiator_xmax_mm", d.radiator_xmax_mm);
    if (d.highpass) {
        json h;
        h["corner_hz"] = d.highpass->corner_hz;
        h["order"] = d.highpass->order;
        if (d.highpass->q)
            h["q"] = *d.highpass->q;
        j["highpass"] = h;
    }
    return j;
}

saved_design design_from(const json& j) {
    if (!j.is_object())
        throw refused{"the file is not a JSON object"};
    // Format and version come first, so a file of another kind is refused for that rather than for
    // a missing driver.
    if (text(member(j, "format", ""), "format") != saved_design_format)
        throw refused{std::string("format must be \"") + saved_design_format + "\""};
    const json& version = member(j, "version", "");
    // is_number_integer refuses 1.0 as well as a text. An unsigned number too large for long long
    // turns negative and fails the first bound.
    if (!version.is_number_integer() || version.get<long long>() < 1 ||
        version.get<long long>() > saved_design_version)
        throw refused{"version " + quoted(version) + " is not 1 to " +
                      std::to_string(saved_design_version) + ", the versions this program reads"};
    saved_design d;
    const json& driver_object = object_member(j, "driver", "");
    d.s = driver_from(driver_object);
    d.extras = extras_from(driver_object, static_cast<int>(version.get<long long>()));
    d.arrangement = choice<box_type>(j, "arrangement", arrangement_named,
                                     "single, isobaric, push-pull or side-by-side");
    d.wiring = choice<wiring_type>(j, "wiring", wiring_named, "parallel or series");
    std::string box = text(member(j, "box", ""), "box");
    // These two are no enclosure_type, so they are kept in other with enclosure set to closed;
    // box_word looks at other first and gives the word back.
    if (box == "bandpass4" || box == "passive") {
        d.enclosure = enclosure_type::closed;
        d.other = box == "passive" ? other_box::passive : other_box::bandpass4;
    } else {
        d.enclosure = choice<enclosure_type>(j, "box", enclosure_named,
                                             "closed, ported, bandpass4 or passive");
    }
    const json& edits = object_member(j, "edits", "");
    for (const edit_field& f : edit_fields) {
        auto found = edits.find(f.key);
        if (found != edits.end())
            d.edits.*f.value = number(*found, std::string("edits.") + f.key);
    }
    read_other_box_edits(edits, d);
    // A misspelled edit would otherwise be dropped and the design read without it. Unknown keys
    // elsewhere in the file are not looked at.
    for (auto it = edits.begin(); it != edits.end(); ++it) {
        bool known = is_other_box_edit(it.key());
        for (const edit_field& f : edit_fields)
            known = known || it.key() == f.key;
        if (!known)
            throw refused{"edits." + shown_utf8_text(it.key()) +
                          " is not an edit this program knows"};
    }
    if (d.edits.volume_ft3 && d.edits.volume_l)
        throw refused{"edits.volume_ft3 and edits.volume_l cannot both be given"};
    return d;
}

} // namespace

// The words are the file's vocabulary: changing one makes files that hold it unreadable. The last
// return serves a value outside the enumerators.
const char* arrangement_word(box_type arrangement) {
    switch (arrangement) {
    case box_type::single:
        return "single";
    case box_type::isobaric:
        return "isobaric";
    case box_type::push_pull:
        return "push-pull";
    case box_type::side_by_side:
        return "side-by-side";
    }
    return "single";
}

const char* wiring_word(wiring_type wiring) {
    return wiring == wiring_type::series ? "series" : "parallel";
}

const char* enclosure_word(enclosure_type enclosure) {
    return enclosure == enclosure_type::ported ? "ported" : "closed";
}

// A new other_box value needs a case here and a branch in design_from, or the design would be
// written as its plain enclosure.
const char* box_word(const saved_design& d) {
    switch (d.other) {
    case other_box::bandpass4:
        return "bandpass4";
    case other_box::passive:
        return "passive";
    case other_box::none:
        break;
    }
    return enclosure_word(d.enclosure);
}

// Looks the word up through arrangement_word, so both directions agree as long as this list names
// each enumerator. The match is exact: Single gives nothing.
std::optional<box_type> arrangement_named(std::string_view word) {
    for (box_type b :
         {box_type::single, box_type::isobaric, box_type::push_pull, box_type::side_by_side})
        if (word == arrangement_word(b))
            return b;
    return std::nullopt;
}

std::optional<wiring_type> wiring_named(std::string_view word) {
    for (wiring_type w : {wiring_type::parallel, wiring_type::series})
        if (word == wiring_word(w))
            return w;
    return std::nullopt;
}

std::optional<enclosure_type> enclosure_named(std::string_view word) {
    for (enclosure_type e : {enclosure_type::closed, enclosure_type::ported})
        if (word == enclosure_word(e))
            return e;
    return std::nullopt;
}

// Numbers must be finite: dump writes a NaN or an infinity as null, which number refuses on
// reading.
json saved_design_json(const saved_design& d) {
    json j;
    j["format"] = saved_design_format;
    // A design version 1 can hold is written as version 1, which every
    // reader of kept designs takes.
    j["version"] = has_extras(d.extras) ? saved_design_version : 1;
    j["driver"] = driver_json(d.s, d.extras);
    j["arrangement"] = arrangement_word(d.arrangement);
    j["wiring"] = wiring_word(d.wiring);
    j["box"] = box_word(d);
    json edits = json::object();
    for (const edit_field& f : edit_fields)
        if (d.edits.*f.value)
            edits[f.key] = *(d.edits.*f.value);
    // items() refers to the object it is called on, so others needs a name to live through the
    // loop; a temporary there could be gone before the first step.
    json others = other_box_edits(d);
    for (auto& [key, value] : others.items())
        edits[key] = value;
    j["edits"] = edits;
    return j;
}

std::string saved_design_text(const saved_design& d) {
    return saved_design_json(d).dump(2) + "\n";
}

std::optional<saved_design> parse_saved_design(std::string_view text, std::string& error) {
    std::optional<json> j = parse_bounded_json(text, saved_design_bounds, error);
    if (!j)
        return std::nullopt;
    // Types are checked before each get, so the conversions raise none of nlohmann's own
    // exceptions, and refused is the one expected here. error is written only on a refusal.
    try {
        return design_from(*j);
    } catch (const refused& r) {
        error = r.why;
        return std::nullopt;
    }
}

// Zero is the mark of a value not given. The exponent is written only beside a voice coil, which
// is the pairing extras_from demands on reading.
void put_driver_extras(nlohmann::ordered_json& driver, const driver_extras& x) {
    for (const extra_field& f : extra_fields)
        if (f.get(x) != 0)
            driver[f.key] = f.get(x);
    if (has_voice_coil(x))
        driver[coil_exponent_key] = x.voice_coil.n;
}

std::optional<driver> driver_of(const nlohmann::ordered_json& object, const std::string& path,
                                std::string& why) {
    try {
        return driver_from(object, path);
    } catch (const refused& r) {
        why = r.why;
        return std::nullopt;
    }
}

std::optional<driver_extras> driver_extras_of(const nlohmann::ordered_json& driver,
                                              const std::string& path, std::string& why) {
    try {
        // The newest version is passed so that the extras are not refused for their version.
        return extras_from(driver, saved_design_version, path);
    } catch (const refused& r) {
        why = r.why;
        return std::nullopt;
    }
}

// Takes over a part of the record: extras and other keep their defaults, and edits such as qtc and
// voltage_v stay empty.
saved_design saved_design_of(const box& t) {
    saved_design d;
    d.s = t.s;
    d.arrangement = t.design_type;
    d.wiring = t.wiring;
    d.enclosure =
        t.enclosure == enclosure_type::ported ? enclosure_type::ported : enclosure_type::closed;
    if (is_true(t.change))
        d.edits.volume_ft3 = t.vb;
    if (d.enclosure == enclosure_type::ported) {
        d.edits.qloss = t.qloss;
        d.edits.tuning_hz = t.fb;
        if (is_true(t.duct))
            d.edits.duct_area_in2 = t.duct_area;
    }
    int drivers = driver_count(t);
    // amp_rms is taken per driver and power_w for all of them: 50 with two drivers gives 100.
    d.edits.power_w = static_cast<double>(t.amp_rms) * drivers;
    return d;
}

} // namespace tuneloft
