/*
 * Forwards bytes both ways between clients and one local target port, on a single background
 * thread. The constructor opens the listener and starts that thread, which loops over poll, accept
 * and copy until the destructor stops it. The calling thread only sets atomic flags, so the socket
 * pairs need no lock. A cut or restore therefore takes effect when the loop next reads the flag,
 * not when the call returns.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

// A TCP relay on 127.0.0.1 in front of a peer, whose link a test cuts and restores as a pulled
// cable would: while cut, every connection is closed and each new one is closed on arrival.
class LinkRelay {
public:
    explicit LinkRelay(int target_port) : target_port_(target_port) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port was left at 0, so the system picks a free one and getsockname reads it back. If
        // a step fails, port() stays 0 and no thread runs.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~LinkRelay() {
        stop_ = true;
        // Joined before the listener is closed, because the loop still polls and accepts on it.
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    LinkRelay(const LinkRelay&) = delete;
    LinkRelay& operator=(const LinkRelay&) = delete;

    int port() const { return port_; }
    // Returns before the connections are closed, and a pass already under way may still forward
    // data. A cut restored within one pass can go unnoticed by the loop.
    void Cut() { cut_ = true; }
    void Restore() { cut_ = false; }

private:
    int Connect() const {
        const int upstream = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(target_port_));
        if (connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return upstream;
        close(upstream);
        return -1;
    }
    void CloseAll() {
        for (const auto& [a, b] : pairs_) close(a), close(b);
        pairs_.clear();
    }
    void Run() {
        while (!stop_) {
            if (cut_) CloseAll();
            // The listener is entry 0 and pair i has entries 1 + 2i and 2 + 2i, so pair 1 is at 3
            // and 4.
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (const auto& [a, b] : pairs_) {
                watched.push_back({a, POLLIN, 0});
                watched.push_back({b, POLLIN, 0});
            }
            // The 20 ms limit lets an idle loop notice a stop or a cut.
            if (poll(watched.data(), watched.size(), 20) <= 0) continue;
            // Only the pairs in this poll list have their events in it: one accepted below waits
            // for the next pass.
            const std::size_t polled = pairs_.size();
            if (watched[0].revents & POLLIN) {
                const int client = accept(listener_, nullptr, nullptr);
                // The flag is read again since a cut may have come during the poll.
                const int upstream = cut_ || client < 0 ? -1 : Connect();
                if (upstream < 0) {
                    if (client >= 0) close(client);
                } else {
                    pairs_.emplace_back(client, upstream);
                }
            }
            std::vector<std::pair<int, int>> kept;
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                const auto [a, b] = pairs_[i];
                if (i >= polled) {
                    kept.emplace_back(a, b);
                    continue;
                }
                bool open = true;
                for (const auto& [from, to, event] :
                     {std::tuple{a, b, watched[1 + 2 * i].revents}, std::tuple{b, a, watched[2 + 2 * i].revents}}) {
                    if (!open || event == 0) continue;
                    char buffer[4096];
                    const ssize_t got = read(from, buffer, sizeof buffer);
                    // End of stream, a read error or a short write ends the pair, and both its
                    // sockets are closed below.
                    open = got > 0 && write(to, buffer, static_cast<std::size_t>(got)) == got;
                }
                if (open) {
                    kept.emplace_back(a, b);
                } else {
                    close(a);
                    close(b);
                }
            }
            pairs_ = std::move(kept);
        }
        CloseAll();
    }

    int target_port_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> cut_{false};
    std::atomic<bool> stop_{false};
    std::vector<std::pair<int, int>> pairs_;
    std::thread thread_;
};
