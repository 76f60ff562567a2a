/*
 * Answers the web routes, turning a request's query or body into a design, a solution, a stored
 * design or an export. Each route runs its work as a lambda inside answered, so helpers report
 * trouble by throwing and the exception's type picks the status. Queries become design_options,
 * bodies become saved_design values, and result_of joins the two into the result that the texts
 * are written from. Stored designs are reached through the site's store, and a body is parsed and
 * built before it is stored. Nothing is kept here between requests.
 */
#include "web/api.hpp"

#include "designs/design_options.hpp"
#include "designs/design_output.hpp"
#include "designs/driver_import.hpp"
#include "designs/driver_source.hpp"
#include "designs/failures.hpp"
#include "designs/plain_text.hpp"
#include "designs/plot_drawing.hpp"
#include "designs/solve_design.hpp"
#include "web/request_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tuneloft {

namespace {

using json = nlohmann::ordered_json;

constexpr int bad_request = 400;
constexpr int not_found = 404;
constexpr int conflict = 409;
constexpr int unprocessable = 422;
constexpr int server_error = 500;

// Texts a request brought (a refused value) may hold bytes that are no
// UTF-8; they are sent replaced.
web_reply json_reply(const json& j, int status = 200) {
    // The library's default handler throws on bytes that are not UTF-8, which would turn an error
    // reply that quotes them into a failure of its own.
    return {status,
            "application/json",
            j.dump(2, ' ', false, json::error_handler_t::replace) + "\n",
            {}};
}

// A request whose form is wrong (not its values): 400.
struct malformed {
    std::string why;
    std::string input;
};

// A design number with no file, or an export there is not: 404.
struct not_there {
    std::string why;
};

// The answer of one route, with its refusals and failures turned into
// replies: a refused value 422 in the refusal's own words, a malformed
// request 400, a directory a workbench holds or a file of another kind in the
// way 409, any other failure 500.
template <typename Answer> web_reply answered(Answer answer) {
    // Exceptions of types not listed here pass on to the caller.
    try {
        return answer();
    } catch (const malformed& m) {
        return error_reply(bad_request, m.why, m.input);
    } catch (const not_there& m) {
        return error_reply(not_found, m.why);
    } catch (const refused_input& e) {
        return error_reply(unprocessable, e.what(), e.input, e.details);
    } catch (const store_conflict& e) {
        return error_reply(conflict, e.what());
    } catch (const command_failure& e) {
        return error_reply(server_error, e.what());
    }
}

// A kept design from a body; malformed for text that is no JSON, refused
// for JSON that is no kept design.
saved_design kept_design_of(std::string_view body) {
    std::string error;
    // The parsed value is dropped: this call only separates text that is no JSON (400) from JSON
    // that is no design (422), and parse_saved_design then reads the same text again.
    if (!request_json(body, error))
        throw malformed{error, {}};
    std::optional<saved_design> d = parse_saved_design(body, error);
    if (!d)
        throw refused_input("the kept design: " + error);
    return *d;
}

// Each query parameter once, each one the design takes.
design_options design_options_of(const web_site& site, const query_parameters& query) {
    design_options o;
    o.shared.file = site.driver_file;
    std::vector<std::string> seen;
    for (const auto& [name, value] : query) {
        // A repeated name is refused rather than letting the later value win, as with "a=1&a=2".
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            throw malformed{name + " is given twice", name};
        seen.push_back(name);
        if (!set_design_option(o, name, value))
            throw malformed{"\"" + name + "\" is no option of a design", name};
    }
    return o;
}

// The build request is made even when no build is asked for, because its port velocity limit goes
// into the result either way; a null pointer is what leaves the build out.
design_result result_of(const design_options& o, const saved_design& recipe) {
    build_request build = build_request_of(o.builder);
    return design_result_of(recipe, grid_of(o.grid), o.build ? &build : nullptr,
                            build.port_velocity_limit_m_s);
}

std::string design_text_of(const design_result& d) {
    return design_json_text(d);
}

// The option's text: a JSON string as it is, a number or a boolean as JSON
// writes it.
std::string option_text(const std::string& name, const nlohmann::json& value) {
    // A string is taken without its quotes, so "8" and 8 both come out as the text 8. Null, arrays
    // and objects are malformed.
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number() || value.is_boolean())
        return value.dump();
    throw malformed{name + " must be a text or a number", name};
}

// The built result is dropped; the call is there for its exceptions, which keep a design that
// cannot be built from reaching the store.
saved_design buildable_design(std::string_view body) {
    saved_design d = kept_design_of(body);
    build_design(d); // refused as `design --load` would refuse it
    return d;
}

// A number with no file gives 404, and a file that holds no design is refused with its own error.
// What is returned has its design set, so callers dereference it without a check.
kept_design_file existing(const web_site& site, int number) {
    std::optional<kept_design_file> f = site.store.read(number);
    if (!f)
        throw not_there{"there is no design " + std::to_string(number)};
    if (!f->design)
        throw refused_about("design", std::to_string(number) + ".json: " + f->error);
    return *f;
}

// The name is what a request asks for, and for plots it also serves as the file extension that
// picks the plot format.
struct export_format {
    const char* name;
    const char* content_type;
    const char* file_suffix;
};

// "kept" and "json" are both JSON, so their suffixes differ to keep the downloads apart: design 7
// gives design-7.json and design-7-results.json.
constexpr export_format export_formats[] = {
    {"kept", "application/json", ".json"},
    {"json", "application/json", "-results.json"},
    {"csv", "text/csv; charset=utf-8", ".csv"},
    {"frd", "text/plain; charset=utf-8", ".frd"},
    {"zma", "text/plain; charset=utf-8", ".zma"},
    {"svg", "image/svg+xml", ".svg"},
    {"png", "image/png", ".png"},
    {"pdf", "application/pdf", ".pdf"},
};

// The pointer is into the constant table, so it stays valid; null means an unknown name.
const export_format* export_format_named(std::string_view name) {
    for (const export_format& f : export_formats)
        if (name == f.name)
            return &f;
    return nullptr;
}

// Only the frequency range comes from the request. The points per octave are the plot's own, and
// no build is passed on.
std::string plot_of(const saved_design& d, const grid_request& axis, plot_format format) {
    plot_contents c;
    c.quantities = quantities_named(default_plot_curves);
    c.from_hz = axis.from_hz;
    c.to_hz = axis.to_hz;
    c.designs.push_back(design_result_of(
        d, grid_of(grid_request{axis.from_hz, axis.to_hz, plot_points_per_octave})));
    return plot_file(c, format, plot_size{});
}

} // namespace

// The "input" and "details" keys are left out when empty, so a client must not count on them.
web_reply error_reply(int status, const std::string& line, const std::string& input,
                      const std::vector<std::string>& details) {
    json j;
    j["error"] = line;
    if (!input.empty())
        j["input"] = input;
    if (!details.empty())
        j["details"] = details;
    return json_reply(j, status);
}

web_reply drivers_reply(const web_site& site) {
    return answered([&] { return json_reply(drivers_json(load_all_drivers(site.driver_file))); });
}

web_reply design_reply(const web_site& site, const query_parameters& query, std::string_view body) {
    return answered([&] {
        design_options o = design_options_of(site, query);
        // A body of blanks counts as no body. Exactly one source must be given: a kept design in
        // the body or a driver in the query.
        bool loaded = !trimmed(body).empty();
        if (loaded && !o.shared.driver_name.empty())
            throw malformed{"give a driver or a kept design, not both", "driver"};
        if (!loaded && o.shared.driver_name.empty())
            throw malformed{"give a kept design as the body, or name a driver", "driver"};
        // Declared outside the branch because recipe_of takes its address.
        saved_design kept;
        if (loaded)
            kept = kept_design_of(body);
        saved_design recipe = recipe_of(o, loaded ? &kept : nullptr);
        return web_reply{200, "application/json", design_text_of(result_of(o, recipe)), {}};
    });
}

web_reply solve_reply(const web_site& site, std::string_view body) {
    return answered([&] {
        std::string error;
        std::optional<nlohmann::json> j = request_json(body, error);
        if (!j)
            throw malformed{error, {}};
        if (!j->is_object())
            throw malformed{"the body must be a JSON object of the solve command's options", {}};
        solve_options o;
        o.shared.file = site.driver_file;
        // Each member of the object is one option, passed on as text; the first unknown name ends
        // the request with 400.
        for (const auto& [name, value] : j->items())
            if (!set_solve_option(o, name, option_text(name, value)))
                throw malformed{"\"" + name + "\" is no option of solve", name};
        if (o.shared.driver_name.empty())
            throw refused_about("driver", "name a driver (its number or part of its name)");
        return json_reply(solve_json(solve_design(o)));
    });
}

// A stored file that holds no design is still listed, with its number and error, so one bad file
// does not hide the others.
web_reply designs_list_reply(const web_site& site) {
    return answered([&] {
        json list = json::array();
        for (const kept_design_file& f : site.store.list()) {
            json entry;
            entry["number"] = f.number;
            if (f.design)
                entry["design"] = saved_design_json(*f.design);
            else
                entry["error"] = f.error;
            list.push_back(entry);
        }
        return json_reply(json{{"directory", site.store.directory()}, {"designs", list}});
    });
}

web_reply kept_design_reply(const web_site& site, int number) {
    // The "kept" export with no options gives the same body; clearing the download name is the
    // only difference. An error reply passes through with its status.
    web_reply r = export_reply(site, number, "kept", {});
    r.download_name.clear();
    return r;
}

web_reply put_design_reply(const web_site& site, int number, std::string_view body) {
    return answered([&] {
        // The argument is evaluated before the call, so a body that is refused leaves the store as
        // it was.
        site.store.write(number, buildable_design(body));
        return json_reply(json{{"number", number}});
    });
}

web_reply add_design_reply(const web_site& site, std::string_view body) {
    return answered([&] {
        int number = site.store.add(buildable_design(body));
        // The store picks the number, and the reply is how the client learns it.
        return json_reply(json{{"number", number}}, 201);
    });
}

web_reply delete_design_reply(const web_site& site, int number) {
    return answered([&] {
        if (!site.store.remove(number))
            throw not_there{"there is no design " + std::to_string(number)};
        return json_reply(json{{"number", number}});
    });
}

bool is_export_format(std::string_view format) {
    return export_format_named(format) != nullptr;
}

web_reply export_reply(const web_site& site, int number, std::string_view format,
                       const query_parameters& query) {
    // The checks run in order: format, stored design, then query. The query is checked for every
    // format, so an unknown option fails even a "kept" export, which uses none.
    return answered([&] {
        const export_format* f = export_format_named(format);
        if (!f)
            throw not_there{"there is no export " + std::string(format)};
        kept_design_file kept = existing(site, number);
        design_options o = design_options_of(site, query);
        web_reply r{200, f->content_type, {}, "design-" + std::to_string(number) + f->file_suffix};
        std::string_view name = f->name;
        if (name == "kept") {
            // plot_format_of takes a file name, so "svg" is asked about as "x.svg". Names it does
            // not take as plots fall to the last branch.
            r.body = saved_design_text(*kept.design);
        } else if (std::optional<plot_format> plot = plot_format_of(std::string("x.") + f->name)) {
            r.body = plot_of(*kept.design, o.grid, *plot);
        } else {
            // The last case has no test of its own: a format added to the table that is neither a
            // plot nor named here would be written as zma text.
            design_result d = result_of(o, *kept.design);
            r.body = name == "json"  ? design_text_of(d)
                     : name == "csv" ? extended_csv(d)
                     : name == "frd" ? frd_text(d, frd_drive_v(o, *kept.design))
                                     : zma_text(d);
        }
        return r;
    });
}

} // namespace tuneloft
