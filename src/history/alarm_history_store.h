#pragma once

#include <cstddef>

#include "history/history_store_location.h"

namespace hmi {

// The per-project store of alarm events; one SQLite database per project file.
class AlarmHistoryStore : public HistoryStoreLocation {
public:
    static constexpr std::size_t kDefaultMaxRows = 40000;

    explicit AlarmHistoryStore(std::size_t max_rows = kDefaultMaxRows)
        : HistoryStoreLocation("alarm_history", max_rows) {}
};

}  // namespace hmi
