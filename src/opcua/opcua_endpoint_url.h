#pragma once

#include <cstdint>
#include <string>

namespace opcua {

struct EndpointUrl {
    std::string host;  // without brackets for an IPv6 literal
    std::uint16_t port = 4840;
};

// "opc.tcp://host[:port][/path]", IPv6 literals in brackets; the port defaults to 4840.
bool ParseEndpointUrl(const std::string& url, EndpointUrl& endpoint);

}  // namespace opcua
