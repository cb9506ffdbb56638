#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "modbus/peer_process.h"

// A port that was free a moment ago on 127.0.0.1.
inline int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// node-snap7's S7Server from tools/peers/s7/s7server.js. The server cannot bind port 0 and tell
// it, so a free port is chosen here and another one tried when someone took it meanwhile.
struct S7ServerPeer {
    S7ServerPeer() {
        for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
            const int candidate = FreeLoopbackPort();
            process = std::make_unique<PeerProcess>(std::vector<std::string>{
                "/usr/bin/env", "node", std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/s7/s7server.js",
                std::to_string(candidate)});
            if (process->readLine(15000) == "READY " + std::to_string(candidate)) port = candidate;
        }
    }
    std::unique_ptr<PeerProcess> process;
    int port = 0;
};
