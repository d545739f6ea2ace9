/*
 * Decides whether a Host header names this machine in an accepted way. The header is split into
 * name and port, the port must be digits if there is one, and the name must be a loopback one or
 * the bound address, in either letter case. A foreign name that resolves to this machine is still
 * refused, since the name itself is compared.
 */
#include "platform/board/monitor/host_check.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace seq {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Dotted decimal with four parts of 0 to 255, the first 127.
bool is_loopback_ipv4(std::string_view s) {
    int parts = 0;
    bool first_is_127 = false;
    while (true) {
        const std::size_t dot = s.find('.');
        const std::string_view part = s.substr(0, dot);
        // The length is checked before std::stoi, which would throw on a number too big for int.
        // An empty part, as in "127.0.0.1.", fails too.
        if (!all_digits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
        if (parts == 0) first_is_127 = part == "127";
        ++parts;
        if (dot == std::string_view::npos) break;
        s.remove_prefix(dot + 1);
    }
    return parts == 4 && first_is_127;
}

}  // namespace

bool is_allowed_host(std::string_view header, std::string_view bound_address) {
    std::string_view name;
    std::string_view rest;
    if (!header.empty() && header.front() == '[') {
        const std::size_t close = header.find(']');
        if (close == std::string_view::npos) return false;
        // The brackets stay in the name, so the address's own colons are not taken for the port's:
        // "[::1]:8080" splits into "[::1]" and ":8080".
        name = header.substr(0, close + 1);
        rest = header.substr(close + 1);
    } else {
        const std::size_t colon = header.find(':');
        name = header.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : header.substr(colon);
    }
    if (!rest.empty() && !(rest.front() == ':' && all_digits(rest.substr(1)))) return false;
    const std::string host = lower(name);
    if (host == "localhost" || host == "[::1]" || is_loopback_ipv4(host)) return true;
    if (bound_address.empty()) return false;
    const std::string bound = lower(bound_address);
    // The bound address may be stored bare, while an IPv6 one arrives in brackets.
    return host == bound || host == "[" + bound + "]";
}

}  // namespace seq
