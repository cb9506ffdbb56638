#pragma once

#include <cstddef>
#include <filesystem>

#include "history/history_store_location.h"

namespace hmi {

// The per-project store of trend samples; one SQLite database per project file.
class TrendStore {
public:
    static constexpr std::size_t kDefaultMaxRows = 200000;

    explicit TrendStore(std::size_t max_rows = kDefaultMaxRows) : location_("trend_history", max_rows) {}

    void SetProjectPath(const std::filesystem::path& project_file) { location_.SetProjectPath(project_file); }
    const std::filesystem::path& DatabasePath() const { return location_.DatabasePath(); }
    std::size_t MaxRows() const { return location_.MaxRows(); }

private:
    HistoryStoreLocation location_;
};

}  // namespace hmi
