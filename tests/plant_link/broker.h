#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "modbus/peer_process.h"
#include "support/temp_folder.h"

// A port on 127.0.0.1 that nothing listens on right now.
inline int UnusedLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

inline bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return accepted;
}

// What a broker is started with beyond its port.
struct BrokerOptions {
    std::string password_file;                        // anonymous clients are refused when set
    std::string ca_file, certificate_file, key_file;  // TLS when set
};

// Debian's mosquitto on 127.0.0.1, started and stopped by the test; a restart keeps its port.
class Broker {
public:
    explicit Broker(const std::filesystem::path& folder, BrokerOptions options = {})
        : folder_(folder), options_(std::move(options)), port_(UnusedLoopbackPort()) {}

    int port() const { return port_; }
    std::string url() const {
        return (options_.ca_file.empty() ? "mqtt://127.0.0.1:" : "mqtts://127.0.0.1:") + std::to_string(port_);
    }

    bool Start() {
        const auto config = folder_ / "mosquitto.conf";
        {
            std::ofstream out(config);
            out << "listener " << port_ << " 127.0.0.1\n";
            // Sessions and their queued messages outlive a restart, as a plant's broker keeps them.
            out << "persistence true\npersistence_location " << folder_.string() << "/\n";
            // As root it would switch to its own account, which cannot read the test's files.
            if (::geteuid() == 0) out << "user root\n";
            if (options_.password_file.empty()) {
                out << "allow_anonymous true\n";
            } else {
                out << "allow_anonymous false\npassword_file " << options_.password_file << "\n";
            }
            if (!options_.ca_file.empty()) {
                out << "cafile " << options_.ca_file << "\ncertfile " << options_.certificate_file << "\nkeyfile "
                    << options_.key_file << "\n";
            }
        }
        process_ =
            std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/sbin/mosquitto", "-c", config.string()});
        for (int i = 0; i < 500; ++i) {
            if (Accepts(port_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Stop() { process_.reset(); }

private:
    std::filesystem::path folder_;
    BrokerOptions options_;
    int port_;
    std::unique_ptr<PeerProcess> process_;
};
