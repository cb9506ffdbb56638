#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "modbus/peer_process.h"

// One of the fake PLC servers in tools/peers (fins/fins_server.py, mc/mc3e_server.py): it binds
// a free port, prints "READY <port>", then "RX <hex>" for each frame it takes and "BAD <reason>"
// for each request byte that breaks the protocol.
class FakePlcServer {
public:
    FakePlcServer(const std::string& script, const std::string& mode, const std::vector<std::string>& options = {})
        : process_(Arguments(script, mode, options)) {
        const std::string line = process_.readLine(10000);
        if (line.rfind("READY ", 0) == 0) port_ = std::atoi(line.c_str() + 6);
    }

    int port() const { return port_; }

    // The frames received so far, as hex texts, with any BAD lines among them.
    std::vector<std::string> Lines(int wait_ms = 300) {
        std::vector<std::string> lines;
        for (std::string line = process_.readLine(wait_ms); !line.empty(); line = process_.readLine(wait_ms))
            lines.push_back(line);
        return lines;
    }

private:
    static std::vector<std::string> Arguments(const std::string& script, const std::string& mode,
                                              const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"/usr/bin/python3", "-u",
                                         std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/" + script, "--mode", mode};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }

    PeerProcess process_;
    int port_ = 0;
};
