/*
 * Keeps lines in a ring: head_ marks the oldest, and the count_ lines from there wrap modulo the
 * slot count.
 */
#include "model/logging/hmi_recent_lines.h"

#include <utility>

HmiRecentLines::Line HmiRecentLines::Push(Line line) {
    // With no slots the line goes straight back, which also keeps the modulo below from dividing
    // by zero.
    if (slots_.empty()) {
        return line;
    }
    if (count_ < slots_.size()) {
        slots_[(head_ + count_) % slots_.size()] = std::move(line);
        ++count_;
        return nullptr;
    }
    // When full, the oldest slot is the next one written; with 3 slots, head_ 2 wraps to 0.
    Line oldest = std::exchange(slots_[head_], std::move(line));
    head_ = (head_ + 1) % slots_.size();
    return oldest;
}

std::vector<HmiRecentLines::Line> HmiRecentLines::Snapshot() const {
    std::vector<Line> lines;
    lines.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        lines.push_back(slots_[(head_ + i) % slots_.size()]);
    }
    return lines;
}

std::vector<HmiRecentLines::Line> HmiRecentLines::TakeAll() {
    std::vector<Line> lines;
    lines.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        // Moving leaves the slot null, so the ring holds no reference afterwards.
        lines.push_back(std::move(slots_[(head_ + i) % slots_.size()]));
    }
    head_ = 0;
    count_ = 0;
    return lines;
}
