#include "model/logging/hmi_log_queue.h"

#include "model/logging/hmi_log_level.h"

#include <utility>

HmiLogAdmission HmiLogQueue::PushLine(int level, std::shared_ptr<const std::string>&& line, std::uint64_t sequence) {
    HmiLogAdmission admission = HmiLogAdmission::Queued;
    if (count_ >= kCapacity) {
        if (IsDroppableLogLevel(level)) {
            return HmiLogAdmission::Dropped;
        }
        std::size_t victim = count_;
        for (std::size_t i = 0; i < count_ && victim == count_; ++i) {
            const HmiLogQueueItem& item = At(i);
            if (!item.flush_marker && IsDroppableLogLevel(item.level)) {
                victim = i;
            }
        }
        for (std::size_t i = 0; i < count_ && victim == count_; ++i) {
            if (!At(i).flush_marker) {
                victim = i;
            }
        }
        if (victim == count_) {
            return HmiLogAdmission::Dropped;
        }
        Erase(victim);
        admission = HmiLogAdmission::QueuedEvictingOne;
    }
    PushBack(HmiLogQueueItem{level, std::move(line), sequence, false});
    return admission;
}

void HmiLogQueue::PushFlushMarker(std::uint64_t sequence) { PushBack(HmiLogQueueItem{0, nullptr, sequence, true}); }

HmiLogQueueItem HmiLogQueue::PopFront() {
    HmiLogQueueItem item = std::move(slots_[head_]);
    head_ = (head_ + 1) % slots_.size();
    --count_;
    return item;
}

void HmiLogQueue::PushBack(HmiLogQueueItem item) {
    if (count_ == slots_.size()) {
        // Only flush markers queue beyond the bound: lay the ring out afresh with more slots.
        std::vector<HmiLogQueueItem> grown(slots_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) {
            grown[i] = std::move(At(i));
        }
        slots_ = std::move(grown);
        head_ = 0;
    }
    At(count_) = std::move(item);
    ++count_;
}

void HmiLogQueue::Erase(std::size_t position) {
    // The shorter side moves: the usual victim is the oldest line, so eviction under the logger's
    // mutex costs a few moves instead of a pass over the whole queue.
    if (position < count_ / 2) {
        for (std::size_t i = position; i > 0; --i) {
            At(i) = std::move(At(i - 1));
        }
        At(0) = HmiLogQueueItem{};
        head_ = (head_ + 1) % slots_.size();
    } else {
        for (std::size_t i = position; i + 1 < count_; ++i) {
            At(i) = std::move(At(i + 1));
        }
        At(count_ - 1) = HmiLogQueueItem{};
    }
    --count_;
}
