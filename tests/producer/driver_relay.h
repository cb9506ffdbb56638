// A stand-in driver service in front of the card simulator's socket that stops answering at a
// chosen request, as a service that hangs there would: that request and every later one are
// held (their connections stay up, nothing comes back) until Resume, which passes the held ones
// on in their order, as a service that goes on again serves what waited for it.
#pragma once

#include "LibLightController/LCSocketLink.h"
#include "LibLightController/LibLightController.h"
#include "support/scoped_environment_variable.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class DriverRelay {
public:
    explicit DriverRelay(const std::string& target)
        : m_target(target), m_path(target + ".relay-" + std::to_string(s_nNext++)) {
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(m_path);
        unlink(m_path.c_str());
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 64) != 0)
            throw std::runtime_error("the driver relay cannot listen at " + m_path);
        m_thread = std::thread([this] { Run(); });
    }

    ~DriverRelay() {
        m_bEnd = true;
        m_thread.join();
        for (const LINK& link : m_links) {
            close(link.client);
            close(link.upstream);
        }
        close(m_listener);
        unlink(m_path.c_str());
    }

    DriverRelay(const DriverRelay&) = delete;
    DriverRelay& operator=(const DriverRelay&) = delete;

    const std::string& SocketPath() const { return m_path; }

    // From the first request the predicate accepts on, nothing is answered.
    void HangAt(std::function<bool(const LC_WIRE_REQUEST&)> predicate) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_hangAt = std::move(predicate);
    }

    // The nSkip + 1-th request of the operation (and, unless ~0, of the control code) from now.
    static std::function<bool(const LC_WIRE_REQUEST&)> Nth(uint32_t nOp, uint32_t nCode, int nSkip) {
        auto nSeen = std::make_shared<int>(0);
        return [=](const LC_WIRE_REQUEST& request) {
            return request.nOp == nOp && (nCode == ~0u || request.nCode == nCode) && (*nSeen)++ == nSkip;
        };
    }

    void HangAt(uint32_t nOp, uint32_t nCode, int nSkip) { HangAt(Nth(nOp, nCode, nSkip)); }

    bool Hung() const { return m_bHung; }

    // At the first request the predicate accepts, the service dies: every connection closes and
    // nothing listens at its path any more, so that a connect there is refused.
    void KillAt(std::function<bool(const LC_WIRE_REQUEST&)> predicate) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_killAt = std::move(predicate);
    }

    bool Killed() const { return m_bKilled; }

    // Held requests go on in their order, and later ones pass again.
    void Resume() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_hangAt = nullptr;
        m_bResume = true;
    }

private:
    struct LINK {
        int client;
        int upstream;
        std::vector<uint8_t> pending;
        std::vector<uint8_t> held;
    };

    static sockaddr_un Address(const std::string& path) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    static void SendAll(int fd, const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t nSent = send(fd, p, n, MSG_NOSIGNAL);
            if (nSent <= 0) return;
            p += nSent;
            n -= static_cast<size_t>(nSent);
        }
    }

    void Accept() {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int upstream = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(m_target);
        if (upstream < 0 || connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            if (upstream >= 0) close(upstream);
            return;
        }
        m_links.push_back({client, upstream, {}, {}});
    }

    // Whole requests of the client's bytes go on, or are held once the relay hangs. False when
    // the client has gone.
    bool FromClient(LINK& link) {
        uint8_t chunk[65536];
        const ssize_t n = recv(link.client, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        link.pending.insert(link.pending.end(), chunk, chunk + n);
        while (link.pending.size() >= sizeof(LC_WIRE_REQUEST)) {
            LC_WIRE_REQUEST request;
            memcpy(&request, link.pending.data(), sizeof request);
            const size_t nWhole = sizeof request + request.nInSize;
            if (link.pending.size() < nWhole) break;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (!m_bHung && m_hangAt && m_hangAt(request)) m_bHung = true;
                if (m_killAt && m_killAt(request)) m_bKilled = true;
            }
            if (m_bKilled) return false;
            if (m_bHung)
                link.held.insert(link.held.end(), link.pending.begin(), link.pending.begin() + nWhole);
            else
                SendAll(link.upstream, link.pending.data(), nWhole);
            link.pending.erase(link.pending.begin(), link.pending.begin() + nWhole);
        }
        return true;
    }

    void Run() {
        while (!m_bEnd) {
            if (m_bKilled) {
                for (const LINK& link : m_links) {
                    close(link.client);
                    close(link.upstream);
                }
                m_links.clear();
                close(m_listener);
                m_listener = -1;
                return;
            }
            if (m_bResume.exchange(false)) {
                m_bHung = false;
                for (LINK& link : m_links) {
                    SendAll(link.upstream, link.held.data(), link.held.size());
                    link.held.clear();
                }
            }
            std::vector<pollfd> waiters = {{m_listener, POLLIN, 0}};
            for (const LINK& link : m_links) {
                waiters.push_back({link.client, POLLIN, 0});
                waiters.push_back({link.upstream, POLLIN, 0});
            }
            if (poll(waiters.data(), waiters.size(), 10) <= 0) continue;
            // Only the links polled have events; one accepted now waits for the next poll.
            const size_t nPolled = m_links.size();
            if (waiters[0].revents != 0) Accept();
            for (size_t i = nPolled; i-- > 0;) {
                LINK& link = m_links[i];
                bool bOpen = true;
                if (waiters[1 + 2 * i].revents != 0) bOpen = FromClient(link);
                if (bOpen && waiters[2 + 2 * i].revents != 0) {
                    uint8_t chunk[65536];
                    const ssize_t n = recv(link.upstream, chunk, sizeof chunk, 0);
                    if (n > 0)
                        SendAll(link.client, chunk, static_cast<size_t>(n));
                    else
                        bOpen = false;
                }
                if (!bOpen) {
                    close(link.client);
                    close(link.upstream);
                    m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
    }

    static inline int s_nNext = 0;
    std::string m_target;
    std::string m_path;
    int m_listener = -1;
    std::mutex m_mutex;
    std::function<bool(const LC_WIRE_REQUEST&)> m_hangAt;
    std::function<bool(const LC_WIRE_REQUEST&)> m_killAt;
    std::atomic<bool> m_bHung{false};
    std::atomic<bool> m_bKilled{false};
    std::atomic<bool> m_bResume{false};
    std::atomic<bool> m_bEnd{false};
    std::vector<LINK> m_links;
    std::thread m_thread;
};

// A relay in front of the driver service at target, which the producer uses in its place while the
// relay lives.
class DriverRelayInUse : public DriverRelay {
public:
    explicit DriverRelayInUse(const std::string& target)
        : DriverRelay(target), m_inUse("NIVRA_LC_DRIVER_SOCKET", SocketPath()) {}

private:
    ScopedEnvironmentVariable m_inUse;
};
