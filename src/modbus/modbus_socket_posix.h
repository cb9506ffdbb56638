#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

// Small socket helpers shared by the TCP and UDP transports.

// The first IPv4 address of host for the socket type, with port; 0 or the lookup's code.
int ModbusResolveIPv4(const std::string& host, uint16_t port, int socketType, sockaddr_in* address);

// The system's text for a failed lookup's code.
std::string ModbusLookupErrorMessage(int code);

// The pending error of a socket (reading it clears it), or errno when it cannot be read.
int ModbusSocketError(int fd);
