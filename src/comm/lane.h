#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/device_session.h"
#include "comm/io_records.h"
#include "comm/lane_clock.h"

// The worker of one physical connection, shared by the I/O engine (owner thread) and the lane
// thread. Every field except `key`, `exited`, `thread` and the status copy is touched only under
// `mutex`; the owner thread, the only writer of `devices`, may also read that without it.
namespace hmi::lane {

using CompletionCallback = std::function<void(const WriteCompletion&)>;

// One accepted write.
struct Command {
    HmiTag tag;
    HmiDevice device;
    double value = 0.0;
    std::uint64_t id = 0;
    std::uint64_t generation = 0;
    bool momentary = false;
    std::int64_t queued_at = 0;
    std::string text;
    bool has_text = false;
};

// A momentary write of 0 without text: it lets go of a held output.
inline bool IsRelease(const Command& command) { return command.momentary && !command.has_text && command.value == 0.0; }

// A release that failed: the output may still be on, so the lane writes it again, each time
// after the device's error pause, until one is confirmed; a device that answers but refuses is
// not flooded. It is the safe state, never a replayed command.
struct OwedRelease {
    Command command;
    std::int64_t retry_at = 0;
};

struct Lane {
    Lane(std::string lane_key, std::shared_ptr<LaneClock> lane_clock)
        : key(std::move(lane_key)), clock(std::move(lane_clock)) {}
    // Signals the thread and joins it; never called on the lane's own thread.
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    const std::string key;
    // Every time the lane stamps, waits for or compares.
    const std::shared_ptr<LaneClock> clock;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<bool> exited{false};
    std::uint64_t generation = 1;
    std::vector<LaneDevice> devices;
    std::deque<Command> queue;
    std::map<int, TagReading> readings;
    std::vector<WriteCompletion> completions;
    // Undrained, oldest first; the oldest go when an undrained lane holds too many.
    std::vector<DevicePass> passes;
    std::map<std::uint64_t, int> pending;
    std::map<std::uint64_t, Command> pressed;
    // By the failed release's command id; its completions keep that id.
    std::map<std::uint64_t, OwedRelease> owed;
    std::uint64_t transactions = 0;
    std::uint64_t errors = 0;
    double last_ms = 0.0;
    double max_ms = 0.0;
    double mean_ms = 0.0;
    // The thread could not be started; set with the failure and cleared by a later start.
    std::string start_failure;
    std::thread thread;
    // The owner thread's last copy of the counters, for a status read that does not wait;
    // touched only by the owner thread.
    LaneStatus last_status;
    bool status_copied = false;
};

// Sets `stop`, drops the queue and wakes the thread.
void Signal(Lane& lane);

// The thread body: serves the lane until it is signalled, then releases every held press. The
// releases a lane writes on its own (reconfigured or stopped) are reported through the callback
// and left among its completions with command id 0.
void Run(Lane& lane, DeviceSessionFactory factory, CompletionCallback on_write_completion);

}  // namespace hmi::lane
