// A load of design requests on tuneloft-cli serve from one client: one
// keep-alive connection, a request sent every 1/RATE seconds on a fixed
// schedule, each latency counted from the time it was due (so that a stall
// counts for every request it held back, not only the one it hit).
//
//   tuneloft_web_load ADDRESS DESIGN_FILE RATE SECONDS [QUERY]
//
// ADDRESS is the one serve printed (with its token); the body of every
// request is the kept design in DESIGN_FILE, QUERY the options of
// POST /api/design. Prints the rate held and the latencies' median, 99th
// percentile and largest.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s ADDRESS DESIGN_FILE RATE SECONDS [QUERY]\n", argv[0]);
        return 2;
    }
    std::string address = argv[1];
    std::size_t port_at = address.find(':', 7);
    std::size_t token_at = address.find("?token=");
    if (port_at == std::string::npos || token_at == std::string::npos) {
        std::fprintf(stderr, "%s: not an address of tuneloft-cli serve\n", argv[1]);
        return 2;
    }
    int port = std::stoi(address.substr(port_at + 1));
    std::string token = address.substr(token_at + 7);
    std::ifstream file(argv[2], std::ios::binary);
    std::stringstream body;
    body << file.rdbuf();
    double rate = std::stod(argv[3]);
    double seconds = std::stod(argv[4]);
    std::string path = std::string("/api/design") + (argc > 5 ? std::string("?") + argv[5] : "");

    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    httplib::Headers headers{{"Authorization", "Bearer " + token}};

    using clock = std::chrono::steady_clock;
    auto period =
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1 / rate));
    std::size_t count = static_cast<std::size_t>(rate * seconds);
    std::vector<double> latencies_ms;
    latencies_ms.reserve(count);
    std::size_t failed = 0, bytes = 0;
    clock::time_point start = clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        clock::time_point due = start + period * static_cast<long>(i);
        std::this_thread::sleep_until(due);
        httplib::Result r = client.Post(path.c_str(), headers, body.str(), "application/json");
        latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(clock::now() - due).count());
        if (!r || r->status != 200)
            ++failed;
        else
            bytes = r->body.size();
    }
    double elapsed = std::chrono::duration<double>(clock::now() - start).count();
    std::sort(latencies_ms.begin(), latencies_ms.end());
    auto at = [&](double q) {
        return latencies_ms[std::min(
            latencies_ms.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(latencies_ms.size())))];
    };
    std::printf("%zu requests in %.2f s (%.0f a second), %zu failed, %zu bytes each; latency "
                "median %.2f ms, 99th percentile %.2f ms, largest %.2f ms\n",
                count, elapsed, static_cast<double>(count) / elapsed, failed, bytes, at(0.5),
                at(0.99), latencies_ms.back());
    return failed == 0 ? 0 : 1;
}
