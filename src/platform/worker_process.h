#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace hmi::platform {

// A helper program that answers requests one at a time: it reads them from its descriptor 3 and
// writes the answers to its descriptor 4, each message a 4-byte little-endian length and that
// many bytes. The helper is started on the first request and after every failure only, and says
// it is ready with an empty message; one helper answers every request until then. Each request is bounded by the
// processor time the helper spends on it, read from the helper's own clock while the answer is awaited: time it waits
// for a processor on a loaded machine, or for the asker to take a large answer, is not counted, so a late answer is
// still taken. A helper that spends more, that makes no progress for kStallLimit, or that ends or writes garbage is
// killed (SIGKILL): work that cannot be interrupted from inside costs no more than its limit. One caller thread at a
// time; Kill from any thread.
//
// A large answer need not pass through descriptor 4: the asker may share a region of memory of a
// fixed size with every helper it starts (their descriptor 5), made once and sealed against
// resizing, so that a helper can neither take the asker down by shrinking it nor grow it.
class WorkerProcess {
public:
    // shared_bytes: the size of the shared region; 0 for none.
    WorkerProcess(std::filesystem::path program, std::vector<std::string> arguments, std::size_t shared_bytes = 0);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // A helper not ready within this long after its start is killed and the request fails.
    static constexpr std::chrono::milliseconds kStartLimit{10000};
    // A request not answered within this long is given up whatever the helper spent: a helper
    // stopped or blocked spends no processor time at all.
    static constexpr std::chrono::milliseconds kStallLimit{60000};

    // Sends the request and waits for the answer while the helper has spent at most
    // `processor_limit` of processor time on it; false when the helper could not be started,
    // spent more, stalled, died or sent an answer larger than `max_answer_bytes` (the helper is
    // gone then).
    bool Ask(const std::string& request, std::chrono::milliseconds processor_limit, std::size_t max_answer_bytes,
             std::string& answer);

    // Ends the helper now; a request waiting in Ask fails at once.
    void Kill();

    // Why the helper could not be started for the last request (not there, not executable, ended
    // or silent before it said it was ready), in plain words; empty once one has started.
    const std::string& start_failure() const { return start_failure_; }

    // What the helper put in the shared region, for the answer of the last Ask. A helper may still
    // write into it: read each byte once, and validate copies, not the region.
    std::span<const std::uint8_t> Shared() const { return {shared_, shared_ ? shared_bytes_ : 0}; }

private:
    bool Start();
    bool MakeShared();
    // Kills the helper and waits for its end; `status`, when given, receives its wait status.
    void Reap(int* status = nullptr);

    std::filesystem::path program_;
    std::vector<std::string> arguments_;
    std::mutex pid_mutex_;  // Kill may come from another thread
    int pid_ = -1;
    int requests_ = -1;       // written, without blocking
    int requests_kept_ = -1;  // the requests' read end, held
    int answers_ = -1;
    clockid_t helper_clock_ = 0;  // the helper's processor-time clock
    std::size_t shared_bytes_ = 0;
    int shared_descriptor_ = -1;
    const std::uint8_t* shared_ = nullptr;  // mapped for reading only
    std::string start_failure_;
};

// The helper side: says it is ready (once, at its start), then reads one request at a time;
// false at the end of the stream or on a malformed length.
bool SayWorkerReady();
bool ReadWorkerRequest(std::string& request, std::size_t max_request_bytes);
// Writes one answer; false when the asker is gone.
bool WriteWorkerAnswer(const std::string& answer);
// The region the asker shares, mapped writable; empty when it shares none. Mapped on the first
// call; what is written there is the asker's to read once the answer is written.
std::span<std::uint8_t> WorkerSharedRegion();

// Caps this process's private writable memory (heap, anonymous mappings, thread stacks): beyond
// it allocations fail, and a helper that cannot go on dies instead of taking the machine's memory.
bool LimitWorkingMemory(std::uint64_t bytes);

}  // namespace hmi::platform
