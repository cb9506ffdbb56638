#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

// Unix-domain stream sockets between two processes of the same user: a listener polled without
// blocking, and a client exchange bounded by a time limit.
namespace hmi::platform {

// One accepted connection; never blocks; closed on destruction.
class LocalConnection {
public:
    enum class ReadStatus { kData, kWouldBlock, kClosed, kFailed };
    struct ReadResult {
        ReadStatus status;
        std::size_t bytes;  // bytes read when status is kData
    };

    explicit LocalConnection(int fd);
    LocalConnection(LocalConnection&& other) noexcept;
    LocalConnection& operator=(LocalConnection&& other) noexcept;
    LocalConnection(const LocalConnection&) = delete;
    LocalConnection& operator=(const LocalConnection&) = delete;
    ~LocalConnection();

    ReadResult ReadSome(std::span<std::uint8_t> buffer);
    // False when the byte could not be handed to the socket at once (peer gone, buffer full).
    bool WriteByte(std::uint8_t value);

private:
    int fd_;
};

class LocalListener {
public:
    // Binds and listens on socket_file. An existing socket file is a dead listener's leftover and
    // is replaced: only the holder of the matching instance lock may call this.
    static LocalListener Listen(const std::filesystem::path& socket_file);

    LocalListener(LocalListener&& other) noexcept;
    LocalListener& operator=(LocalListener&& other) noexcept;
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;
    // Closes the socket and removes its file.
    ~LocalListener();

    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

    // The next waiting connection, or nothing when none waits; never blocks.
    std::optional<LocalConnection> Accept();

private:
    LocalListener(int fd, std::filesystem::path socket_file, std::string error);
    void Close();

    int fd_;
    std::filesystem::path socket_file_;
    std::string error_;
};

enum class LocalExchangeStatus {
    kAnswered,    // the answer byte arrived
    kNoListener,  // nobody listens on the socket file (missing file or refused connection)
    kTimedOut,    // the limit passed before the answer arrived
    kFailed,      // any other failure; error says which
};

struct LocalExchangeResult {
    LocalExchangeStatus status = LocalExchangeStatus::kFailed;
    std::uint8_t answer = 0;
    std::string error;
};

// Connects, sends the whole request and waits for a one-byte answer, all within limit.
LocalExchangeResult ExchangeWithListener(const std::filesystem::path& socket_file,
                                         std::span<const std::uint8_t> request, std::chrono::milliseconds limit);

}  // namespace hmi::platform
