#include "platform/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/error_text.h"
#include "platform/monotonic_clock.h"
#include "platform/spawn_posix.h"
#include "platform/whole_transfer_posix.h"

extern char** environ;

namespace hmi::platform {
namespace {

// The helper's descriptors.
constexpr int kRequestDescriptor = 3;
constexpr int kAnswerDescriptor = 4;
constexpr int kSharedDescriptor = 5;

// The descriptor moved above the numbers a helper is handed its own as, or -1.
int AboveHanded(int descriptor) {
    if (descriptor > kSharedDescriptor || descriptor < 0) return descriptor;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kSharedDescriptor + 1);
    ::close(descriptor);
    return moved;
}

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

    bool Left() const {
        if (MonotonicMilliseconds() >= deadline) return false;
        if (cpu_limit.count() == 0) return true;
        const std::chrono::nanoseconds used = HelperProcessorTime(helper_clock);
        return used.count() < 0 || used - cpu_start <= cpu_limit;
    }
};

// How long a wait for the helper lasts before the exchange looks at its allowance again.
constexpr int kProcessorCheckMilliseconds = 20;

// Waits until `ready` has one of `events` while the allowance lasts; false too when the
// helper's answers end (it died) while the request is written. The allowance, which costs a
// system call, is read only after a wait came back empty, or when a transfer goes on after only
// part: never on the common path where one call moves the whole message.
bool Wait(int ready, short events, int answers, const Allowance& allowance) {
    for (;;) {
        pollfd watched[2] = {{ready, events, 0}, {answers, 0, 0}};
        const int result = ::poll(watched, ready == answers ? 1 : 2, kProcessorCheckMilliseconds);
        if (result > 0) return watched[0].revents & events && (ready == answers || watched[1].revents == 0);
        if (result < 0 && errno != EINTR) return false;
        if (!allowance.Left()) return false;
    }
}

bool WriteAll(int requests, int answers, const iovec* parts, int count, const Allowance& allowance) {
    iovec left[2];
    std::copy(parts, parts + count, left);
    int first = 0;
    for (;;) {
        const ssize_t written = ::writev(requests, left + first, count - first);
        if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
        std::size_t done = written < 0 ? 0 : static_cast<std::size_t>(written);
        while (first < count && done >= left[first].iov_len) done -= left[first++].iov_len;
        if (first == count) return true;
        left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
        left[first].iov_len -= done;
        if (!allowance.Left() || !Wait(requests, POLLOUT, answers, allowance)) return false;
    }
}

// Reads up to `size` bytes, at least `wanted` of them; -1 when they do not come.
ssize_t ReadAtLeast(int answers, char* data, std::size_t wanted, std::size_t size, const Allowance& allowance) {
    std::size_t got = 0;
    for (;;) {
        if (!Wait(answers, POLLIN, answers, allowance)) return -1;
        const ssize_t now = ::read(answers, data + got, size - got);
        if (now == 0 || (now < 0 && errno != EAGAIN && errno != EINTR)) return -1;
        if (now > 0) got += static_cast<std::size_t>(now);
        if (got >= wanted) return static_cast<ssize_t>(got);
        // A helper that trickles its answer never leaves a wait empty.
        if (!allowance.Left()) return -1;
    }
}

bool ReadAll(int answers, char* data, std::size_t size, const Allowance& allowance) {
    return size == 0 || ReadAtLeast(answers, data, size, size, allowance) >= 0;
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

WorkerProcess::WorkerProcess(std::filesystem::path program, std::vector<std::string> arguments,
                             std::size_t shared_bytes)
    : program_(std::move(program)), arguments_(std::move(arguments)), shared_bytes_(shared_bytes) {}

WorkerProcess::~WorkerProcess() {
    Reap();
    if (shared_) ::munmap(const_cast<std::uint8_t*>(shared_), shared_bytes_);
    if (shared_descriptor_ >= 0) ::close(shared_descriptor_);
}

bool WorkerProcess::MakeShared() {
    if (shared_bytes_ == 0 || shared_) return true;
    const int made = ::memfd_create("worker-shared", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (made < 0) return false;
    shared_descriptor_ = AboveHanded(made);
    // Sealed before any helper sees it: reading a page that a helper had cut off would kill
    // this process (SIGBUS).
    void* mapped = MAP_FAILED;
    if (shared_descriptor_ >= 0 && ::ftruncate(shared_descriptor_, static_cast<off_t>(shared_bytes_)) == 0 &&
        ::fcntl(shared_descriptor_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        mapped = ::mmap(nullptr, shared_bytes_, PROT_READ, MAP_SHARED, shared_descriptor_, 0);
    if (mapped != MAP_FAILED) {
        shared_ = static_cast<const std::uint8_t*>(mapped);
        return true;
    }
    if (shared_descriptor_ >= 0) ::close(shared_descriptor_);
    shared_descriptor_ = -1;
    return false;
}

bool WorkerProcess::Start() {
    start_failure_.clear();
    if (!MakeShared()) {
        start_failure_ = "its shared memory could not be made: " + ErrorText(errno);
        return false;
    }
    // Pipes, not a socket pair: a message each way costs both sides markedly less. This side
    // keeps the requests' read end open as well, so that a write after the helper's end fails
    // at the answers' end instead of raising SIGPIPE here.
    int requests[2];
    int answers[2];
    if (::pipe2(requests, O_CLOEXEC) != 0) {
        start_failure_ = "its pipes could not be made: " + ErrorText(errno);
        return false;
    }
    if (::pipe2(answers, O_CLOEXEC) != 0) {
        start_failure_ = "its pipes could not be made: " + ErrorText(errno);
        ::close(requests[0]);
        ::close(requests[1]);
        return false;
    }
    const int handed[3] = {AboveHanded(requests[0]), AboveHanded(answers[1]), shared_descriptor_};
    requests_kept_ = handed[0];
    requests_ = requests[1];
    answers_ = answers[0];
    SpawnActions spawn;
    bool ready = handed[0] >= 0 && handed[1] >= 0 && ::fcntl(requests_, F_SETFL, O_NONBLOCK) == 0 &&
                 ::fcntl(answers_, F_SETFL, O_NONBLOCK) == 0 &&
                 spawn.StartIn("/", std::span<const int>(handed, shared_descriptor_ < 0 ? 2 : 3));
    for (int stream = 0; ready && stream < 3; ++stream) {
        ready = ::posix_spawn_file_actions_addopen(&spawn.actions, stream, "/dev/null",
                                                   stream == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    }
    if (!ready) start_failure_ = "its start could not be prepared";
    SpawnArgumentVector argv(program_, arguments_);
    pid_t child = -1;
    if (ready) {
        const int refused = ::posix_spawn(&child, program_.c_str(), &spawn.actions, nullptr, argv.data(), environ);
        if (refused != 0) start_failure_ = program_.string() + " could not be started: " + ErrorText(refused);
        ready = refused == 0;
    }
    if (handed[1] >= 0) ::close(handed[1]);
    if (ready) {
        const std::lock_guard<std::mutex> lock(pid_mutex_);
        pid_ = child;
    }
    char hello[4];
    Allowance start;
    start.deadline = MonotonicMilliseconds() + static_cast<std::uint64_t>(kStartLimit.count());
    if (ready && ::clock_getcpuclockid(child, &helper_clock_) == 0 && ReadAll(answers_, hello, 4, start) &&
        GetLength(hello) == 0)
        return true;
    int status = 0;
    const bool started = ready;
    Reap(&status);
    if (!started) return false;
    if (WIFEXITED(status))
        start_failure_ =
            program_.string() + " ended before it was ready, with exit status " + std::to_string(WEXITSTATUS(status));
    else
        start_failure_ = program_.string() + " did not say it was ready within " + std::to_string(kStartLimit.count()) +
                         " ms, or ended by a signal";
    return false;
}

void WorkerProcess::Reap(int* status) {
    for (int* end : {&requests_, &requests_kept_, &answers_}) {
        if (*end >= 0) ::close(*end);
        *end = -1;
    }
    const std::lock_guard<std::mutex> lock(pid_mutex_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void WorkerProcess::Kill() {
    const std::lock_guard<std::mutex> lock(pid_mutex_);
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

bool WorkerProcess::Ask(const std::string& request, std::chrono::milliseconds processor_limit,
                        std::size_t max_answer_bytes, std::string& answer) {
    if (answers_ < 0 && !Start()) return false;
    Allowance allowance;
    allowance.deadline = MonotonicMilliseconds() + static_cast<std::uint64_t>(kStallLimit.count());
    allowance.helper_clock = helper_clock_;
    allowance.cpu_start = HelperProcessorTime(helper_clock_);
    allowance.cpu_limit = processor_limit;
    // The length and the request in one call, and so the answer: the other side wakes once for
    // each, not twice.
    char length[4];
    PutLength(static_cast<std::uint32_t>(request.size()), length);
    const iovec parts[2] = {{length, 4}, {const_cast<char*>(request.data()), request.size()}};
    char head[4096];
    const ssize_t got = allowance.cpu_start.count() >= 0 && WriteAll(requests_, answers_, parts, 2, allowance)
                            ? ReadAtLeast(answers_, head, 4, sizeof head, allowance)
                            : -1;
    bool answered = got >= 4;
    if (answered) {
        const std::uint32_t size = GetLength(head);
        const auto early = static_cast<std::size_t>(got) - 4;
        // One answer to one request: anything beyond it is garbage.
        answered = size <= max_answer_bytes && early <= size;
        if (answered) {
            answer.assign(head + 4, early);
            answer.resize(size);
            answered = ReadAll(answers_, answer.data() + early, size - early, allowance);
        }
    }
    if (!answered) Reap();
    return answered;
}

bool SayWorkerReady() {
    // A gone asker ends the helper's writes with an error, not the helper.
    ::signal(SIGPIPE, SIG_IGN);
    return WriteWorkerAnswer({});
}

bool ReadWorkerRequest(std::string& request, std::size_t max_request_bytes) {
    // Most requests arrive whole in the first read.
    char inbox[16384];
    std::size_t got = 0;
    while (got < 4) {
        const ssize_t now = ::read(kRequestDescriptor, inbox + got, sizeof inbox - got);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) return false;
        got += static_cast<std::size_t>(now);
    }
    const std::uint32_t size = GetLength(inbox);
    const std::size_t early = got - 4;
    if (size > max_request_bytes || early > size) return false;
    request.assign(inbox + 4, early);
    request.resize(size);
    return early == size || ReadWhole(kRequestDescriptor, request.data() + early, size - early);
}

bool WriteWorkerAnswer(const std::string& answer) {
    char length[4];
    PutLength(static_cast<std::uint32_t>(answer.size()), length);
    iovec parts[2] = {{length, 4}, {const_cast<char*>(answer.data()), answer.size()}};
    const ssize_t written = ::writev(kAnswerDescriptor, parts, 2);
    if (written < 0 && errno != EINTR) return false;
    // What a full pipe left over goes as usual.
    std::size_t done = written < 0 ? 0 : static_cast<std::size_t>(written);
    if (done < 4 && !WriteWhole(kAnswerDescriptor, length + done, 4 - done)) return false;
    done = done < 4 ? 0 : done - 4;
    return WriteWhole(kAnswerDescriptor, answer.data() + done, answer.size() - done);
}

std::span<std::uint8_t> WorkerSharedRegion() {
    static const std::span<std::uint8_t> region = [] {
        struct stat status {};
        if (::fstat(kSharedDescriptor, &status) != 0 || status.st_size <= 0) return std::span<std::uint8_t>();
        const auto size = static_cast<std::size_t>(status.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, kSharedDescriptor, 0);
        if (mapped == MAP_FAILED) return std::span<std::uint8_t>();
        return std::span<std::uint8_t>(static_cast<std::uint8_t*>(mapped), size);
    }();
    return region;
}

}  // namespace hmi::platform
