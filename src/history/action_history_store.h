#pragma once

#include <cstddef>

#include "history/history_store_location.h"

namespace hmi {

// The per-project store of operation audit entries; one SQLite database per project file.
class ActionHistoryStore : public HistoryStoreLocation {
public:
    static constexpr std::size_t kDefaultMaxRows = 20000;

    explicit ActionHistoryStore(std::size_t max_rows = kDefaultMaxRows)
        : HistoryStoreLocation("action_history", max_rows) {}
};

}  // namespace hmi
