#pragma once

#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "history/history_store_core.h"
#include "history/history_store_stats.h"
#include "history/trend_records.h"

namespace hmi {

// The per-project store of trend samples: "trend_history/<project file>.sqlite", the newest
// samples kept and the file held below its page limit.
class TrendStore final : public HistoryStoreCore<TrendJob, TrendStoreStats> {
public:
    static constexpr std::size_t kDefaultRetainedRows = 200000;
    static constexpr std::size_t kMaxBatchSamples = 16;

    // Keeps `retained_rows` (clamped to 16..200000) newest samples.
    static std::unique_ptr<TrendStore> Create(std::size_t retained_rows);
    explicit TrendStore(std::size_t retained_rows);
    // Writes every accepted batch before it returns.
    ~TrendStore() override;

    // One batch per sampling instant, 1 to 16 samples. A sample whose name or binding is too long
    // is left out and counted; any other broken sample refuses the whole batch. True when samples
    // were queued.
    bool Append(std::vector<TrendSample> batch);
    std::future<TrendPage> Query(const TrendQuery& filter);
    std::future<std::string> Export(const TrendQuery& filter, std::filesystem::path target);

private:
    void RunAppend(const TrendJob& job) override;
    TrendPage RunQuery(const TrendJob& job) override;
    std::string RunExport(const TrendJob& job) override;
};

}  // namespace hmi
