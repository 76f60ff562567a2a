// Who may use the server: a page on localhost is reachable from every other
// page the user has open, so every request must carry the server's random
// token (a cookie the page gets once, or a bearer token for scripts), name
// the server by an address it answers to (against DNS rebinding), and a
// request that changes something must come from the page's own origin.
// Pure: the server hands each request's headers to these checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

// 32 random bytes from the kernel, as 64 hexadecimal digits.
std::string new_token();

// Equal texts, in a time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

struct access_rules {
    std::string token;
    int port = 0;
    // The address the server was bound to, as a URL writes it ("127.0.0.1",
    // "[::1]", "192.168.1.5").
    std::string bound_host;
    // Bound to every address (0.0.0.0, ::): any IP address with the port
    // names this machine, while a DNS name other than localhost may not.
    bool bound_to_all = false;
};

// "tuneloft-PORT": servers on other ports of the same machine each keep
// their own cookie.
std::string cookie_name(const access_rules& rules);
// The Set-Cookie value that hands the page its token.
std::string token_cookie(const access_rules& rules);

// Whether a Host header names this server: the bound address, localhost,
// 127.0.0.1 or [::1], each with the port.
bool host_allowed(const access_rules& rules, std::string_view host);

enum class credential { none, wrong, cookie, bearer };
// What the request presents: an Authorization: Bearer header, else the
// cookie of this server's name.
credential credential_of(const access_rules& rules, std::string_view authorization,
                         std::string_view cookie_header);

// Whether a request that changes something may: its Origin, when it has
// one, must be the page's own ("http://" and the Host it named); a request
// that proves itself with the cookie must have one, as browsers send it.
bool origin_allowed(std::string_view origin, std::string_view host, credential c);

} // namespace tuneloft
