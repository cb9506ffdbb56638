#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HmiDevice;

namespace hmi {

// The files a secured OPC UA connection is made with, as the device names them.
struct OpcSecurityFiles {
    std::vector<std::uint8_t> certificate;
    std::vector<std::uint8_t> private_key;
    std::vector<std::uint8_t> trusted_server;
};

// Reads the three files as this account. The engineer chooses them, the operator's runtime reads
// them: false with `problem` naming the first one this account cannot read, why, and what to do.
bool ReadOpcSecurityFiles(const HmiDevice& device, OpcSecurityFiles& files, std::string& problem);

// What ReadOpcSecurityFiles would say, for the check; empty when every file can be read.
std::string OpcSecurityFilesProblem(const HmiDevice& device);

}  // namespace hmi
