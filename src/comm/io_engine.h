#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/device_session.h"
#include "comm/io_records.h"
#include "comm/lane_clock.h"
#include "comm/lane_key.h"

namespace hmi {

using WriteCompletionCallback = std::function<void(const WriteCompletion&)>;

// The revisions of the device and tag lists a configuration is built from: equal revisions
// stand for equal records.
struct RecordRevisions {
    std::uint64_t devices = 0;
    std::uint64_t tags = 0;

    bool operator==(const RecordRevisions&) const = default;
};

// Owns every live connection to the field devices: one worker thread (lane) per connection.
// Every member is called from one owner thread; the completion callback runs on lane threads
// and must not call back into the engine. Construction starts no lane and opens no connection.
// Every stamp and deadline is on `clock`.
class IoEngine {
public:
    IoEngine(DeviceSessionFactory factory, WriteCompletionCallback on_write_completion,
             std::shared_ptr<LaneClock> clock = SteadyLaneClock());
    ~IoEngine();
    IoEngine(const IoEngine&) = delete;
    IoEngine& operator=(const IoEngine&) = delete;

    // Brings the lanes in line with the enabled devices and their device-bound tags. Unchanged
    // lanes are left alone, so it runs every frame and before every write.
    void Configure(const std::vector<HmiDevice>& devices, const std::vector<HmiTag>& tags);
    // The same, returning at once when the lists carry the revisions of the last configuration
    // and every lane of it is running.
    void Configure(const std::vector<HmiDevice>& devices, const std::vector<HmiTag>& tags, RecordRevisions revisions);

    // Queues a write of `value` (numeric tags) or `*text` (String tags). Returns the command id
    // and clears `error`, or returns 0 with the reason in `error`.
    std::uint64_t QueueWrite(int tag_id, double value, std::string& error, bool momentary = false,
                             const std::string* text = nullptr);

    // Hands over and forgets every undrained reading and completion.
    IoResults Drain();

    // One row per lane in key order.
    std::vector<LaneStatus> LaneStatuses() const;
    // The same for a window drawn every frame, without waiting on a lane that holds its lock
    // just then: that lane's row is the one copied at the previous call (copied waiting the
    // first time), so a row is at most one call old.
    std::vector<LaneStatus> RecentLaneStatuses() const;

    // Stops and joins every lane thread (each first writes its momentary releases); the engine
    // stays usable. Returns every completion not drained yet, among them the outcome of each
    // release a stopping lane wrote (command id 0).
    std::vector<WriteCompletion> Stop();

private:
    // Copies each lane's counters under its lock; without `wait`, a lane whose lock is busy
    // gives its previous copy.
    std::vector<LaneStatus> CopyLaneStatuses(bool wait) const;

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace hmi
