#pragma once

#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "history/alarm_history_records.h"
#include "history/history_store_core.h"
#include "history/history_store_stats.h"

namespace hmi {

// The per-project store of alarm events: "alarm_history/<project file>.sqlite", the newest rows
// kept, appends never waited for.
class AlarmHistoryStore final : public HistoryStoreCore<AlarmHistoryJob, HistoryStoreStats> {
public:
    static constexpr std::size_t kDefaultRetainedRows = 40000;

    // Keeps `retained_rows` (clamped to 10..40000) newest events.
    static std::unique_ptr<AlarmHistoryStore> Create(std::size_t retained_rows);
    explicit AlarmHistoryStore(std::size_t retained_rows);
    // Writes every accepted job before it returns.
    ~AlarmHistoryStore() override;

    bool Append(const AlarmEvent& event);
    std::future<AlarmHistoryPage> Query(AlarmHistoryQuery filter);
    std::future<std::string> Export(AlarmHistoryQuery filter, std::filesystem::path target);

private:
    void RunAppend(const AlarmHistoryJob& job) override;
    void RunAppends(const std::vector<AlarmHistoryJob>& jobs) override;
    AlarmHistoryPage RunQuery(const AlarmHistoryJob& job) override;
    std::string RunExport(const AlarmHistoryJob& job) override;
};

}  // namespace hmi
