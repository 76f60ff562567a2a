/*
 * Makes the server's token and judges requests by it. A token from new_token goes into
 * access_rules; token_cookie hands it to the page, and credential_of later looks for it in the
 * headers, both using cookie_name so that they agree on the cookie. The credential found is then
 * an input of origin_allowed, while host_allowed judges the Host header by itself. Nothing is kept
 * between calls.
 */
#include "web/access.hpp"

#include "designs/failures.hpp"
#include "designs/plain_text.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace tuneloft {

namespace {

constexpr std::size_t token_bytes = 32;

bool is_ip_address(std::string_view host) {
    std::string text(host);
    unsigned char address[16];
    // An IPv6 address counts only in brackets, which are cut off before parsing: "[::1]" is parsed
    // as "::1", while a bare "::1" is tried as IPv4 and fails.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        return ::inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), address) == 1;
    return ::inet_pton(AF_INET, text.c_str(), address) == 1;
}

// The value of one cookie of a Cookie header ("a=1; b=2").
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        std::size_t end = header.find(';');
        std::string_view pair = trimmed(header.substr(0, end));
        std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return pair.substr(equals + 1);
        if (end == std::string_view::npos)
            break;
        header.remove_prefix(end + 1);
    }
    return std::nullopt;
}

} // namespace

std::string new_token() {
    unsigned char bytes[token_bytes];
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // until all 32 are there.
    while (got < token_bytes) {
        ssize_t n = ::getrandom(bytes + got, token_bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw command_failure(std::string("no random token could be made (") +
                                  std::strerror(errno) + ")");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

bool same_secret(std::string_view a, std::string_view b) {
    // Every byte of the longer text is looked at whatever the others hold.
    std::size_t n = std::max(a.size(), b.size());
    // A shorter text is padded with zeros below, so without this start value "a" would equal "a"
    // followed by a null byte.
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    // Two empty texts are not equal, so rules with an empty token accept no credential.
    return difference == 0 && n > 0;
}

std::string cookie_name(const access_rules& rules) {
    return "tuneloft-" + std::to_string(rules.port);
}

std::string token_cookie(const access_rules& rules) {
    return cookie_name(rules) + "=" + rules.token + "; Path=/; HttpOnly; SameSite=Strict";
}

bool host_allowed(const access_rules& rules, std::string_view host) {
    std::string suffix = std::to_string(rules.port);
    suffix.insert(suffix.begin(), ':');
    // The port must be written out and something must stand before it: with port 8080,
    // "localhost:8080" leaves "localhost", while ":8080" and "localhost" are refused.
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix)
        return false;
    std::string_view name = host.substr(0, host.size() - suffix.size());
    std::string lower = lower_case(name);
    if (lower == "localhost" || lower == "127.0.0.1" || lower == "[::1]" ||
        lower == lower_case(rules.bound_host))
        return true;
    return rules.bound_to_all && is_ip_address(name);
}

credential credential_of(const access_rules& rules, std::string_view authorization,
                         std::string_view cookie_header) {
    constexpr std::string_view bearer = "Bearer ";
    // An Authorization header decides alone: when it is wrong, a right cookie beside it does not
    // help.
    if (!authorization.empty()) {
        if (authorization.substr(0, bearer.size()) != bearer)
            return credential::wrong;
        return same_secret(trimmed(authorization.substr(bearer.size())), rules.token)
                   ? credential::bearer
                   : credential::wrong;
    }
    std::optional<std::string_view> cookie = cookie_value(cookie_header, cookie_name(rules));
    if (!cookie)
        return credential::none;
    return same_secret(*cookie, rules.token) ? credential::cookie : credential::wrong;
}

// Judges the origin only. A matching origin passes with any credential, even none or wrong, so the
// credential needs its own check.
bool origin_allowed(std::string_view origin, std::string_view host, credential c) {
    if (origin.empty())
        return c == credential::bearer;
    return origin == "http://" + std::string(host);
}

} // namespace tuneloft
