#pragma once

#include <string>
#include <vector>

// Where the station publishes the line's values, alarms and audit for the plant, and which
// values. Off by default.
struct HmiPlantLinkConfig {
    static constexpr int kMaxTags = 100000;
    static constexpr std::size_t kMaxTextBytes = 1024;
    static constexpr std::size_t kMaxProtectedPasswordBytes = 32768;

    bool enabled = false;
    std::string host;
    int port = 1883;
    bool tls = false;
    // Files on the station: the authority the broker's certificate must come from, and an
    // optional client certificate with its key.
    std::string ca_file;
    std::string certificate_file;
    std::string key_file;
    std::string user;
    std::string password_protected;  // sealed as the device passwords are
    std::string group_id = "Plant";
    std::string edge_node_id;
    // A value is published when it moved by more than this since the last one published, and at
    // most once an interval.
    double deadband = 0.0;
    int interval_ms = 1000;
    std::vector<int> tags;

    // The shape a file may hold: port 1-65535, interval 100-3,600,000 ms, a finite deadband of 0
    // or more, texts of at most 1 KiB (the sealed password 32 KiB), at most kMaxTags distinct tag ids each 1 or more.
    // Whether the settings reach a broker is the check's matter.
    bool IsValid() const;

    bool operator==(const HmiPlantLinkConfig&) const = default;
};
