#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A number worked out from one shared block of records, kept with the block it came from. A
// shared block never changes, so the number holds while that block lives; another block in the
// same place, even at the same address once the first is gone, is worked out again.
struct BlockMeasure {
    std::weak_ptr<const void> block;
    std::uint64_t bytes = 0;
    // Records whose look comes from elsewhere when saved (widgets linked to a visual master).
    std::uint64_t linked = 0;

    template <typename Block>
    bool Holds(const std::shared_ptr<Block>& shared) const {
        return !block.expired() && block.lock() == shared;
    }
};

// Per record collection written record by record, the measures of its blocks by position.
struct ProjectBlockMeasures {
    std::vector<BlockMeasure> devices;
    std::vector<BlockMeasure> tags;
    std::vector<BlockMeasure> pages;
    std::vector<BlockMeasure> widgets;
    std::vector<BlockMeasure> alarms;
};
