#pragma once

#include <vector>

struct HmiTrendConfig {
    static constexpr int kMaxTags = 16;

    bool enabled = false;
    int interval_ms = 1000;
    std::vector<int> tags;

    // interval 100..60000 ms, at most 16 distinct tag ids each 1 or more; `enabled` is not looked at.
    bool IsValid() const;

    bool operator==(const HmiTrendConfig&) const = default;
};
