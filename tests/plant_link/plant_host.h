#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modbus/peer_process.h"
#include "plant_link/sparkplug_peer.h"

// A plant host subscribed to every Sparkplug message on the broker, decoding each with the field's
// own library; what it received, in order.
class PlantHost {
public:
    explicit PlantHost(const std::string& url, const std::string& ca_file = "") : process_(Arguments(url, ca_file)) {
        for (int i = 0; i < 100 && !subscribed_; ++i) {
            const std::string line = process_.readLine(200);
            if (!line.empty()) subscribed_ = nlohmann::json::parse(line).contains("subscribed");
        }
    }

    bool subscribed() const { return subscribed_; }
    const std::vector<nlohmann::json>& messages() const { return messages_; }

    // Reads until `done` holds over what was received, or the time is up.
    bool ReceiveUntil(const std::function<bool(const std::vector<nlohmann::json>&)>& done,
                      std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done(messages_)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const std::string line = process_.readLine(static_cast<int>(left.count()));
            if (line.empty()) continue;
            const auto message = nlohmann::json::parse(line, nullptr, false);
            if (message.contains("topic")) messages_.push_back(message);
        }
        return true;
    }

private:
    static std::vector<std::string> Arguments(const std::string& url, const std::string& ca_file) {
        std::vector<std::string> argv = {"/usr/bin/node", SparkplugPeerScript(), "subscribe", url};
        if (!ca_file.empty()) argv.push_back(ca_file);
        return argv;
    }

    PeerProcess process_;
    bool subscribed_ = false;
    std::vector<nlohmann::json> messages_;
};

// Publishes one command payload (JSON as the field's library encodes it) to `topic`.
inline void SendCommand(const std::string& url, const std::string& topic, const std::string& payload_json) {
    PeerProcess command({"/usr/bin/node", SparkplugPeerScript(), "command", url, topic, payload_json});
    command.readToEnd(10000);
}
