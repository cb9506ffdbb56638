/*
 * Exercises a trend-sample store from outside: samples go in through Append, and come back through
 * Query, an exported CSV or the SQLite file itself. Append answers at once whether a batch was
 * taken, while the write happens later, so the tests await a query or export, or call
 * WaitForQueuedAppends, before reading the saved count or the database. A fixture supplies a store
 * on a project in a scratch folder; tests that need special folder permissions or owners build
 * their own. The last test drives the database connection directly, against a thread that keeps
 * swapping links under its name.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "history/history_database.h"
#include "history/trend_store.h"
#include "history_test_support.h"

namespace {

// The defaults make a sample the store accepts, so a test spells out just the field it is about.
// The name is non-ASCII, which sends multi-byte text through storage and export.
hmi::TrendSample Sample(std::int64_t time_ms, int tag, double value, bool good = true, std::string name = "温度") {
    hmi::TrendSample sample;
    sample.time_ms = time_ms;
    sample.tag = tag;
    sample.value = value;
    sample.good = good;
    sample.name = std::move(name);
    sample.binding = "dev1|D100|3";
    return sample;
}

class TrendStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = hmi::TrendStore::Create(hmi::TrendStore::kDefaultRetainedRows);
        store->SetProjectPath(scratch / "line1.hmi");
    }
    // Mirrors the path the store derives from the project: a trend_history folder beside it, and
    // the full project file name with .sqlite added. It must change together with that rule.
    std::filesystem::path Database() const { return scratch / "trend_history/line1.hmi.sqlite"; }

    // Declared before the store, so it is destroyed after it: members go in reverse order, and the
    // store must be gone before the folder it writes into.
    HistoryScratch scratch;
    std::unique_ptr<hmi::TrendStore> store;
};

TEST_F(TrendStoreTest, RefusesBrokenBatchesWhole) {
    EXPECT_FALSE(store->Append({}));
    EXPECT_FALSE(store->Append(std::vector<hmi::TrendSample>(17, Sample(1, 1, 1.0))));
    // One bad sample refuses the good one beside it too. Infinity is invalid here because the
    // sample is marked good.
    EXPECT_FALSE(store->Append({Sample(1, 1, 1.0), Sample(1, 2, std::numeric_limits<double>::infinity())}));
    EXPECT_FALSE(store->Append({Sample(1, 1, 1.0), Sample(1, 0, 1.0)}));
    EXPECT_FALSE(store->Append({Sample(-1, 1, 1.0)}));
    // Every sample of a refused batch counts, valid ones included: 0 for the empty batch, then 17,
    // 2, 2 and 1, which makes 22.
    EXPECT_EQ(store->Stats().not_saved, 0u + 17 + 2 + 2 + 1);
    EXPECT_EQ(store->Stats().last_error, "趋势样本无效");
    EXPECT_EQ(store->Stats().pending, 0u);
}

TEST_F(TrendStoreTest, AnOverLongNameCostsOnlyItsOwnSample) {
    // Both lengths are one past a power of two: 257 for the name, 4097 for the binding. Unlike a
    // bad value or tag, an over-long text drops its own sample and the rest of the batch goes on.
    hmi::TrendSample long_binding = Sample(1000, 3, 3.0);
    long_binding.binding.assign(4097, 'b');
    EXPECT_TRUE(store->Append(
        {Sample(1000, 1, 1.0), Sample(1000, 2, 2.0, true, std::string(257, 'n')), long_binding, Sample(1000, 4, 4.0)}));
    // With its single sample dropped nothing is left to queue, so Append returns false. This is
    // the third not_saved, after the two from the mixed batch.
    EXPECT_FALSE(store->Append({Sample(2000, 2, 2.0, true, std::string(257, 'n'))}));
    const hmi::TrendPage page = Await(store->Query({}));
    ASSERT_EQ(page.samples.size(), 2u);
    EXPECT_EQ(page.samples[0].tag, 1);
    EXPECT_EQ(page.samples[1].tag, 4);
    const hmi::TrendStoreStats stats = store->Stats();
    EXPECT_EQ(stats.saved, 2u);
    EXPECT_EQ(stats.not_saved, 3u);
}

TEST_F(TrendStoreTest, QueryReturnsTheNewestMatchesOldestFirst) {
    for (int i = 0; i < 150; i += 2) {
        ASSERT_TRUE(store->Append({Sample(1000 + i, 1, i), Sample(1000 + i + 1, 2, i + 1)}));
    }
    hmi::TrendQuery last;
    last.limit = 100;
    hmi::TrendPage page = Await(store->Query(last));
    // Times run from 1000 to 1149. The limit keeps the newest 100, so the page starts at 1050, and
    // the 50 older ones make has_more true.
    ASSERT_EQ(page.samples.size(), 100u);
    EXPECT_TRUE(page.has_more);
    EXPECT_EQ(page.samples.front().time_ms, 1050);
    EXPECT_EQ(page.samples.back().time_ms, 1149);

    hmi::TrendQuery one_tag;
    one_tag.tag = 2;
    one_tag.from_ms = 1100;
    one_tag.to_ms = 1109;
    page = Await(store->Query(one_tag));
    // Tag 2 has the odd times, so 1101, 1103, 1105, 1107 and 1109 match; the last shows that to_ms
    // is inclusive.
    ASSERT_EQ(page.samples.size(), 5u);
    EXPECT_EQ(page.samples.front().time_ms, 1101);
    EXPECT_FALSE(page.has_more);

    // In turn: a range that ends before it starts, a negative tag, a zero limit and a limit above
    // 10000. Query and Export must refuse the same filters.
    for (const hmi::TrendQuery& invalid : {hmi::TrendQuery{5, 4, 0, 10}, hmi::TrendQuery{0, 10, -1, 10},
                                           hmi::TrendQuery{0, 10, 0, 0}, hmi::TrendQuery{0, 10, 0, 10001}}) {
        EXPECT_EQ(Await(store->Query(invalid)).error, "趋势查询未接受：检查工程、范围及队列");
        EXPECT_EQ(Await(store->Export(invalid, scratch / "t.csv")), "趋势导出未接受：检查工程、范围及队列");
    }
}

TEST_F(TrendStoreTest, WideAndNarrowWindowsBothPageByInsertionOrder) {
    // The clock stepped back: insertion order and time order disagree.
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(store->Append({Sample(10000 - i, 1 + i % 2, i)}));
    }
    hmi::TrendQuery wide;
    wide.limit = 5;
    hmi::TrendQuery narrow;
    narrow.limit = 500;
    // Sample i has time 10000 - i, so 9941 to 9945 holds exactly values 59 down to 55. Both
    // filters therefore select the same five rows, but only the wide one leaves rows behind.
    narrow.from_ms = 9941;
    narrow.to_ms = 9945;
    for (const hmi::TrendQuery& filter : {wide, narrow}) {
        const hmi::TrendPage page = Await(store->Query(filter));
        ASSERT_EQ(page.samples.size(), 5u);
        EXPECT_EQ(page.has_more, filter.limit == 5);
        // Value 55 comes first although its time, 9945, is the latest of the five. Ordering by
        // time would reverse the narrow page and give the wide one values 4 to 0.
        EXPECT_EQ(page.samples.front().value, 55.0);
        EXPECT_EQ(page.samples.back().value, 59.0);
    }
}

TEST_F(TrendStoreTest, KeepsTheRetainedNewestSamples) {
    auto small = hmi::TrendStore::Create(1);
    small->SetProjectPath(scratch / "small.hmi");
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(small->Append({Sample(i, 1, i)}));
    }
    const hmi::TrendPage page = Await(small->Query({}));
    // A store asked to retain 1 row still holds 16, so of times 0 to 19 the first four are gone.
    ASSERT_EQ(page.samples.size(), 16u);
    EXPECT_EQ(page.samples.front().time_ms, 4);
}

TEST_F(TrendStoreTest, ExportMatchesTheGoldenFile) {
    // NaN is accepted because the sample is marked bad. The leading minus, the quotes and the
    // extreme value put the CSV's text and number formatting into the golden comparison.
    ASSERT_TRUE(store->Append({Sample(1714550400000, 1, 0.1), Sample(1714550400000, 2, std::nan(""), false, "-压力"),
                               Sample(1714550400000, 3, -1e300, true, "流量\"A\"")}));
    ASSERT_TRUE(store->Append({Sample(1714550401000, 1, 25.0)}));
    // The target already has content, so matching the golden file also proves that an export
    // replaces the old text.
    const std::filesystem::path target = scratch / "trend.csv";
    { std::ofstream(target) << "old"; }
    EXPECT_EQ(Await(store->Export({}, target)), "已导出 4 条记录（时间倒序）");
    EXPECT_EQ(ReadText(target), GoldenFile("trend_export.csv"));
}

// Another user who can write the export's folder puts a link under the temporary name before the
// export (the name is known ahead): it is neither removed nor written through.
TEST_F(TrendStoreTest, ForeignFileUnderTheTemporaryNameIsLeftAlone) {
    ASSERT_TRUE(store->Append({Sample(1, 1, 1.0)}));
    const std::filesystem::path target = scratch / "trend.csv";
    const std::filesystem::path own = scratch / "own.txt";
    { std::ofstream(own) << "mine"; }
    std::filesystem::path temporary = target;
    // Has to match the store's own temporary name exactly; otherwise the link would not be in the
    // way and the export would succeed.
    temporary += "." + std::to_string(::getpid()) + ".trend.tmp";
    std::filesystem::create_symlink(own, temporary);
    EXPECT_EQ(Await(store->Export({}, target)), "趋势任务失败：导出目录不可写");
    EXPECT_TRUE(std::filesystem::is_symlink(temporary));
    EXPECT_EQ(ReadText(own), "mine");
    EXPECT_FALSE(std::filesystem::exists(target));
}

// In a project folder another user can write, a link put where the history folder goes is never
// followed; in the user's own folder a link there is theirs (the launcher's snapshots use one).
TEST(TrendStoreInSharedFolder, LinkedHistoryFolderIsFollowedOnlyInTheUsersOwnFolder) {
    HistoryScratch scratch;
    const std::filesystem::path shared = scratch / "shared";
    const std::filesystem::path own = scratch / "own";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(own);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    std::filesystem::create_directory_symlink(own, shared / "trend_history");
    auto store = hmi::TrendStore::Create(hmi::TrendStore::kDefaultRetainedRows);
    store->SetProjectPath(shared / "line1.hmi");
    // Append still returns true, since the folder is examined only when the queued write runs. The
    // refusal shows up later, in Stats.
    ASSERT_TRUE(store->Append({Sample(1, 1, 1.0)}));
    WaitForQueuedAppends(*store);
    EXPECT_EQ(store->Stats().saved, 0u);
    EXPECT_EQ(store->Stats().last_error, "趋势任务失败：历史数据库目录是链接，未打开");
    EXPECT_TRUE(std::filesystem::is_empty(own));

    // Same link, but now only the owner can enter or write the project folder, so the link is
    // followed and the database lands in its target.
    std::filesystem::permissions(shared, std::filesystem::perms::owner_all);
    store = hmi::TrendStore::Create(hmi::TrendStore::kDefaultRetainedRows);
    store->SetProjectPath(shared / "line1.hmi");
    ASSERT_TRUE(store->Append({Sample(1, 1, 1.0)}));
    WaitForQueuedAppends(*store);
    EXPECT_EQ(store->Stats().saved, 1u);
    EXPECT_TRUE(std::filesystem::exists(own / "line1.hmi.sqlite"));
}

TEST_F(TrendStoreTest, ExportToAnotherExtensionIsAFailure) {
    ASSERT_TRUE(store->Append({Sample(1, 1, 1.0)}));
    // The request is accepted and fails as a task, so the message has the task-failure prefix, not
    // the "not accepted" text of an invalid filter, and is kept in last_error as well.
    EXPECT_EQ(Await(store->Export({}, scratch / "trend.txt")), "趋势任务失败：只允许导出CSV文件");
    EXPECT_EQ(store->Stats().last_error, "趋势任务失败：只允许导出CSV文件");
    EXPECT_FALSE(std::filesystem::exists(scratch / "trend.txt"));
}

TEST_F(TrendStoreTest, ANearlyFullFileDropsTheOldestBlockBeforeWriting) {
    ASSERT_TRUE(store->Append({Sample(0, 1, 0.0)}));
    // The samples table must exist before the SQL below inserts into it, and the store's first
    // write creates it.
    WaitForQueuedAppends(*store);
    // 5000 samples, then a filler that takes the file past 32000 pages with no free page left.
    RunSqlite(Database(),
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4999) "
              "INSERT INTO samples(time,tag,value,good,name,binding) SELECT i,1,i,1,'t','b' FROM n;"
              "CREATE TABLE filler(b); INSERT INTO filler VALUES(zeroblob(32000*4096));");
    ASSERT_TRUE(store->Append({Sample(9000, 2, 1.0)}));
    WaitForQueuedAppends(*store);
    // Times 0 to 4999 lose their oldest 4096, leaving 904 that start at 4096; the new sample makes
    // 905.
    EXPECT_EQ(RunSqlite(Database(), "SELECT count(*), min(time) FROM samples;"), "905|4096\n");
}

// A second user who owns the history folder beside a project in a folder both may write: refused,
// and nothing is made in it.
TEST(TrendStoreInSharedFolder, HistoryFolderOfASecondUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a second user";
    HistoryScratch scratch;
    const std::filesystem::path shared = scratch / "shared";
    std::filesystem::create_directories(shared / "trend_history");
    ::chmod(shared.c_str(), 01777);
    ::chmod((shared / "trend_history").c_str(), 0755);
    // Root passes the permission bits, so the write would succeed if ownership were not checked.
    // The empty folder at the end therefore shows a refusal, not a lack of access.
    ASSERT_EQ(::chown((shared / "trend_history").c_str(), 4242, 4242), 0);
    auto store = hmi::TrendStore::Create(hmi::TrendStore::kDefaultRetainedRows);
    store->SetProjectPath(shared / "line1.hmi");
    ASSERT_TRUE(store->Append({Sample(1, 1, 1.0)}));
    WaitForQueuedAppends(*store);
    EXPECT_EQ(store->Stats().saved, 0u);
    EXPECT_EQ(store->Stats().last_error, "趋势任务失败：历史数据库目录不是当前用户的文件夹，未打开");
    EXPECT_TRUE(std::filesystem::is_empty(shared / "trend_history"));
}

// While the database is opened again and again, its name comes and goes as a link to a file in
// another folder: no open ever creates or writes that file.
TEST(HistoryDatabaseOpen, ALinkAtTheNameIsNeverFollowed) {
    HistoryScratch scratch;
    const std::filesystem::path database = scratch / "project" / "trend_history" / "line1.hmi.sqlite";
    std::filesystem::create_directories(database.parent_path());
    std::filesystem::create_directories(scratch / "private");
    const std::filesystem::path target = scratch / "private" / "planted.sqlite";
    const hmi::HistoryDatabaseSettings settings{1, false, "", "", "history", "", "", ""};
    std::atomic<bool> done{false};
    // The unlink also removes a real database made by an earlier open, so later opens have to
    // create the file again and keep meeting the race.
    std::thread planter([&] {
        while (!done) {
            ::symlink(target.c_str(), database.c_str());
            ::unlink(database.c_str());
        }
    });
    for (int open = 0; open < 3000; ++open) {
        hmi::HistoryConnection connection(settings);
        // An open that meets the link may throw, which is fine here. The exception must not leave
        // the loop: destroying a thread that is still joinable ends the process.
        try {
            connection.Open(database);
        } catch (const std::exception&) {
        }
    }
    // Must come before the join, or the planter would loop forever.
    done = true;
    planter.join();
    // symlink_status does not follow links, so even a dangling link at the target would count as
    // something created there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
}

}  // namespace
