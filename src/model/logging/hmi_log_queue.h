#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One entry of the writer queue: a formatted line or a flush marker.
struct HmiLogQueueItem {
    int level = 0;
    std::shared_ptr<const std::string> line;  // shared with the recent-lines ring; empty for a marker
    std::uint64_t sequence = 0;
    bool flush_marker = false;
};

enum class HmiLogAdmission {
    Queued,
    QueuedEvictingOne,  // an older line was removed to make room
    Dropped,            // the new line was not queued
};

// The bounded writer queue with its full-queue rule: when full, INFO and PERF lines are dropped,
// and any other line evicts the oldest INFO/PERF line, else the oldest line of any level.
// Flush markers are never evicted and never refused. Not thread-safe: the logger's mutex guards it.
// The items live in a ring whose slots are made once (it grows only for flush markers beyond the
// bound), so queueing never allocates while the logger's mutex is held.
class HmiLogQueue {
public:
    static constexpr std::size_t kCapacity = 4096;

    HmiLogQueue() : slots_(kCapacity) {}

    // Takes line over only when it is queued.
    HmiLogAdmission PushLine(int level, std::shared_ptr<const std::string>&& line, std::uint64_t sequence);
    void PushFlushMarker(std::uint64_t sequence);
    HmiLogQueueItem PopFront();
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

private:
    HmiLogQueueItem& At(std::size_t position) { return slots_[(head_ + position) % slots_.size()]; }
    void PushBack(HmiLogQueueItem item);
    void Erase(std::size_t position);

    std::vector<HmiLogQueueItem> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};
