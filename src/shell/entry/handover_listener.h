#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/local_socket.h"
#include "shell/entry/handover_inbox.h"

// The first instance's end of the hand-over socket. The frame loop polls it once per frame; it
// never blocks, and a sender that connects and then stalls is dropped after its deadline.
class HandoverListener {
public:
    static constexpr std::chrono::milliseconds kDefaultDeadline{1000};
    static constexpr std::size_t kMaxConnections = 8;

    static HandoverListener Listen(const std::filesystem::path& socket_file,
                                   std::chrono::milliseconds deadline = kDefaultDeadline);

    bool ok() const { return listener_.ok(); }
    const std::string& error() const { return listener_.error(); }

    // Accepts waiting senders, reads what has arrived, hands every complete message to the inbox
    // and sends back its one-byte answer. An oversized message is refused from its header alone.
    void Poll(HandoverInbox& inbox);

    // Connections accepted and not yet answered or dropped.
    std::size_t open_connections() const { return connections_.size(); }

private:
    struct Connection {
        hmi::platform::LocalConnection socket;
        std::chrono::steady_clock::time_point deadline;
        std::vector<std::uint8_t> received;
        std::size_t expected;  // the header's size until the header is in, then the whole frame's
    };

    HandoverListener(hmi::platform::LocalListener listener, std::chrono::milliseconds deadline);
    // True when the connection is finished (answered, refused or gone).
    bool Advance(Connection& connection, HandoverInbox& inbox);

    hmi::platform::LocalListener listener_;
    std::chrono::milliseconds deadline_;
    std::vector<Connection> connections_;
};
