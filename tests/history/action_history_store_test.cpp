/*
 * Checks the store that keeps operator actions in an SQLite database per project: which entries it
 * refuses, how queries filter and page, and what an export writes or refuses. Entries go in
 * through Append, which queues them, and results are awaited from Query and Export. Some rows are
 * written straight into the database file, which is only possible once the queued appends have
 * landed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/action_history_store.h"
#include "history_test_support.h"

namespace {

hmi::ActionEvent Entry(std::uint64_t tick, int level, std::string source = "操作员",
                       std::string message = "写入 D100=5", std::string time = "2024-05-01 08:00:00") {
    hmi::ActionEvent entry;
    entry.tick_ms = tick;
    entry.time = std::move(time);
    entry.source = std::move(source);
    entry.message = std::move(message);
    entry.level = level;
    return entry;
}

class ActionHistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = hmi::ActionHistoryStore::Create(hmi::ActionHistoryStore::kDefaultRetainedRows);
        store->SetProjectPath(scratch / "line1.hmi");
    }
    std::filesystem::path Database() const { return scratch / "action_history/line1.hmi.sqlite"; }

    // Declared before the store so that it is destroyed after it; the store is gone before its
    // folder is.
    HistoryScratch scratch;
    std::unique_ptr<hmi::ActionHistoryStore> store;
};

TEST_F(ActionHistoryStoreTest, RefusesInvalidEntriesAndCountsThem) {
    const std::vector<hmi::ActionEvent> invalid = {
        Entry(1, 0, ""),
        Entry(1, 0, "s", ""),
        Entry(1, 4),
        Entry(1, -1),
        Entry(1, 0, std::string(257, 's')),
        Entry(1, 0, "s", std::string(2049, 'm')),
        Entry(1, 0, "s", "m", "2024-02-30 08:00:00"),
    };
    // Each entry breaks one rule and is otherwise valid, thanks to the defaults of Entry. The
    // refusal is immediate, and all seven are counted.
    for (const hmi::ActionEvent& entry : invalid) {
        EXPECT_FALSE(store->Append(entry));
    }
    EXPECT_EQ(store->Stats().not_saved, invalid.size());
    EXPECT_EQ(store->Stats().last_error, "操作审计字段无效或过长");
}

TEST_F(ActionHistoryStoreTest, QueriesByLevelTextAndPage) {
    // This tick is the largest unsigned 64-bit value, beyond SQLite's signed integers, and must
    // still come back exactly.
    ASSERT_TRUE(store->Append(Entry(18446744073709551615ull, 0, "系统", "启动")));
    ASSERT_TRUE(store->Append(Entry(20, 1, "操作员", "写入被拒绝")));
    ASSERT_TRUE(store->Append(Entry(30, 2, "配方", "下载失败", "2024-05-02 08:00:00")));
    ASSERT_TRUE(store->Append(Entry(40, 3, "配方", "旧式错误", "2024-05-02 09:00:00")));
    // The filter's 1, 2 and 3 are information, warning and error; the trace stores 0, 1 and 2.
    const struct {
        // Filter 3 also takes in the stored level 3, so it finds two rows, the later one first.
        int level;
        std::vector<std::string> messages;
    } levels[] = {{1, {"启动"}}, {2, {"写入被拒绝"}}, {3, {"旧式错误", "下载失败"}}};
    hmi::ActionHistoryPage page;
    for (const auto& expected : levels) {
        hmi::ActionHistoryQuery by_level;
        by_level.level = expected.level;
        page = Await(store->Query(by_level));
        std::vector<std::string> messages;
        for (const auto& row : page.rows) messages.push_back(row.event.message);
        EXPECT_EQ(messages, expected.messages) << expected.level;
        // The total counts all stored rows, not just those that match the filter.
        EXPECT_EQ(page.total, 4u);
    }

    hmi::ActionHistoryQuery text;
    text.text = "系统";
    // The word occurs only as a source, so the text filter must search more than the message.
    page = Await(store->Query(text));
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].event.tick_ms, 18446744073709551615ull);

    hmi::ActionHistoryQuery day;
    day.to = "2024-05-01";
    // The end date includes its whole day, so two rows match. The limit keeps the later one, tick
    // 20, although the other has the far larger tick: the order does not follow ticks. The row
    // left over sets has_more.
    day.limit = 1;
    page = Await(store->Query(day));
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].event.tick_ms, 20u);
    EXPECT_TRUE(page.has_more);
}

TEST_F(ActionHistoryStoreTest, ExportNamesWarningsAndErrorsAsTheTraceRecordsThem) {
    ASSERT_TRUE(store->Append(Entry(10, 0, "系统", "启动")));
    // A spreadsheet would take a leading equals sign for a formula, so the golden file also fixes
    // how such text is written.
    ASSERT_TRUE(store->Append(Entry(20, 1, "操作员", "=cmd|' /C calc'!A0")));
    ASSERT_TRUE(store->Append(Entry(30, 2, "配方", "下载失败")));
    ASSERT_TRUE(store->Append(Entry(40, 3, "旧版", "错误")));
    const std::filesystem::path target = scratch / "audit.csv";
    EXPECT_EQ(Await(store->Export({}, target)), "已导出 4 条操作审计记录");
    EXPECT_EQ(ReadText(target), GoldenFile("action_export.csv"));
}

TEST_F(ActionHistoryStoreTest, ExportNeverReplacesAFile) {
    ASSERT_TRUE(store->Append(Entry(10, 0)));
    const std::filesystem::path target = scratch / "audit.csv";
    { std::ofstream(target, std::ios::binary) << "kept"; }
    EXPECT_EQ(Await(store->Export({}, target)), "目标文件已存在，未覆盖；请另取文件名");
    EXPECT_EQ(ReadText(target), "kept");
    EXPECT_EQ(Await(store->Export({}, scratch / "audit.txt")), "导出目标必须是 .csv 文件");
    EXPECT_FALSE(std::filesystem::exists(scratch / "audit.txt"));
    // Refused exports are reported in their result only and leave the store's own error empty.
    EXPECT_EQ(store->Stats().last_error, "");
}

TEST_F(ActionHistoryStoreTest, ExportsAtMostTwentyThousandRowsAndOtherwiseNothing) {
    ASSERT_TRUE(store->Append(Entry(1, 0)));
    // The database and its table must exist before another program writes to them.
    WaitForQueuedAppends(*store);
    // Counting from 2 to 20000 adds 19999 rows, which with the appended one makes exactly 20000.
    // The single row inserted later makes 20001 and tips the export into refusal.
    RunSqlite(Database(),
              "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<20000) "
              "INSERT INTO events(tick,time,level,source,message) "
              "SELECT i,'2024-05-01 08:00:00',0,'s','m' FROM n;");
    EXPECT_EQ(Await(store->Export({}, scratch / "all.csv")), "已导出 20000 条操作审计记录");
    // The store itself never keeps more than 20000; a larger table comes from elsewhere.
    RunSqlite(Database(),
              "INSERT INTO events(tick,time,level,source,message) VALUES('1','2024-05-01 08:00:00',0,'s','m');");
    const std::filesystem::path over = scratch / "over.csv";
    EXPECT_EQ(Await(store->Export({}, over)), "操作审计失败：匹配记录超过 20000 条，请缩小日期或文字筛选范围");
    EXPECT_FALSE(std::filesystem::exists(over));
    // The two entries are the action_history folder and all.csv, so the refused export left
    // nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 2) << "temporary file left";
}

}  // namespace
