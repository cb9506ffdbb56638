#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plant_link/sparkplug_payload.h"
#include "plant_link/tag_change.h"

struct mosquitto;
struct mosquitto_message;

namespace hmi::plant_link {

class PlantOutbox;

struct PlantLinkSettings {
    std::string host = "127.0.0.1";
    int port = 1883;
    // TLS is used when a CA file is given; the client certificate and key are optional.
    std::string ca_file;
    std::string certificate_file;
    std::string key_file;
    std::string user;
    std::string password;
    std::string group_id;
    std::string edge_node_id;
    int keepalive_seconds = 30;
    // Messages in flight this long without an acknowledgement end the session.
    int acknowledge_seconds = 30;
};

// What connecting with the settings gave, in words for the engineer.
struct ConnectionTest {
    bool connected = false;
    std::string text;
};

// Connects to the broker and leaves at once, publishing nothing.
ConnectionTest TestBrokerConnection(const PlantLinkSettings& settings);

enum class LinkState {
    kConnecting,  // the first try is under way
    kConnected,
    kWaiting,  // the broker could not be reached or the connection was lost; the next try is timed
    kRefused,  // the broker or the TLS handshake refused us; the next try is timed
};

struct PlantLinkStatus {
    LinkState state = LinkState::kConnecting;
    std::string reason;
    std::chrono::system_clock::time_point next_try{};
    std::size_t waiting = 0;    // messages kept for the broker
    std::size_t capacity = 0;   // the most the store keeps; the oldest are dropped past it
    std::uint64_t dropped = 0;  // messages dropped past the store's bound, ever
    std::uint64_t commands_refused = 0;
    std::string store_problem;  // why the store cannot keep messages now; empty when it can
};

// The station's link to the plant's broker. Metrics handed in by the tick are kept in the outbox
// by the link's own thread and sent from there in order, acknowledged one by one, so the tick never
// waits for the disk or the network. The link writes to no device: commands from the broker are
// refused and logged, but for the rebirth request.
class PlantLink {
public:
    // The oldest are dropped past this many kept messages.
    static constexpr std::size_t kDefaultCapacity = 100000;

    PlantLink(PlantLinkSettings settings, std::filesystem::path outbox_database,
              std::size_t capacity = kDefaultCapacity);
    ~PlantLink();
    PlantLink(const PlantLink&) = delete;
    PlantLink& operator=(const PlantLink&) = delete;

    // Never waits for more than the link's queue lock.
    void Publish(std::vector<SparkplugMetric> metrics);
    // The tags' metrics are made on the link's thread, so a pass of many changed tags costs the
    // tick only their values.
    void PublishTagChanges(MetricNames names, std::vector<TagChange> changes);
    PlantLinkStatus Status() const;

    // For the link's callbacks.
    struct Connection;

private:
    void Run();
    void KeepSubmitted();
    void TryConnect();
    void Birth();
    void SendBacklog();
    void RemoveAcknowledged();
    void Lose(const std::string& reason, LinkState state);
    void EndConnection(bool say_death);
    bool AcknowledgementOverdue() const;
    void OnCommand(const mosquitto_message& message);
    void SetState(LinkState state, const std::string& reason);
    void TellStoreProblem(const std::string& problem);

    const PlantLinkSettings settings_;
    std::unique_ptr<PlantOutbox> outbox_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> stopping_ = false;  // stop_, read without the lock while connecting
    struct Submission {
        std::vector<SparkplugMetric> metrics;
        MetricNames names;
        std::vector<TagChange> changes;
    };
    std::vector<Submission> submitted_;
    PlantLinkStatus status_;

    // Owned by the link's thread.
    std::map<std::string, SparkplugMetric> latest_;
    std::unique_ptr<Connection> connection_;
    std::chrono::steady_clock::time_point next_try_{};
    std::chrono::seconds backoff_{0};
    std::uint64_t birth_death_seq_ = 0;
    std::uint64_t seq_ = 0;
    bool store_failed_ = false;           // the last append was refused: retried after a pause
    bool dropping_unstored_ = false;      // passes kept in memory are being dropped in this outage
    std::uint64_t unstored_dropped_ = 0;  // passes dropped in memory, never stored, ever
    std::thread thread_;
};

}  // namespace hmi::plant_link
