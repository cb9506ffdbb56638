#pragma once

#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "history/action_history_records.h"
#include "history/history_store_core.h"
#include "history/history_store_stats.h"

namespace hmi {

// The per-project operation audit: "action_history/<project file>.sqlite", the newest entries
// kept; its exports never replace a file.
class ActionHistoryStore final : public HistoryStoreCore<ActionHistoryJob, HistoryStoreStats> {
public:
    static constexpr std::size_t kDefaultRetainedRows = 20000;

    // Keeps `retained_rows` (clamped to 100..20000) newest entries.
    static std::unique_ptr<ActionHistoryStore> Create(std::size_t retained_rows);
    explicit ActionHistoryStore(std::size_t retained_rows);
    // Writes every accepted job before it returns.
    ~ActionHistoryStore() override;

    bool Append(ActionEvent entry);
    std::future<ActionHistoryPage> Query(ActionHistoryQuery filter);
    std::future<std::string> Export(ActionHistoryQuery filter, std::filesystem::path target);

private:
    void RunAppend(const ActionHistoryJob& job) override;
    ActionHistoryPage RunQuery(const ActionHistoryJob& job) override;
    std::string RunExport(const ActionHistoryJob& job) override;
};

}  // namespace hmi
