#include "platform/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/monotonic_clock.h"
#include "platform/spawn_posix.h"
#include "platform/whole_transfer_posix.h"

extern char** environ;

namespace hmi::platform {
namespace {

constexpr int kHelperDescriptor = 3;

// Waits until the socket is ready for `events` or the deadline (monotonic milliseconds) passes.
bool WaitReady(int socket, short events, std::uint64_t deadline) {
    for (;;) {
        const std::uint64_t now = MonotonicMilliseconds();
        if (now >= deadline) return false;
        pollfd ready{socket, events, 0};
        const int result = ::poll(&ready, 1, static_cast<int>(deadline - now));
        if (result > 0) return true;
        if (result < 0 && errno != EINTR) return false;
    }
}

bool SendAll(int socket, const char* data, std::size_t size, std::uint64_t deadline) {
    while (size > 0) {
        if (!WaitReady(socket, POLLOUT, deadline)) return false;
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int socket, char* data, std::size_t size, std::uint64_t deadline) {
    while (size > 0) {
        if (!WaitReady(socket, POLLIN, deadline)) return false;
        const ssize_t got = ::recv(socket, data, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void PutLength(std::uint32_t length, char* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

std::uint32_t GetLength(const char* in) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= std::uint32_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return length;
}

}  // namespace

WorkerProcess::WorkerProcess(std::filesystem::path program, std::vector<std::string> arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {}

WorkerProcess::~WorkerProcess() { Reap(); }

bool WorkerProcess::Start() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    SpawnActions spawn;
    bool ready = spawn.StartIn("/", ends[1]);
    for (int stream = 0; ready && stream < 3; ++stream) {
        ready = ::posix_spawn_file_actions_addopen(&spawn.actions, stream, "/dev/null",
                                                   stream == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    }
    SpawnArgumentVector argv(program_, arguments_);
    pid_t child = -1;
    ready = ready && ::posix_spawn(&child, program_.c_str(), &spawn.actions, nullptr, argv.data(), environ) == 0;
    ::close(ends[1]);
    if (!ready) {
        ::close(ends[0]);
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(pid_mutex_);
        pid_ = child;
        socket_ = ends[0];
    }
    char hello[4];
    const std::uint64_t deadline = MonotonicMilliseconds() + static_cast<std::uint64_t>(kStartLimit.count());
    if (ReceiveAll(socket_, hello, 4, deadline) && GetLength(hello) == 0) return true;
    Reap();
    return false;
}

void WorkerProcess::Reap() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    const std::lock_guard<std::mutex> lock(pid_mutex_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void WorkerProcess::Kill() {
    const std::lock_guard<std::mutex> lock(pid_mutex_);
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

bool WorkerProcess::Ask(const std::string& request, std::chrono::milliseconds limit, std::size_t max_answer_bytes,
                        std::string& answer) {
    if (socket_ < 0 && !Start()) return false;
    const std::uint64_t deadline = MonotonicMilliseconds() + static_cast<std::uint64_t>(limit.count());
    char length[4];
    PutLength(static_cast<std::uint32_t>(request.size()), length);
    bool answered = SendAll(socket_, length, 4, deadline) &&
                    SendAll(socket_, request.data(), request.size(), deadline) &&
                    ReceiveAll(socket_, length, 4, deadline);
    if (answered) {
        const std::uint32_t size = GetLength(length);
        answered = size <= max_answer_bytes;
        if (answered) {
            answer.resize(size);
            answered = ReceiveAll(socket_, answer.data(), size, deadline);
        }
    }
    if (!answered) Reap();
    return answered;
}

bool SayWorkerReady() { return WriteWorkerAnswer({}); }

bool ReadWorkerRequest(std::string& request, std::size_t max_request_bytes) {
    char length[4];
    if (!ReadWhole(kHelperDescriptor, length, 4)) return false;
    const std::uint32_t size = GetLength(length);
    if (size > max_request_bytes) return false;
    request.resize(size);
    return ReadWhole(kHelperDescriptor, request.data(), size);
}

bool WriteWorkerAnswer(const std::string& answer) {
    char length[4];
    PutLength(static_cast<std::uint32_t>(answer.size()), length);
    return WriteWhole(kHelperDescriptor, length, 4) && WriteWhole(kHelperDescriptor, answer.data(), answer.size());
}

bool LimitWorkingMemory(std::uint64_t bytes) {
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_DATA, &limit) == 0;
}

}  // namespace hmi::platform
