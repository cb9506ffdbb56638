#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hmi {

// Counters of the alarm and audit stores, in events.
struct HistoryStoreStats {
    std::size_t pending = 0;      // items waiting to be saved, those being saved now too, and queries or exports
    std::uint64_t saved = 0;      // rows committed since the store was created
    std::uint64_t not_saved = 0;  // appends refused or failed
    std::uint64_t evicted = 0;    // rows deleted by the retention rule
    std::string last_error;       // empty until the first problem, never cleared
};

// Counters of the trend store, in samples.
struct TrendStoreStats {
    std::size_t pending = 0;
    std::uint64_t saved = 0;
    std::uint64_t not_saved = 0;
    std::string last_error;
};

}  // namespace hmi
