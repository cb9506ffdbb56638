#include "platform/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/monotonic_clock.h"
#include "platform/spawn_posix.h"
#include "platform/whole_transfer_posix.h"

extern char** environ;

namespace hmi::platform {
namespace {

constexpr int kHelperDescriptor = 3;

// The processor time a process has used so far by its clock; negative when it cannot be read.
std::chrono::nanoseconds HelperProcessorTime(clockid_t clock) {
    timespec used{};
    if (::clock_gettime(clock, &used) != 0) return std::chrono::nanoseconds(-1);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// What an exchange may still spend: wall time until `deadline` (monotonic milliseconds), and
// processor time of the helper, read on its clock, up to `cpu_limit` from `cpu_start` on.
struct Allowance {
    std::uint64_t deadline = 0;
    clockid_t helper_clock = 0;
    std::chrono::nanoseconds cpu_start{0};
    std::chrono::nanoseconds cpu_limit{0};  // 0: wall time alone

    bool ProcessorTimeLeft() const {
        if (cpu_limit.count() == 0) return true;
        const std::chrono::nanoseconds used = HelperProcessorTime(helper_clock);
        return used.count() < 0 || used - cpu_start <= cpu_limit;
    }
};

// How often a waiting exchange looks at the helper's processor time.
constexpr int kProcessorCheckMilliseconds = 20;

// Waits until the socket is ready for `events` while the allowance lasts.
bool WaitReady(int socket, short events, const Allowance& allowance) {
    for (;;) {
        const std::uint64_t now = MonotonicMilliseconds();
        if (now >= allowance.deadline || !allowance.ProcessorTimeLeft()) return false;
        pollfd ready{socket, events, 0};
        const int wait =
            static_cast<int>(std::min<std::uint64_t>(allowance.deadline - now, kProcessorCheckMilliseconds));
        const int result = ::poll(&ready, 1, wait);
        if (result > 0) return true;
        if (result < 0 && errno != EINTR) return false;
    }
}

bool SendAll(int socket, const char* data, std::size_t size, const Allowance& allowance) {
    while (size > 0) {
        if (!WaitReady(socket, POLLOUT, allowance)) return false;
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int socket, char* data, std::size_t size, const Allowance& allowance) {
    while (size > 0) {
        if (!WaitReady(socket, POLLIN, allowance)) return false;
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
    Allowance start;
    start.deadline = MonotonicMilliseconds() + static_cast<std::uint64_t>(kStartLimit.count());
    if (::clock_getcpuclockid(child, &helper_clock_) == 0 && ReceiveAll(socket_, hello, 4, start) &&
        GetLength(hello) == 0)
        return true;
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

bool WorkerProcess::Ask(const std::string& request, std::chrono::milliseconds processor_limit,
                        std::size_t max_answer_bytes, std::string& answer) {
    if (socket_ < 0 && !Start()) return false;
    Allowance allowance;
    allowance.deadline = MonotonicMilliseconds() + static_cast<std::uint64_t>(kStallLimit.count());
    allowance.helper_clock = helper_clock_;
    allowance.cpu_start = HelperProcessorTime(helper_clock_);
    allowance.cpu_limit = processor_limit;
    // The length and the request in one piece, and so the answer: the other side wakes once for
    // each, not twice.
    std::string message(4, '\0');
    PutLength(static_cast<std::uint32_t>(request.size()), message.data());
    message += request;
    char length[4];
    bool answered = allowance.cpu_start.count() >= 0 && SendAll(socket_, message.data(), message.size(), allowance) &&
                    ReceiveAll(socket_, length, 4, allowance);
    if (answered) {
        const std::uint32_t size = GetLength(length);
        answered = size <= max_answer_bytes;
        if (answered) {
            answer.resize(size);
            answered = ReceiveAll(socket_, answer.data(), size, allowance);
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
    iovec parts[2] = {{length, 4}, {const_cast<char*>(answer.data()), answer.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const ssize_t written = ::sendmsg(kHelperDescriptor, &message, MSG_NOSIGNAL);
    if (written < 0 && errno != EINTR) return false;
    // What a full socket buffer left over goes as usual.
    std::size_t done = written < 0 ? 0 : static_cast<std::size_t>(written);
    if (done < 4 && !WriteWhole(kHelperDescriptor, length + done, 4 - done)) return false;
    done = done < 4 ? 0 : done - 4;
    return WriteWhole(kHelperDescriptor, answer.data() + done, answer.size() - done);
}

bool LimitWorkingMemory(std::uint64_t bytes) {
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_DATA, &limit) == 0;
}

}  // namespace hmi::platform
