#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A thread's scheduler statistics: nanoseconds on a core and nanoseconds ready to run while no
// core was free (the file also counts time slices); both -1 when unread.
struct SchedulerTimes {
    std::int64_t on_core_ns = -1;
    std::int64_t waited_ns = -1;
};

inline SchedulerTimes ReadSchedulerTimes(const std::filesystem::path& schedstat) {
    std::ifstream file(schedstat);
    SchedulerTimes times;
    if (!(file >> times.on_core_ns >> times.waited_ns)) return {};
    return times;
}

// The same summed over every thread that a process has now, `except` left out.
inline SchedulerTimes ProcessSchedulerTimes(const std::filesystem::path& tasks = "/proc/self/task",
                                            const std::string& except = {}) {
    SchedulerTimes sum{0, 0};
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        if (task.path().filename() == except) continue;
        const SchedulerTimes times = ReadSchedulerTimes(task.path() / "schedstat");
        sum.on_core_ns += std::max<std::int64_t>(times.on_core_ns, 0);
        sum.waited_ns += std::max<std::int64_t>(times.waited_ns, 0);
    }
    return sum;
}

// Wall time since it was made less the time this process's threads waited for a core meanwhile:
// how long something took, as a loaded machine does not stretch it. Only an upper bound may use
// it; a lower bound holds on the wall clock.
class UnloadedStopwatch {
public:
    UnloadedStopwatch() : start_(std::chrono::steady_clock::now()), waited_ns_(ProcessSchedulerTimes().waited_ns) {}

    std::chrono::milliseconds Elapsed() const {
        const auto wall = std::chrono::steady_clock::now() - start_;
        // Threads ended meanwhile take their waits with them: never less than nothing.
        const auto waited =
            std::chrono::nanoseconds(std::max<std::int64_t>(ProcessSchedulerTimes().waited_ns - waited_ns_, 0));
        return std::chrono::duration_cast<std::chrono::milliseconds>(wall -
                                                                     std::min<std::chrono::nanoseconds>(waited, wall));
    }

private:
    std::chrono::steady_clock::time_point start_;
    std::int64_t waited_ns_;
};

// How long a process's first thread was kept from its own waits, read from the kernel's
// scheduler statistics every few milliseconds: the time it ran or stood ready to run while no
// core was free, and the time the process's other threads stood ready (work it may wait for).
// What is left of a span of wall time is time it slept by its own choice or waited for its
// other threads' work, which a loaded machine does not lengthen.
class ProcessAwakeTime {
public:
    explicit ProcessAwakeTime(pid_t pid)
        : tasks_("/proc/" + std::to_string(pid) + "/task"),
          first_thread_(std::to_string(pid)),
          poller_([this] { Poll(); }) {}
    ProcessAwakeTime(const ProcessAwakeTime&) = delete;
    ProcessAwakeTime& operator=(const ProcessAwakeTime&) = delete;
    ~ProcessAwakeTime() { Stop(); }

    // Ends the readings; the process may be gone after it.
    void Stop() {
        stop_ = true;
        if (poller_.joinable()) poller_.join();
    }

    // Whether the kernel gave any reading (it keeps these statistics when built with them).
    bool available() const {
        const std::lock_guard lock(mutex_);
        return readings_.size() >= 2;
    }

    // Milliseconds awake between the last reading at or before `from_ms` and the first at or
    // after `to_ms` (wall clock, milliseconds since 1970): a span that covers [from_ms, to_ms],
    // so the time is never understated.
    std::int64_t AwakeMs(std::int64_t from_ms, std::int64_t to_ms) const {
        const std::lock_guard lock(mutex_);
        if (readings_.empty()) return 0;
        auto first = std::upper_bound(readings_.begin(), readings_.end(), from_ms,
                                      [](std::int64_t t, const Reading& r) { return t < r.wall_ms; });
        if (first != readings_.begin()) --first;
        auto last = std::lower_bound(readings_.begin(), readings_.end(), to_ms,
                                     [](const Reading& r, std::int64_t t) { return r.wall_ms < t; });
        if (last == readings_.end()) --last;
        return last->awake_ns > first->awake_ns ? (last->awake_ns - first->awake_ns) / 1'000'000 : 0;
    }

private:
    struct Reading {
        std::int64_t wall_ms;
        std::int64_t awake_ns;
    };

    void Poll() {
        while (!stop_) {
            const SchedulerTimes first = ReadSchedulerTimes(tasks_ / first_thread_ / "schedstat");
            const SchedulerTimes others = ProcessSchedulerTimes(tasks_, first_thread_);
            const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
            if (first.on_core_ns >= 0) {
                const std::lock_guard lock(mutex_);
                readings_.push_back({now, first.on_core_ns + first.waited_ns + others.waited_ns});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::filesystem::path tasks_;
    std::string first_thread_;
    mutable std::mutex mutex_;
    std::vector<Reading> readings_;
    std::atomic<bool> stop_{false};
    std::thread poller_;
};
