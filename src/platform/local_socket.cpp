/*
 * Carries a request and a one-byte answer between two processes over a Unix-domain stream socket.
 * The serving side calls Listen, then polls Accept for connections, which it reads with ReadSome
 * and answers with WriteByte, none of them waiting. The asking side runs ExchangeWithListener,
 * which connects, sends and reads in turn, sleeping in poll against one shared deadline. Each
 * descriptor has a single owner that closes it, and -1 marks an owner that has none.
 */
#include "platform/local_socket.h"

#include "platform/error_text.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace hmi::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Clients beyond this queue get EAGAIN from connect, which ExchangeWithListener retries until its
// limit.
constexpr int kBacklog = 16;

// False when the path does not fit into a socket address.
bool MakeAddress(const std::filesystem::path& socket_file, sockaddr_un& address) {
    const std::string& text = socket_file.native();
    // The path needs room for its terminator: on Linux sun_path has 108 bytes, so 107 characters
    // fit and 108 do not.
    if (text.empty() || text.size() >= sizeof(address.sun_path)) return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Milliseconds left until deadline, rounded up, for poll(2); 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline) {
    // With 0.4 ms left this gives 1. Rounding down would give 0, making poll return at once and
    // report a time-out too early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until deadline; false on time-out.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The time left is worked out anew on each pass, so signals that interrupt poll do not
        // stretch the wait.
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
        // Errors and hang-ups count as ready too, so true means that the next call is worth
        // making, not that it will succeed.
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // the following call reports the real error
    }
}

// Closes the socket on every return path of ExchangeWithListener. It can be neither copied nor
// moved, so no second owner can close the same number.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

LocalExchangeResult Failed(const std::string& text) { return {LocalExchangeStatus::kFailed, 0, text}; }
LocalExchangeResult TimedOut() { return {LocalExchangeStatus::kTimedOut, 0, "no answer within the time limit"}; }

}  // namespace

LocalConnection::LocalConnection(int fd) : fd_(fd) {}

LocalConnection::LocalConnection(LocalConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LocalConnection& LocalConnection::operator=(LocalConnection&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LocalConnection::~LocalConnection() {
    if (fd_ >= 0) ::close(fd_);
}

LocalConnection::ReadResult LocalConnection::ReadSome(std::span<std::uint8_t> buffer) {
    for (;;) {
        // MSG_DONTWAIT keeps this from blocking whatever the descriptor's own flags are. The
        // buffer must have room, since a zero-length read can also return 0, which is taken below
        // as closed.
        const ssize_t count = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count > 0) return {ReadStatus::kData, static_cast<std::size_t>(count)};
        if (count == 0) return {ReadStatus::kClosed, 0};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {ReadStatus::kWouldBlock, 0};
        return {ReadStatus::kFailed, 0};
    }
}

bool LocalConnection::WriteByte(std::uint8_t value) {
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error. Otherwise SIGPIPE would by
        // default end the process.
        const ssize_t count = ::send(fd_, &value, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count == 1) return true;
        if (count < 0 && errno == EINTR) continue;
        return false;
    }
}

LocalListener::LocalListener(int fd, std::filesystem::path socket_file, std::string error)
    : fd_(fd), socket_file_(std::move(socket_file)), error_(std::move(error)) {}

LocalListener::LocalListener(LocalListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), socket_file_(std::move(other.socket_file_)), error_(std::move(other.error_)) {}

LocalListener& LocalListener::operator=(LocalListener&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        socket_file_ = std::move(other.socket_file_);
        error_ = std::move(other.error_);
    }
    return *this;
}

LocalListener::~LocalListener() { Close(); }

void LocalListener::Close() {
    // A moved-from or failed listener stops here, so it does not remove the socket file that
    // another listener may be using.
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(socket_file_.c_str());
    fd_ = -1;
}

LocalListener LocalListener::Listen(const std::filesystem::path& socket_file) {
    const auto failure = [&](const std::string& what) {
        return LocalListener(-1, socket_file, "socket " + socket_file.string() + " " + what);
    };
    sockaddr_un address{};
    if (!MakeAddress(socket_file, address)) return failure("has a path too long for a socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return failure("cannot be created: " + ErrorText(errno));

    struct stat info {};
    // bind fails on a name that exists, so the old entry has to go first. lstat sees a symbolic
    // link itself, even a dangling one, and unlink then removes the link and not its target.
    if (::lstat(socket_file.c_str(), &info) == 0 && ::unlink(socket_file.c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        return failure("left by an earlier process cannot be removed: " + ErrorText(error));
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        return failure("cannot be bound: " + ErrorText(error));
    }
    // bind has created the socket file, so a failure from here on has to remove it as well as
    // close the descriptor.
    if (::listen(fd, kBacklog) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(socket_file.c_str());
        return failure("cannot listen: " + ErrorText(error));
    }
    return LocalListener(fd, socket_file, {});
}

std::optional<LocalConnection> LocalListener::Accept() {
    if (fd_ < 0) return std::nullopt;
    for (;;) {
        // On Linux an accepted socket does not inherit these flags from the listener, so they are
        // asked for again.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) return LocalConnection(fd);
        // An aborted connection concerns only that client, and another may be waiting behind it.
        // Other errors look to the caller like an empty queue.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return std::nullopt;
    }
}

LocalExchangeResult ExchangeWithListener(const std::filesystem::path& socket_file,
                                         std::span<const std::uint8_t> request, std::chrono::milliseconds limit) {
    // One deadline covers all the steps: with a limit of 200 ms, a connect that takes 150 leaves
    // 50 for sending and reading together.
    const auto deadline = Clock::now() + limit;
    sockaddr_un address{};
    if (!MakeAddress(socket_file, address)) {
        return Failed("socket " + socket_file.string() + " has a path too long for a socket");
    }
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return Failed("socket cannot be created: " + ErrorText(errno));

    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
        const int error = errno;
        if (error == EINTR) continue;
        // Either no socket file exists, or one does but no socket listens behind it.
        if (error == ENOENT || error == ECONNREFUSED) {
            return {LocalExchangeStatus::kNoListener, 0, "nobody listens on " + socket_file.string()};
        }
        if (error == EAGAIN) {  // the listener's backlog is full: try again until the limit
            // With a limit of 12 ms the tries come at about 0, 5, 10 and 15 ms, and the last one
            // gives up, so the limit can be overrun by about one sleep.
            if (Clock::now() >= deadline) return TimedOut();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (error == EINPROGRESS) {
            if (!WaitFor(socket.get(), POLLOUT, deadline)) return TimedOut();
            // Being writable only says that the attempt has ended. SO_ERROR tells how, with 0 for
            // connected.
            int pending = 0;
            socklen_t size = sizeof(pending);
            ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &pending, &size);
            if (pending == 0) break;
            return Failed("cannot connect to " + socket_file.string() + ": " + ErrorText(pending));
        }
        return Failed("cannot connect to " + socket_file.string() + ": " + ErrorText(error));
    }

    std::size_t sent = 0;
    while (sent < request.size()) {
        if (!WaitFor(socket.get(), POLLOUT, deadline)) return TimedOut();
        // send may take only part: if 6 of 10 bytes go out, the next pass offers the remaining 4
        // from offset 6. An empty request skips the loop.
        const ssize_t count =
            ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        // The listener may answer and close before reading everything (a refused request):
        // its answer is still waiting to be read.
        break;
    }

    for (;;) {
        if (!WaitFor(socket.get(), POLLIN, deadline)) {
            // Past the limit the listener is shut out before a last look: an answer it handed over
            // before counts, one after fails on its side, so both ends agree whether it was given.
            ::shutdown(socket.get(), SHUT_RD);
            // On Linux a byte already queued stays readable after the shutdown, while a later
            // WriteByte at the other end returns false.
            std::uint8_t late = 0;
            if (::recv(socket.get(), &late, 1, MSG_DONTWAIT) == 1) return {LocalExchangeStatus::kAnswered, late, {}};
            return TimedOut();
        }
        std::uint8_t answer = 0;
        const ssize_t count = ::recv(socket.get(), &answer, 1, MSG_DONTWAIT);
        if (count == 1) return {LocalExchangeStatus::kAnswered, answer, {}};
        if (count == 0) return Failed("the listener closed the connection without an answer");
        // Readiness can turn out empty or a signal can interrupt, so the wait resumes against the
        // same deadline.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return Failed("no answer from the listener: " + ErrorText(errno));
    }
}

}  // namespace hmi::platform
