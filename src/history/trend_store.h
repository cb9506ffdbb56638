#pragma once

#include <cstddef>

#include "history/history_store_location.h"

namespace hmi {

// The per-project store of trend samples; one SQLite database per project file.
class TrendStore : public HistoryStoreLocation {
public:
    static constexpr std::size_t kDefaultMaxRows = 200000;

    explicit TrendStore(std::size_t max_rows = kDefaultMaxRows)
        : HistoryStoreLocation("trend_history", max_rows) {}
};

}  // namespace hmi
