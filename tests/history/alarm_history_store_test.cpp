/*
 * Drives the alarm history store through its public calls and checks what comes back, what lands
 * in the SQLite file and what is counted. Appends are queued and written later, so a test waits
 * for the queue before it reads counters or opens the file with RunSqlite. Refused events, filters
 * and exports must show up as counters or error texts, not vanish. The fixture gives each test its
 * own scratch folder and a store bound to a project there; the last test leaves the project out on
 * purpose.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/alarm_history_store.h"
#include "history_test_support.h"

namespace {

hmi::AlarmEvent Event(std::uint64_t seq, int rule, int kind, std::string time, std::string content = "温度高",
                      std::string address = "D100") {
    hmi::AlarmEvent event;
    event.seq = seq;
    event.rule = rule;
    event.kind = kind;
    event.time = std::move(time);
    event.address = std::move(address);
    event.content = std::move(content);
    return event;
}

class AlarmHistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default retention has to equal 40000 here, because the eviction test below fills the
        // table to that number and expects the next event to push one row out.
        store = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
        store->SetProjectPath(scratch / "line1.hmi");
    }
    std::filesystem::path Database() const { return scratch / "alarm_history/line1.hmi.sqlite"; }

    HistoryScratch scratch;
    std::unique_ptr<hmi::AlarmHistoryStore> store;
};

TEST_F(AlarmHistoryStoreTest, RefusesInvalidEventsAndCountsThem) {
    // One fault per event, so each refusal has one cause: rule 0, kinds just outside 0 to 4, month
    // 13, a time without seconds, content one byte over 2048 and an address one byte over 256.
    const std::vector<hmi::AlarmEvent> invalid = {
        Event(1, 0, 0, "2024-01-01 10:00:00"),
        Event(1, 1, 5, "2024-01-01 10:00:00"),
        Event(1, 1, -1, "2024-01-01 10:00:00"),
        Event(1, 1, 0, "2024-13-01 10:00:00"),
        Event(1, 1, 0, "2024-01-01 10:00"),
        Event(1, 1, 0, "2024-01-01 10:00:00", std::string(2049, 'x')),
        Event(1, 1, 0, "2024-01-01 10:00:00", "x", std::string(257, 'a')),
    };
    for (const hmi::AlarmEvent& event : invalid) {
        EXPECT_FALSE(store->Append(event));
    }
    // The accepted counterpart sits on the limits: content of exactly 2048 bytes and an empty
    // address pass, and the impossible clock time passes because only the date part is checked.
    EXPECT_TRUE(store->Append(Event(1, 1, 0, "2024-01-01 25:99:99", std::string(2048, 'x'), "")));
    WaitForQueuedAppends(*store);
    const hmi::HistoryStoreStats stats = store->Stats();
    EXPECT_EQ(stats.not_saved, invalid.size());
    EXPECT_EQ(stats.saved, 1u);
    // The later successful append does not clear the error text of the earlier refusals.
    EXPECT_EQ(stats.last_error, "报警记录字段无效或过长，未保存");
}

TEST_F(AlarmHistoryStoreTest, QueriesFilterAndPageNewestFirst) {
    ASSERT_TRUE(store->Append(Event(1, 1, 0, "2024-04-30 23:59:59")));
    ASSERT_TRUE(store->Append(Event(2, 1, 1, "2024-05-01 00:00:00")));
    ASSERT_TRUE(store->Append(Event(3, 2, 3, "2024-05-01 12:00:00", "数据失效", "M5")));
    ASSERT_TRUE(store->Append(Event(4, 2, 4, "2024-05-01 23:59:59")));
    ASSERT_TRUE(store->Append(Event(5, 3, 0, "2024-05-02 00:00:00")));

    hmi::AlarmHistoryQuery day;
    // Both ends of the range are inclusive whole days: seq 2 at 00:00:00 and seq 4 at 23:59:59
    // match, while seq 1 and seq 5, one second outside, do not.
    day.from = day.to = "2024-05-01";
    hmi::AlarmHistoryPage page = Await(store->Query(day));
    ASSERT_EQ(page.error, "");
    // The total counts the whole table, not the matches, so it stays 5 here and even for the
    // filter below that finds nothing.
    EXPECT_EQ(page.total, 5u);
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[0].event.seq, 4u);
    EXPECT_EQ(page.rows[2].event.seq, 2u);

    hmi::AlarmHistoryQuery quality;
    // The filter value is not the kind itself: 4 selects kinds 3 and 4 together, and 1, used
    // further down, selects kind 0.
    quality.event = 4;
    page = Await(store->Query(quality));
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].event.kind, 4);
    EXPECT_EQ(page.rows[1].event.kind, 3);
    EXPECT_EQ(page.rows[1].event.address, "M5");

    hmi::AlarmHistoryQuery raised;
    raised.event = 1;
    page = Await(store->Query(raised));
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].event.seq, 5u);

    hmi::AlarmHistoryQuery text;
    // Text and rule must both match. Rule 2 alone would give seq 3 and 4; only seq 3 has M5, in
    // its address.
    text.text = "M5";
    text.rule = 2;
    page = Await(store->Query(text));
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].event.content, "数据失效");

    hmi::AlarmHistoryQuery nothing;
    nothing.rule = 99;
    page = Await(store->Query(nothing));
    EXPECT_TRUE(page.rows.empty());
    EXPECT_EQ(page.total, 5u);

    hmi::AlarmHistoryQuery first;
    first.limit = 2;
    page = Await(store->Query(first));
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_TRUE(page.has_more);
    hmi::AlarmHistoryQuery next = first;
    // Paging goes by row id, not by offset: the next page holds rows older than the last one
    // shown. With five rows and a limit of 2 the pages are seq 5 and 4, then 3 and 2, then 1
    // alone, where has_more turns false.
    next.before_id = page.rows.back().id;
    page = Await(store->Query(next));
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].event.seq, 3u);
    EXPECT_TRUE(page.has_more);
    next.before_id = page.rows.back().id;
    page = Await(store->Query(next));
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_FALSE(page.has_more);
}

TEST_F(AlarmHistoryStoreTest, InvalidFiltersAreRefusedBeforeQueueing) {
    // Each entry breaks one rule: a range that ends before it starts, an event filter above 4, a
    // limit outside 1 to 500, a text over 256 bytes and a negative rule.
    std::vector<hmi::AlarmHistoryQuery> invalid(6);
    invalid[0].from = "2024-05-02";
    invalid[0].to = "2024-05-01";
    invalid[1].event = 5;
    invalid[2].limit = 0;
    invalid[3].limit = 501;
    invalid[4].text = std::string(257, 'x');
    invalid[5].rule = -1;
    for (const hmi::AlarmHistoryQuery& filter : invalid) {
        std::future<hmi::AlarmHistoryPage> page = store->Query(filter);
        // A wait of zero seconds proves that the refusal is already in the future when the call
        // returns, without a trip through the worker.
        ASSERT_EQ(page.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(page.get().error, "日期/筛选无效、工程未保存或后台队列已满");
        std::future<std::string> exported = store->Export(filter, scratch / "x.csv");
        ASSERT_EQ(exported.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(exported.get(), "导出未开始：请检查日期、工程保存状态及后台队列");
    }
    // Refused calls must not open the database either, since that would create its folder.
    EXPECT_FALSE(std::filesystem::exists(scratch / "alarm_history"));
}

TEST_F(AlarmHistoryStoreTest, KeepsOnlyTheRetainedNewestRows) {
    // A retention of 3 is raised to a floor of 10, so 15 events leave seq 6 to 15 and count 5
    // evictions.
    auto small = hmi::AlarmHistoryStore::Create(3);
    small->SetProjectPath(scratch / "small.hmi");
    for (std::uint64_t seq = 1; seq <= 15; ++seq) {
        ASSERT_TRUE(small->Append(Event(seq, 1, 0, "2024-01-01 10:00:00")));
    }
    const hmi::AlarmHistoryPage page = Await(small->Query({}));
    EXPECT_EQ(page.total, 10u);
    ASSERT_EQ(page.rows.size(), 10u);
    EXPECT_EQ(page.rows.back().event.seq, 6u);
    EXPECT_EQ(small->Stats().evicted, 5u);
}

TEST_F(AlarmHistoryStoreTest, TheFortyThousandAndFirstEventEvictsExactlyTheOldest) {
    ASSERT_TRUE(store->Append(Event(1, 1, 0, "2024-01-01 10:00:00")));
    WaitForQueuedAppends(*store);
    // The first append had to be written before this, as it creates the events table. Filling rows
    // 2 to 40000 directly in SQL is quick and bypasses the store's counters, so evicted later
    // shows only the store's own work.
    RunSqlite(Database(),
              "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<40000) "
              "INSERT INTO events(seq,rule,event,time,address,content) "
              "SELECT i,1,0,'2024-01-01 10:00:00','D100','温度高' FROM n;");
    ASSERT_TRUE(store->Append(Event(40001, 1, 1, "2024-01-01 11:00:00")));
    WaitForQueuedAppends(*store);
    // Adding 0 makes SQLite compare numbers; compared as text, 9999 would sort above 40001.
    EXPECT_EQ(RunSqlite(Database(), "SELECT count(*), min(seq+0), max(seq+0) FROM events;"), "40000|2|40001\n");
    EXPECT_EQ(store->Stats().evicted, 1u);
}

TEST_F(AlarmHistoryStoreTest, ExportMatchesTheGoldenFileAndReplacesAnOldExport) {
    ASSERT_TRUE(store->Append(Event(1, 7, 0, "2024-05-01 08:00:00", "=SUM(A1)", "D100")));
    ASSERT_TRUE(store->Append(Event(2, 7, 1, "2024-05-01 08:05:00", "说 \"好\", 然后", "")));
    ASSERT_TRUE(store->Append(Event(3, 8, 3, "2024-05-01 09:00:00", "-5", "M1")));
    // The upper-case extension checks that .csv is matched without regard to case.
    const std::filesystem::path target = scratch / "report.CSV";
    { std::ofstream(target) << "old"; }
    EXPECT_EQ(Await(store->Export({}, target)), "已导出 3 条历史事件");
    EXPECT_EQ(ReadText(target), GoldenFile("alarm_export.csv"));
    // The two entries are the alarm_history folder and the report itself; a third would be a
    // leftover of the export.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 2) << "temporary file left";
}

TEST_F(AlarmHistoryStoreTest, ExportToAnotherExtensionTouchesNothing) {
    ASSERT_TRUE(store->Append(Event(1, 7, 0, "2024-05-01 08:00:00")));
    EXPECT_EQ(Await(store->Export({}, scratch / "report.txt")), "导出目标必须是.csv文件");
    EXPECT_FALSE(std::filesystem::exists(scratch / "report.txt"));
    // A wrong target is told to the caller through the future alone and does not become the
    // store's last error.
    EXPECT_EQ(store->Stats().last_error, "");
}

TEST_F(AlarmHistoryStoreTest, ExportWritesTheNewestFortyThousandOfALargerMatch) {
    ASSERT_TRUE(store->Append(Event(1, 1, 0, "2024-01-01 10:00:00")));
    WaitForQueuedAppends(*store);
    // Each address carries its row number, so the exported file shows which rows were taken: the
    // newest 40000 of 50000 are D10001 to D50000, and D10000 is the first left out.
    RunSqlite(Database(),
              "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<50000) "
              "INSERT INTO events(seq,rule,event,time,address,content) "
              "SELECT i,1,0,'2024-01-01 10:00:00','D'||i,'c' FROM n;");
    const std::filesystem::path target = scratch / "all.csv";
    EXPECT_EQ(Await(store->Export({}, target)), "已导出 40000 条历史事件");
    const std::string csv = ReadText(target);
    // One line end more than the number of rows.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 40001);
    EXPECT_NE(csv.find("\"D50000\""), std::string::npos);
    EXPECT_EQ(csv.find("\"D10000\""), std::string::npos);
}

// Uses no fixture because SetUp would set a project path. Without one, an append is refused and
// counted at once, and a query gets a ready future with the general refusal text.
TEST(AlarmHistoryStoreUnsaved, RefusesEverythingWithTheUnsavedText) {
    auto store = hmi::AlarmHistoryStore::Create(40000);
    EXPECT_FALSE(store->Append(Event(1, 1, 0, "2024-01-01 10:00:00")));
    EXPECT_EQ(store->Stats().not_saved, 1u);
    EXPECT_EQ(store->Stats().last_error, "工程尚未保存，报警仅保留在会话中");
    std::future<hmi::AlarmHistoryPage> page = store->Query({});
    ASSERT_EQ(page.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(page.get().error, "日期/筛选无效、工程未保存或后台队列已满");
}

}  // namespace
