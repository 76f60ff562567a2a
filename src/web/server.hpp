// `tuneloft-cli serve`: the page and its JSON API from one process, on the
// loopback unless told otherwise. The command line registers the command
// (cli/serve_command.cpp) and calls run_server; nothing else of the server
// is seen outside web/.
#pragma once

#include <ostream>
#include <string>

namespace tuneloft {

struct server_options {
    std::string driver_file = "speaker.dat";
    std::string designs_directory; // empty: the default one
    std::string host;              // empty: 127.0.0.1 and ::1
    int port = 8080;               // 0: a free one
    bool open_browser = false;
};

// Serves until SIGINT or SIGTERM, then ends once the requests in flight are
// answered. The address to open is the first line on `out`, flushed at once;
// notices go to `err`. refused_input or command_failure when it cannot start
// (a port in use, a data file that cannot be read, a designs directory that
// cannot be written).
void run_server(const server_options& o, std::ostream& out, std::ostream& err);

} // namespace tuneloft
