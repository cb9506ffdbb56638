/*
 * Splits an endpoint URL into host and port by cutting views off the front of the string, and
 * fills the caller's endpoint only when the whole parse succeeds.
 */
#include "opcua/opcua_endpoint_url.h"

#include <charconv>
#include <string_view>

namespace opcua {

bool ParseEndpointUrl(const std::string& url, EndpointUrl& endpoint) {
    constexpr std::string_view scheme = "opc.tcp://";
    std::string_view rest(url);
    if (!rest.starts_with(scheme)) return false;
    rest.remove_prefix(scheme.size());
    // Drops the path; without a slash, find gives npos and the whole rest is kept.
    rest = rest.substr(0, rest.find('/'));
    EndpointUrl parsed;
    std::string_view port;
    if (rest.starts_with("[")) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return false;
        // For "[::1]:4841" close is 4, so the host is "::1" and ":4841" remains.
        parsed.host = std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (!rest.empty() && !rest.starts_with(":")) return false;
        port = rest.empty() ? rest : rest.substr(1);
        if (!rest.empty() && port.empty()) return false;
    } else {
        // An IPv6 literal without brackets fails: "::1" leaves an empty host, "fe80::1" the port
        // ":1".
        const std::size_t colon = rest.find(':');
        parsed.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
            if (port.empty()) return false;
        }
    }
    if (parsed.host.empty()) return false;
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The end check refuses trailing characters such as "48x".
        if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) return false;
        parsed.port = static_cast<std::uint16_t>(value);
    }
    endpoint = std::move(parsed);
    return true;
}

}  // namespace opcua
