/*
 * Runs the node peer once per call: input lines go into a temporary file, the script reads them as
 * standard input, and its output is split back into lines. Payloads cross this line-based channel
 * as hex, because raw bytes could include a newline. The exit status is not returned, so callers
 * check the number of lines.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_folder.h"
#include "support/test_programs.h"

// The field's own Sparkplug B library, run by node, as an independent plant host.
inline std::string SparkplugPeerScript() {
    return std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/sparkplug/sparkplug_peer.js";
}

inline std::string ToHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // The unsigned type matters: a byte such as 0xAF must give indexes 10 and 15, "af", where a
    // signed char could give a negative index.
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Takes digits in pairs, so "0a" becomes the byte 10. A single digit left at the end is ignored,
// and a pair like "zz" makes std::stoi throw.
inline std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Runs the peer in `mode` over input lines; its output lines.
inline std::vector<std::string> RunSparkplugPeer(const std::string& mode, const std::vector<std::string>& lines) {
    TempFolder folder("sparkplug-peer");
    const auto input = folder.path() / "input";
    {
        std::FILE* file = std::fopen(input.c_str(), "w");
        for (const auto& line : lines) std::fprintf(file, "%s\n", line.c_str());
        // Closing flushes the lines to disk before the shell opens the file.
        std::fclose(file);
    }
    // The paths are quoted for the shell but mode is not, so it must be one plain word.
    const std::string command =
        MarkedCommand("node '" + SparkplugPeerScript() + "' " + mode + " < '" + input.string() + "'");
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<std::string> output;
    if (pipe == nullptr) return output;
    std::string line;
    // c is an int so that EOF stays distinct from the byte 0xFF. Only a newline completes a line;
    // text after the last one is not returned.
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
        if (c == '\n') {
            output.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    ::pclose(pipe);
    return output;
}
