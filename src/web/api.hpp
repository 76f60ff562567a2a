// The JSON API's answers, apart from HTTP: each takes what a request gives
// (its query's parameters, its body) and returns the status and the bytes
// to send. The answers are the command line's own outputs for the same
// input, byte for byte: `drivers --json`, `design --load FILE --json` with
// the options as query parameters, `solve --json`, and the files `design`
// and `plot` write.
#pragma once

#include "web/design_store.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tuneloft {

struct web_reply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::string download_name; // sent as an attachment of that name when set
};

using query_parameters = std::vector<std::pair<std::string, std::string>>;

// What the API works on: the data file the drivers come from and the
// designs directory.
struct web_site {
    std::string driver_file;
    design_store& store;
};

// A refusal as the API sends it: {"error": LINE, "input": NAME, "details":
// [...]}, the input and details only where there are some.
web_reply error_reply(int status, const std::string& line, const std::string& input = {},
                      const std::vector<std::string>& details = {});

web_reply drivers_reply(const web_site& site);
// The body is a kept design or empty (then the query names a driver).
web_reply design_reply(const web_site& site, const query_parameters& query, std::string_view body);
// The body is a JSON object of the solve command's options.
web_reply solve_reply(const web_site& site, std::string_view body);

web_reply designs_list_reply(const web_site& site);
web_reply kept_design_reply(const web_site& site, int number);
web_reply put_design_reply(const web_site& site, int number, std::string_view body);
web_reply add_design_reply(const web_site& site, std::string_view body);
web_reply delete_design_reply(const web_site& site, int number);

// The export formats of a kept design: "kept" (the --save file), "json"
// (what design --json prints), "csv", "frd", "zma", and the plot's "svg",
// "png" and "pdf".
bool is_export_format(std::string_view format);
web_reply export_reply(const web_site& site, int number, std::string_view format,
                       const query_parameters& query);

} // namespace tuneloft
