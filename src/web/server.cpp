#include "web/server.hpp"

#include "designs/driver_source.hpp"
#include "designs/failures.hpp"
#include "web/access.hpp"
#include "web/api.hpp"
#include "web/design_store.hpp"
#include "web/page_files.hpp"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tuneloft {

namespace {

// Bounds of every request: its body, how long a read or a write may stall,
// how long an idle connection is kept, and the threads of each listener (a
// browser opens up to six connections to one server).
constexpr std::size_t largest_body = 1024 * 1024;
constexpr time_t stalled_seconds = 5;
constexpr time_t idle_seconds = 2;
constexpr std::size_t requests_a_connection = 1000;
constexpr std::size_t threads_a_listener = 12;

constexpr int forbidden = 403;
constexpr int length_required = 411;
constexpr int payload_too_large = 413;
constexpr int unsupported_type = 415;

bool is_ipv6_literal(const std::string& host) {
    return host.find(':') != std::string::npos;
}

std::string url_host(const std::string& host) {
    return is_ipv6_literal(host) ? "[" + host + "]" : host;
}

bool is_loopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool is_wildcard(const std::string& host) {
    return host == "0.0.0.0" || host == "::";
}

bool is_api(const httplib::Request& req) {
    return req.path.rfind("/api/", 0) == 0;
}

bool changes_something(const httplib::Request& req) {
    return req.method != "GET" && req.method != "HEAD";
}

// Headers of every answer: nothing of the page may come from elsewhere, be
// framed by another page or sniffed as another type, and no answer is kept
// in a cache (they hold the user's designs).
void common_headers(httplib::Response& res) {
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                   "connect-src 'self'; base-uri 'none'; form-action 'none'; "
                   "frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

// The answer's bytes are moved, not copied: a design's are 60 to 160 kB.
void send(httplib::Response& res, web_reply r) {
    res.status = r.status;
    res.body = std::move(r.body);
    res.set_header("Content-Type", r.content_type);
    if (!r.download_name.empty())
        res.set_header("Content-Disposition", "attachment; filename=\"" + r.download_name + "\"");
}

// A refused request: its connection is closed, so that a body it was not
// allowed to send is never read as the next request.
void refuse(httplib::Response& res, const httplib::Request& req, int status,
            const std::string& why) {
    if (is_api(req))
        send(res, error_reply(status, why));
    else
        res.set_content("<!doctype html><meta charset=utf-8><title>Tuneloft</title><p>" + why +
                            "</p>\n",
                        "text/html; charset=utf-8");
    res.status = status;
    res.set_header("Connection", "close");
}

query_parameters query_of(const httplib::Request& req) {
    return {req.params.begin(), req.params.end()};
}

int design_number(const httplib::Request& req) {
    const std::string& digits = req.matches[1];
    return std::stoi(digits);
}

// A Content-Length above the bound (any that is not a plain number is the
// library's to refuse).
bool body_too_large(const httplib::Request& req) {
    std::string length = req.get_header_value("Content-Length");
    if (length.empty() || length.size() > 18 ||
        length.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoull(length) > largest_body;
}

// What every request passes before it is routed (and before its body is
// read): the Host it names, its token, and for a change its Origin.
httplib::Server::HandlerResponse guard(const access_rules& rules, const httplib::Request& req,
                                       httplib::Response& res) {
    using handled = httplib::Server::HandlerResponse;
    common_headers(res);
    // Answers go uncompressed: on the loopback compressing costs far more
    // than it saves (the library's brotli took 270 ms for one design's
    // 150 kB). The library compresses by the request's Accept-Encoding,
    // which is read after this handler; the request is its own object,
    // handed here as const.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    std::string host = req.get_header_value("Host");
    if (req.get_header_value_count("Host") != 1 || !host_allowed(rules, host)) {
        refuse(res, req, forbidden,
               "This server answers to 127.0.0.1:" + std::to_string(rules.port) +
                   " (or localhost, [::1] and the address it was started on) only.");
        return handled::Handled;
    }
    if (req.path == "/" && req.has_param("token")) {
        if (req.get_param_value_count("token") != 1 ||
            !same_secret(req.get_param_value("token"), rules.token)) {
            refuse(res, req, forbidden,
                   "The token is not this server's: open the address tuneloft-cli serve printed.");
            return handled::Handled;
        }
        // The page keeps the token as a cookie of its own; the address
        // drops it.
        res.set_header("Set-Cookie", token_cookie(rules));
        res.set_redirect("/", 303);
        return handled::Handled;
    }
    credential c =
        credential_of(rules, req.get_header_value("Authorization"), req.get_header_value("Cookie"));
    if (c != credential::cookie && c != credential::bearer) {
        refuse(res, req, forbidden,
               "Open the address tuneloft-cli serve printed (with its token), or send "
               "Authorization: Bearer TOKEN.");
        return handled::Handled;
    }
    if (changes_something(req) && (req.get_header_value_count("Origin") > 1 ||
                                   !origin_allowed(req.get_header_value("Origin"), host, c))) {
        refuse(res, req, forbidden, "A change must come from the page itself (its Origin).");
        return handled::Handled;
    }
    // A body comes with its length, which is bounded before it is read.
    if (req.has_header("Transfer-Encoding")) {
        refuse(res, req, length_required, "A body must come with its Content-Length.");
        return handled::Handled;
    }
    if (body_too_large(req)) {
        refuse(res, req, payload_too_large, "the request's body is larger than 1 MiB");
        return handled::Handled;
    }
    // Bodies are JSON; a form's would be read into the query's parameters.
    std::string type = req.get_header_value("Content-Type");
    if (changes_something(req) && !type.empty() && type.rfind("application/json", 0) != 0) {
        refuse(res, req, unsupported_type, "A body must be JSON (Content-Type: application/json).");
        return handled::Handled;
    }
    return handled::Unhandled;
}

void add_routes(httplib::Server& server, const web_site& site, const std::vector<page_file>& page) {
    server.Get("/api/drivers", [&site](const httplib::Request&, httplib::Response& res) {
        send(res, drivers_reply(site));
    });
    server.Post("/api/design", [&site](const httplib::Request& req, httplib::Response& res) {
        send(res, design_reply(site, query_of(req), req.body));
    });
    server.Post("/api/solve", [&site](const httplib::Request& req, httplib::Response& res) {
        send(res, solve_reply(site, req.body));
    });
    server.Get("/api/designs", [&site](const httplib::Request&, httplib::Response& res) {
        send(res, designs_list_reply(site));
    });
    server.Post("/api/designs", [&site](const httplib::Request& req, httplib::Response& res) {
        send(res, add_design_reply(site, req.body));
    });
    // Design numbers: one or two digits, the first not zero.
    const std::string one = R"(/api/designs/([1-9][0-9]?))";
    server.Get(one, [&site](const httplib::Request& req, httplib::Response& res) {
        send(res, kept_design_reply(site, design_number(req)));
    });
    server.Put(one, [&site](const httplib::Request& req, httplib::Response& res) {
        send(res, put_design_reply(site, design_number(req), req.body));
    });
    server.Delete(one, [&site](const httplib::Request& req, httplib::Response& res) {
        send(res, delete_design_reply(site, design_number(req)));
    });
    server.Get(one + R"(/([a-z]{2,4}))",
               [&site](const httplib::Request& req, httplib::Response& res) {
                   send(res, export_reply(site, design_number(req), std::string(req.matches[2]),
                                          query_of(req)));
               });
    // The page's files, from the table only.
    server.Get(".*", [&page](const httplib::Request& req, httplib::Response& res) {
        const page_file* f = is_api(req) ? nullptr : page_file_at(page, req.path);
        if (!f) {
            send(res, error_reply(404, "there is nothing at that address"));
            return;
        }
        res.set_content(f->bytes, f->content_type);
    });
}

void configure(httplib::Server& server, const access_rules& rules) {
    server.new_task_queue = [] { return new httplib::ThreadPool(threads_a_listener); };
    server.set_payload_max_length(largest_body);
    server.set_read_timeout(stalled_seconds);
    server.set_write_timeout(stalled_seconds);
    server.set_keep_alive_timeout(idle_seconds);
    server.set_keep_alive_max_count(requests_a_connection);
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler([&rules](const httplib::Request& req, httplib::Response& res) {
        return guard(rules, req, res);
    });
    // The library's own refusals (a malformed request, a body above the
    // bound, a path too long) get a line saying so.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            common_headers(res);
            std::string why = res.status == 413   ? "the request's body is larger than 1 MiB"
                              : res.status == 404 ? "there is nothing at that address"
                                                  : "the request is malformed";
            send(res, error_reply(res.status, why));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
            std::string why = "the request failed";
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                why += std::string(" (") + x.what() + ")";
            } catch (...) {
            }
            send(res, error_reply(500, why));
        });
}

struct listener {
    std::string host;
    httplib::Server server;
    std::atomic<bool> ended{false};
};

// Binds every listener to the port (the first one chooses it when the
// port is 0); command_failure when the first cannot. The loopback's IPv6
// address is taken when the machine has one.
int bind_all(std::vector<std::unique_ptr<listener>>& listeners, int port) {
    errno = 0;
    listener& first = *listeners.front();
    bool bound = port == 0 ? (port = first.server.bind_to_any_port(first.host)) > 0
                           : first.server.bind_to_port(first.host, port);
    if (!bound) {
        std::string why = errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : "";
        throw command_failure("cannot listen on " + url_host(first.host) + ":" +
                              std::to_string(port) + why +
                              "; is the port in use? --port 0 takes a free one");
    }
    for (std::size_t i = 1; i < listeners.size();) {
        if (listeners[i]->server.bind_to_port(listeners[i]->host, port))
            ++i;
        else
            listeners.erase(listeners.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return port;
}

// The desktop's browser on the address, in the background; a line on
// `err` when it cannot be started.
void open_in_browser(const std::string& url, std::ostream& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        err << "tuneloft-cli: the browser could not be started (xdg-open: " << std::strerror(error)
            << "); open the address above\n";
        return;
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

// Stops a listener once it runs (stop() does nothing before), or passes
// over one that has ended.
void stop_listener(listener& l) {
    while (!l.server.is_running() && !l.ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    l.server.stop();
}

// SIGINT and SIGTERM are taken by one thread of their own (blocked in every
// other, which inherit the mask), which stops the listeners; SIGUSR1 only
// wakes it when they ended otherwise.
class stop_on_signals {
  public:
    explicit stop_on_signals(std::vector<std::unique_ptr<listener>>& listeners) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &signals_, &before_);
        watcher_ = std::thread([this, &listeners] {
            int signal = 0;
            sigwait(&signals_, &signal);
            if (signal == SIGUSR1)
                return;
            for (const std::unique_ptr<listener>& l : listeners)
                stop_listener(*l);
        });
    }
    ~stop_on_signals() {
        pthread_kill(watcher_.native_handle(), SIGUSR1);
        watcher_.join();
        // What came meanwhile is taken here, not by the default action.
        timespec now{0, 0};
        while (sigtimedwait(&signals_, nullptr, &now) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    stop_on_signals(const stop_on_signals&) = delete;
    stop_on_signals& operator=(const stop_on_signals&) = delete;

  private:
    sigset_t signals_{};
    sigset_t before_{};
    std::thread watcher_;
};

} // namespace

void run_server(const server_options& o, std::ostream& out, std::ostream& err) {
    if (o.port < 0 || o.port > 65535)
        throw refused_about("port", "--port must be from 0 (a free one) to 65535");
    // A data file that cannot be read is refused before anything listens.
    load_all_drivers(o.driver_file);
    design_store store(o.designs_directory.empty() ? default_designs_directory()
                                                   : o.designs_directory);
    std::vector<page_file> page = load_page_files();
    web_site site{o.driver_file, store};

    // The loopback's two addresses unless --host names one.
    std::vector<std::unique_ptr<listener>> listeners;
    for (const std::string& host : o.host.empty() ? std::vector<std::string>{"127.0.0.1", "::1"}
                                                  : std::vector<std::string>{o.host}) {
        listeners.push_back(std::make_unique<listener>());
        listeners.back()->host = host;
    }
    access_rules rules;
    rules.token = new_token();
    rules.bound_host = url_host(listeners.front()->host);
    rules.bound_to_all = is_wildcard(listeners.front()->host);
    for (const std::unique_ptr<listener>& l : listeners) {
        configure(l->server, rules);
        add_routes(l->server, site, page);
    }
    rules.port = bind_all(listeners, o.port);

    std::string shown = rules.bound_to_all ? "127.0.0.1" : rules.bound_host;
    std::string url =
        "http://" + shown + ":" + std::to_string(rules.port) + "/?token=" + rules.token;
    out << url << std::endl;
    if (!is_loopback(listeners.front()->host))
        err << "tuneloft-cli: listening on " << rules.bound_host << ":" << rules.port
            << ": anyone who can reach that address and has the token can use it\n";
    if (o.open_browser)
        open_in_browser(url, err);

    bool failed = false;
    {
        stop_on_signals stopping(listeners);
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < listeners.size(); ++i)
            others.emplace_back([&l = *listeners[i]] {
                l.server.listen_after_bind();
                l.ended = true;
            });
        failed = !listeners.front()->server.listen_after_bind();
        listeners.front()->ended = true;
        for (std::size_t i = 1; i < listeners.size(); ++i)
            stop_listener(*listeners[i]);
        for (std::thread& t : others)
            t.join();
    }
    if (failed)
        throw command_failure("the server stopped listening on " + rules.bound_host);
}

} // namespace tuneloft
