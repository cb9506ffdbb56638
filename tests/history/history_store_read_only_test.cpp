#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "history_test_support.h"
#include "support/as_nobody.h"

namespace {

namespace fs = std::filesystem;

// A store made read-only by its owner (the database file 0444, a run of the store in between that
// left its journals) records again once the file is writable, in the same run and the next; the
// refusal names the database file.
template <typename Store, typename Item>
void RecordingResumes(const fs::path& folder, const char* history_folder, const char* table, const char* prefix,
                      Item item) {
    SCOPED_TRACE(history_folder);
    const fs::path project = folder / "line1.hmi";
    const fs::path database = folder / history_folder / "line1.hmi.sqlite";
    const auto append = [&](Store& store, std::uint64_t n) {
        ASSERT_TRUE(store.Append(item(n)));
        WaitForQueuedAppends(store);
    };
    {
        auto store = Store::Create(Store::kDefaultRetainedRows);
        store->SetProjectPath(project);
        append(*store, 1);
    }
    ASSERT_EQ(::chmod(database.c_str(), 0444), 0);
    auto store = Store::Create(Store::kDefaultRetainedRows);
    store->SetProjectPath(project);
    append(*store, 2);
    const std::string refusal = std::string(prefix) + "数据库文件只读，未写入：" + database.string();
    EXPECT_EQ(store->Stats().not_saved, 1u);
    EXPECT_EQ(store->Stats().last_error, refusal);
    const std::optional<std::string> told = store->TakeUntoldRefusal();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->rfind(refusal, 0), 0u) << *told;

    // Still read meanwhile: the connection that read it must not be the one the next append meets.
    EXPECT_EQ(Await(store->Query({})).error, "");
    ASSERT_EQ(::chmod(database.c_str(), 0644), 0);
    append(*store, 3);
    EXPECT_EQ(store->Stats().saved, 1u);
    EXPECT_EQ(store->Stats().not_saved, 1u);
    store.reset();
    auto next_run = Store::Create(Store::kDefaultRetainedRows);
    next_run->SetProjectPath(project);
    append(*next_run, 4);
    EXPECT_EQ(next_run->Stats().saved, 1u);
    EXPECT_EQ(next_run->Stats().last_error, "");
    next_run.reset();
    EXPECT_EQ(RunSqlite(database, std::string("SELECT count(*) FROM ") + table + ";"), "3\n");
}

void EveryStoreRecovers(const fs::path& folder) {
    RecordingResumes<hmi::AlarmHistoryStore>(folder, "alarm_history", "events", "报警历史失败：", NumberedAlarm);
    RecordingResumes<hmi::ActionHistoryStore>(folder, "action_history", "events", "操作审计失败：", NumberedAudit);
    RecordingResumes<hmi::TrendStore>(folder, "trend_history", "samples", "趋势任务失败：", [](std::uint64_t time_ms) {
        return std::vector<hmi::TrendSample>{SampleAt(static_cast<std::int64_t>(time_ms))};
    });
}

TEST(HistoryStoreReadOnly, EveryStoreRecordsAgainOnceItsFileIsWritable) {
    if (::geteuid() != 0) {
        HistoryScratch scratch;
        EveryStoreRecovers(scratch.path());
        return;
    }
    // Root writes any file whatever its mode: the stores run as an unprivileged user.
    TempFolder folder("rididod-read-only-history");
    RunAsNobody(folder.path(), "HistoryStoreReadOnly.DISABLED_AsNobody");
}

TEST(HistoryStoreReadOnly, DISABLED_AsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    EveryStoreRecovers(NobodyFolder());
}

}  // namespace
