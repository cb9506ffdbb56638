#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// A TCP relay on 127.0.0.1 in front of a peer, whose link a test breaks as a plant's network
// does. Stalled: the open connections stay up, but what the client sends is swallowed and
// nothing comes back, as behind a dead switch. Reset: every connection is reset at once; new
// ones pass again. Cut: as a pulled cable, every connection is closed and each new one is closed
// on arrival until restored. Swallowing: what the client sends that a test's rule picks is
// swallowed while everything else passes, so one request goes unanswered whatever else is in
// flight. It counts the connections it accepted and keeps what the client
// sent on each, passed on or swallowed.
class FaultRelay {
public:
    explicit FaultRelay(int target_port) : target_port_(target_port) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FaultRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;

    int port() const { return port_; }
    int accepted() const { return accepted_; }
    // What the client sent, one entry a connection in the order they were accepted.
    std::vector<std::vector<std::uint8_t>> Sent() const {
        const std::lock_guard lock(mutex_);
        return sent_;
    }
    void Stall(bool stalled) { stalled_ = stalled; }
    using RequestRule = std::function<bool(const std::uint8_t* bytes, std::size_t size)>;
    // An empty rule swallows nothing.
    void SwallowRequestsWhere(RequestRule rule) {
        const std::lock_guard lock(mutex_);
        swallowed_ = std::move(rule);
    }
    void Cut() { cut_ = true; }
    void Restore() { cut_ = false; }
    // Resets every open connection; returns once done.
    void Reset() {
        reset_done_ = false;
        reset_ = true;
        while (!reset_done_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    struct Link {
        int client;
        int upstream;
        std::size_t number;  // its place in sent_
    };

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
    static void Abort(int fd) {
        const linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(fd);
    }
    void ResetAll() {
        for (const Link& link : links_) Abort(link.client), Abort(link.upstream);
        links_.clear();
    }
    void CloseAll() {
        for (const Link& link : links_) close(link.client), close(link.upstream);
        links_.clear();
    }
    void Run() {
        while (!stop_) {
            if (reset_) {
                ResetAll();
                reset_ = false;
                reset_done_ = true;
            }
            if (cut_) CloseAll();
            // Only the links in this list are served in this pass; one accepted below waits.
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (const Link& link : links_) {
                watched.push_back({link.client, POLLIN, 0});
                watched.push_back({link.upstream, POLLIN, 0});
            }
            if (poll(watched.data(), watched.size(), 10) <= 0) continue;
            const std::size_t served = (watched.size() - 1) / 2;
            std::vector<Link> kept;
            for (std::size_t i = 0; i < served; ++i) {
                const Link link = links_[i];
                bool open = true;
                if (watched[1 + 2 * i].revents != 0)
                    open = Pass(link.client, stalled_ ? -1 : link.upstream, link.number);
                if (open && watched[2 + 2 * i].revents != 0)
                    open = Pass(link.upstream, stalled_ ? -1 : link.client, std::nullopt);
                if (open) {
                    kept.push_back(link);
                } else {
                    close(link.client);
                    close(link.upstream);
                }
            }
            if (watched[0].revents & POLLIN) {
                const int client = accept(listener_, nullptr, nullptr);
                const int upstream = cut_ || client < 0 ? -1 : Connect();
                if (upstream < 0) {
                    if (client >= 0) close(client);
                } else {
                    const std::lock_guard lock(mutex_);
                    kept.push_back({client, upstream, sent_.size()});
                    sent_.emplace_back();
                    ++accepted_;
                }
            }
            links_ = std::move(kept);
        }
        CloseAll();
    }
    // Moves what `from` has to `to`, or swallows it when `to` is -1, keeping it in the sent entry
    // `kept_in` names, if any; false once `from` closed.
    bool Pass(int from, int to, std::optional<std::size_t> kept_in) {
        std::uint8_t buffer[4096];
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0) return false;
        if (kept_in) {
            const std::lock_guard lock(mutex_);
            sent_[*kept_in].insert(sent_[*kept_in].end(), buffer, buffer + got);
            if (swallowed_ && swallowed_(buffer, static_cast<std::size_t>(got))) to = -1;
        }
        return to < 0 || write(to, buffer, static_cast<std::size_t>(got)) == got;
    }

    int target_port_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> reset_{false};
    std::atomic<bool> reset_done_{true};
    std::atomic<bool> cut_{false};
    std::atomic<bool> stop_{false};
    std::vector<Link> links_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> sent_;
    RequestRule swallowed_;
    std::thread thread_;
};
