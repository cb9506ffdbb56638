/*
 * Wraps the resolver and the socket's error query so that callers get plain codes, 0 on success,
 * and a text for a failed look-up.
 */
#include "modbus/modbus_socket_posix.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "modbus/modbus_system.h"

int ModbusResolveIPv4(const std::string& host, uint16_t port, int socketType, sockaddr_in* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = socketType;
    hints.ai_protocol = socketType == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0) return code;
    std::memcpy(address, found->ai_addr, sizeof *address);
    freeaddrinfo(found);
    // No service name was given to the look-up, so the port is filled in after the copy, which
    // would overwrite it, in network byte order.
    address->sin_port = htons(port);
    return 0;
}

std::string ModbusLookupErrorMessage(int code) {
    const std::string text = code == EAI_SYSTEM ? ModbusStatusText() : gai_strerror(code);
    return "Error code: " + std::to_string(code) + ". " + text;
}

int ModbusSocketError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}
