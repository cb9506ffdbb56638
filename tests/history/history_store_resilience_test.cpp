/*
 * Puts the alarm, audit and trend stores under trouble: another connection holding the write lock,
 * failing inserts, a full queue, shutdown, a project switch, databases they must not change, and a
 * killed process. The usual pattern is to append one item so the database exists, take a
 * SqliteWriteLock to stall the worker, queue more work, release the lock and compare counters with
 * the rows in the file. Alarm and audit appends wait out a lock until shutdown limits the wait,
 * while trend samples are dropped and counted. Saved and not_saved together must account for what
 * was appended.
 */
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "history_test_support.h"
#include "support/scheduler_times.h"

namespace {

// Environment variable through which the crash test hands the project path to its child process.
constexpr const char* kKillProjectVariable = "RIDIDOD_HISTORY_KILL_PROJECT";

// Two samples per batch, so the trend counters, which count samples and not batches, move in steps
// of two.
std::vector<hmi::TrendSample> Batch(std::int64_t time_ms) { return {SampleAt(time_ms), SampleAt(time_ms)}; }

// Builds the text RunSqlite returns for a one-column query, one number per line, so order and gaps
// are checked by a single comparison.
std::string SeqList(std::uint64_t first, std::uint64_t last) {
    std::string list;
    for (std::uint64_t seq = first; seq <= last; ++seq) {
        list += std::to_string(seq) + "\n";
    }
    return list;
}

TEST(HistoryStoreContention, AlarmEventsOutwaitAnotherWriterAndLandInOrder) {
    HistoryScratch scratch;
    auto store = hmi::AlarmHistoryStore::Create(40000);
    store->SetProjectPath(scratch / "line1.hmi");
    const std::filesystem::path database = scratch / "alarm_history/line1.hmi.sqlite";
    // The first event must be committed before the lock is taken: it creates the file to lock and
    // is the one row that readers can see meanwhile.
    ASSERT_TRUE(store->Append(NumberedAlarm(1)));
    WaitForQueuedAppends(*store);

    SqliteWriteLock lock(database);
    ASSERT_TRUE(lock.held());
    for (std::uint64_t seq = 2; seq <= 6; ++seq) {
        ASSERT_TRUE(store->Append(NumberedAlarm(seq)));
    }
    // Queries and exports pass the held appends and read what was committed before the lock.
    for (int round = 0; round < 3; ++round) {
        auto page = store->Query({});
        ASSERT_EQ(page.wait_for(std::chrono::seconds(1)), std::future_status::ready) << round;
        const hmi::AlarmHistoryPage answered = page.get();
        EXPECT_EQ(answered.error, "");
        ASSERT_EQ(answered.rows.size(), 1u);
        EXPECT_EQ(answered.rows[0].event.seq, 1u);
    }
    auto exported = store->Export({}, scratch / "while-locked.csv");
    ASSERT_EQ(exported.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(exported.get(), "已导出 1 条历史事件");
    hmi::HistoryStoreStats stats = store->Stats();
    EXPECT_EQ(stats.saved, 1u);
    EXPECT_EQ(stats.not_saved, 0u);
    // Across several retries: while an attempt holds the grouped appends they still count.
    for (int look = 0; look < 60; ++look) {
        // Five events are held. The bound is 4 and not 5 because one may be in the worker's hands
        // at the moment of the look.
        ASSERT_GE(store->Stats().pending, 4u) << "held appends stay queued (one may be under retry), look " << look;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A failed attempt sets the error text although not_saved is still 0: an append that will be
    // retried is reported but not counted as lost.
    EXPECT_NE(stats.last_error.find("报警历史失败："), std::string::npos) << stats.last_error;
    lock.Release();

    WaitForQueuedAppends(*store);
    stats = store->Stats();
    EXPECT_EQ(stats.saved, 6u);
    EXPECT_EQ(stats.not_saved, 0u);
    EXPECT_EQ(RunSqlite(database, "SELECT seq FROM events ORDER BY id;"), SeqList(1, 6));
}

TEST(HistoryStoreContention, TrendSamplesDroppedWhileLockedAreCounted) {
    HistoryScratch scratch;
    auto store = hmi::TrendStore::Create(200000);
    store->SetProjectPath(scratch / "line1.hmi");
    const std::filesystem::path database = scratch / "trend_history/line1.hmi.sqlite";
    ASSERT_TRUE(store->Append(Batch(1)));
    WaitForQueuedAppends(*store);

    SqliteWriteLock lock(database);
    ASSERT_TRUE(lock.held());
    ASSERT_TRUE(store->Append(Batch(2)));
    ASSERT_TRUE(store->Append(Batch(3)));
    ASSERT_TRUE(store->Append(Batch(4)));
    // This wait returns with the lock still held, which shows that the trend worker gives up on a
    // batch instead of holding it. Batches 2 to 4 make the 6 samples counted below.
    WaitForQueuedAppends(*store);
    lock.Release();

    const hmi::TrendStoreStats stats = store->Stats();
    EXPECT_EQ(stats.saved, 2u);
    EXPECT_EQ(stats.not_saved, 6u);
    EXPECT_NE(stats.last_error.find("趋势任务失败："), std::string::npos) << stats.last_error;
    ASSERT_TRUE(store->Append(Batch(5)));
    // Batch 5 is not waited for: the query runs behind it and sees its 2 samples plus the 2 of
    // batch 1.
    EXPECT_EQ(Await(store->Query({})).samples.size(), 4u);
}

TEST(HistoryStoreFailure, AFailedAlarmAppendCostsOnlyItself) {
    HistoryScratch scratch;
    auto store = hmi::AlarmHistoryStore::Create(40000);
    store->SetProjectPath(scratch / "line1.hmi");
    const std::filesystem::path database = scratch / "alarm_history/line1.hmi.sqlite";
    ASSERT_TRUE(store->Append(NumberedAlarm(1)));
    WaitForQueuedAppends(*store);
    // The trigger makes SQLite itself reject seq 3, a failure that no retry can cure, while its
    // neighbours remain valid.
    RunSqlite(database,
              "CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.seq='3' "
              "BEGIN SELECT RAISE(ABORT,'refused by trigger'); END;");

    SqliteWriteLock lock(database);  // holds the worker until all four are queued behind each other
    ASSERT_TRUE(lock.held());
    for (std::uint64_t seq = 2; seq <= 5; ++seq) {
        ASSERT_TRUE(store->Append(NumberedAlarm(seq)));
    }
    lock.Release();
    WaitForQueuedAppends(*store);

    const hmi::HistoryStoreStats stats = store->Stats();
    // Seq 1, 2, 4 and 5 are saved. Events queued together may be written together, so this fails
    // if one bad event takes the rest of its group down with it.
    EXPECT_EQ(stats.saved, 4u);
    EXPECT_EQ(stats.not_saved, 1u);
    EXPECT_EQ(stats.last_error, "报警历史失败：refused by trigger");
    EXPECT_EQ(RunSqlite(database, "SELECT seq FROM events ORDER BY id;"), "1\n2\n4\n5\n");
}

// Audit entries are a job each: the queue's bound is met, said once, and what it took survives.
TEST(HistoryStoreQueue, AFullQueueRefusesAndCountsWhileAcceptedEventsSurvive) {
    HistoryScratch scratch;
    auto store = hmi::ActionHistoryStore::Create(20000);
    store->SetProjectPath(scratch / "line1.hmi");
    const std::filesystem::path database = scratch / "action_history/line1.hmi.sqlite";
    ASSERT_TRUE(store->Append(NumberedAudit(0)));
    WaitForQueuedAppends(*store);

    SqliteWriteLock lock(database);
    ASSERT_TRUE(lock.held());
    std::uint64_t accepted = 0;
    // Appends until the first refusal. The number accepted is 1024, or 1025 when the worker has
    // already taken one job out of the queue; the assertion inside keeps a queue without a bound
    // from looping forever.
    while (store->Append(NumberedAudit(accepted + 1))) {
        ++accepted;
        ASSERT_LE(accepted, 1025u);
    }
    EXPECT_GE(accepted, 1024u);
    EXPECT_FALSE(store->Append(NumberedAudit(accepted + 2)));
    EXPECT_EQ(store->Stats().last_error, "动作审计后台队列已满");
    // One refusal ended the loop and the append just above is the second.
    EXPECT_EQ(store->Stats().not_saved, 2u);
    // The message says 1 although two were refused, since it was worded at the first refusal of
    // the run.
    EXPECT_EQ(store->TakeUntoldRefusal(), "动作审计后台队列已满。已有1条操作审计未保存");
    EXPECT_EQ(store->TakeUntoldRefusal(), std::nullopt) << "a run of refusals is told once";
    lock.Release();

    // A full queue refuses the query that would wait for it, so first let it empty.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline ends the loop if the worker never empties the queue, so the test fails instead
    // of hanging.
    while (store->Stats().pending > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    WaitForQueuedAppends(*store);
    // The extra one is entry 0, written before the lock.
    EXPECT_EQ(store->Stats().saved, accepted + 1);
    EXPECT_EQ(RunSqlite(database, "SELECT count(*) FROM events;"), std::to_string(accepted + 1) + "\n");
}

// Alarm events that reach the store one behind the other are one job: a burst of every rule's
// events, twice over, waits whole behind another program's lock and is stored whole, in order.
TEST(HistoryStoreQueue, AnAlarmBurstAtTheRuleCapsIsStoredWhole) {
    HistoryScratch scratch;
    auto store = hmi::AlarmHistoryStore::Create(40000);
    store->SetProjectPath(scratch / "line1.hmi");
    const std::filesystem::path database = scratch / "alarm_history/line1.hmi.sqlite";
    ASSERT_TRUE(store->Append(NumberedAlarm(1)));
    WaitForQueuedAppends(*store);

    SqliteWriteLock lock(database);
    ASSERT_TRUE(lock.held());
    // Far more events than the 1024 jobs that the audit queue takes, yet below the retention of
    // 40000, so neither a refusal nor an eviction may occur.
    constexpr std::uint64_t kEvents = 30000;
    for (std::uint64_t seq = 2; seq <= kEvents + 1; ++seq) ASSERT_TRUE(store->Append(NumberedAlarm(seq))) << seq;
    lock.Release();
    WaitForQueuedAppends(*store);

    EXPECT_EQ(store->Stats().not_saved, 0u);
    EXPECT_EQ(store->Stats().saved, kEvents + 1);
    // The last column counts rows whose position by id differs from their seq. Seq 1 has the
    // smallest id and gives position 1, so 0 means that no event is missing, doubled or out of
    // order.
    EXPECT_EQ(RunSqlite(database,
                        "SELECT count(*), min(seq+0), max(seq+0), "
                        "sum(id - (SELECT min(id) FROM events) + 1 != seq+0) FROM events;"),
              "30001|1|30001|0\n");
}

TEST(HistoryStoreShutdown, DestructionWritesEveryQueuedAppend) {
    HistoryScratch scratch;
    {
        auto store = hmi::ActionHistoryStore::Create(20000);
        store->SetProjectPath(scratch / "line1.hmi");
        // Nothing waits for the queue here: leaving the block destroys the store, and the
        // destructor has to finish the 50 writes before the file is read.
        for (std::uint64_t tick = 1; tick <= 50; ++tick) {
            ASSERT_TRUE(store->Append(NumberedAudit(tick)));
        }
    }
    EXPECT_EQ(RunSqlite(scratch / "action_history/line1.hmi.sqlite", "SELECT tick FROM events ORDER BY id;"),
              SeqList(1, 50));
}

TEST(HistoryStoreShutdown, ALockHeldThroughShutdownCostsOneGraceAndIsCounted) {
    HistoryScratch scratch;
    auto alarms = hmi::AlarmHistoryStore::Create(40000);
    auto audit = hmi::ActionHistoryStore::Create(20000);
    alarms->SetProjectPath(scratch / "line1.hmi");
    audit->SetProjectPath(scratch / "line1.hmi");
    ASSERT_TRUE(alarms->Append(NumberedAlarm(1)));
    ASSERT_TRUE(audit->Append(NumberedAudit(1)));
    WaitForQueuedAppends(*alarms);
    WaitForQueuedAppends(*audit);

    SqliteWriteLock alarm_lock(scratch / "alarm_history/line1.hmi.sqlite");
    SqliteWriteLock audit_lock(scratch / "action_history/line1.hmi.sqlite");
    ASSERT_TRUE(alarm_lock.held());
    ASSERT_TRUE(audit_lock.held());
    // 300 appends for each store stay below the audit queue's bound, so they are accepted and must
    // later appear as not saved.
    for (std::uint64_t n = 2; n <= 301; ++n) {
        ASSERT_TRUE(alarms->Append(NumberedAlarm(n)));
        ASSERT_TRUE(audit->Append(NumberedAudit(n)));
    }
    // Queued before the stop, so it must still be answered, from the one row committed before the
    // lock.
    auto late_query = audit->Query({});

    const auto started = std::chrono::steady_clock::now();
    const UnloadedStopwatch shutdown;
    // Both stores are told to stop before either is waited for, so their grace periods overlap.
    // Calling Shutdown on one and then the other without this would add the two waits up and break
    // the 12 second limit.
    alarms->RequestStop();
    audit->RequestStop();
    const hmi::HistoryStoreStats alarm_stats = alarms->Shutdown();
    const hmi::HistoryStoreStats audit_stats = audit->Shutdown();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(shutdown.Elapsed(), std::chrono::seconds(12));
    // The lower bound matters as much as the upper one: a store that dropped its appends at once
    // would also shut down quickly.
    EXPECT_GE(took, std::chrono::seconds(9)) << "appends were given up before the grace ran out";

    EXPECT_EQ(alarm_stats.saved, 1u);
    EXPECT_EQ(alarm_stats.not_saved, 300u);
    EXPECT_EQ(alarm_stats.last_error, "报警历史失败：关闭时数据库仍被占用，未保存");
    EXPECT_EQ(audit_stats.saved, 1u);
    EXPECT_EQ(audit_stats.not_saved, 300u);
    ASSERT_EQ(late_query.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(late_query.get().rows.size(), 1u);
    alarm_lock.Release();
    audit_lock.Release();
}

TEST(HistoryStoreProjectSwitch, QueuedJobsKeepTheirDatabase) {
    HistoryScratch scratch;
    auto store = hmi::AlarmHistoryStore::Create(40000);
    store->SetProjectPath(scratch / "a.hmi");
    ASSERT_TRUE(store->Append(NumberedAlarm(1)));
    // The switch comes without waiting for event 1. A job keeps the database that was current when
    // it was appended, so event 1 still goes to a.hmi's file.
    store->SetProjectPath(scratch / "b.hmi");
    ASSERT_TRUE(store->Append(NumberedAlarm(2)));
    ASSERT_TRUE(store->Append(NumberedAlarm(3)));
    WaitForQueuedAppends(*store);
    EXPECT_EQ(RunSqlite(scratch / "alarm_history/a.hmi.sqlite", "SELECT seq FROM events;"), "1\n");
    EXPECT_EQ(RunSqlite(scratch / "alarm_history/b.hmi.sqlite", "SELECT seq FROM events ORDER BY id;"), "2\n3\n");
}

// A database this program must not touch: its bytes stay the same while every job fails.
class UntouchableDatabase : public ::testing::Test {
protected:
    // Builds the database with plain SQL in the place where a store will look for it and keeps its
    // bytes in original. Each call replaces original, so compare before creating another.
    std::filesystem::path Create(const std::string& folder, const std::string& statements) {
        const std::filesystem::path database = scratch / folder / "line1.hmi.sqlite";
        std::filesystem::create_directories(database.parent_path());
        RunSqlite(database, statements);
        original = ReadText(database);
        EXPECT_FALSE(original.empty());
        return database;
    }

    HistoryScratch scratch;
    std::string original;
};

TEST_F(UntouchableDatabase, NewerAlarmDatabaseIsRefused) {
    // A user_version of 2 is above what the store accepts.
    const auto database =
        Create("alarm_history", "CREATE TABLE events(x); INSERT INTO events VALUES(1); PRAGMA user_version=2;");
    {
        // The inner block closes the store before the bytes are compared, so changes made while
        // closing would be noticed as well.
        auto store = hmi::AlarmHistoryStore::Create(40000);
        store->SetProjectPath(scratch / "line1.hmi");
        ASSERT_TRUE(store->Append(NumberedAlarm(1)));
        ASSERT_TRUE(store->Append(NumberedAlarm(2)));
        EXPECT_EQ(Await(store->Query({})).error, "报警历史失败：报警数据库版本较新，拒绝覆盖");
        // The failed query is not counted; the 2 are the appends.
        EXPECT_EQ(store->Stats().not_saved, 2u);
    }
    EXPECT_EQ(ReadText(database), original);
}

TEST_F(UntouchableDatabase, NewerAuditDatabaseIsRefused) {
    const auto database = Create("action_history", "CREATE TABLE events(x); PRAGMA user_version=2;");
    {
        auto store = hmi::ActionHistoryStore::Create(20000);
        store->SetProjectPath(scratch / "line1.hmi");
        ASSERT_TRUE(store->Append(NumberedAudit(1)));
        EXPECT_EQ(Await(store->Query({})).error, "操作审计失败：操作审计数据库版本较新，拒绝覆盖");
        EXPECT_EQ(store->Stats().not_saved, 1u);
    }
    EXPECT_EQ(ReadText(database), original);
}

TEST_F(UntouchableDatabase, NewerOrForeignPageSizeTrendDatabaseIsRefused) {
    struct Case {
        const char* statements;
        const char* error;
    };
    // The first case fails on its version. The second has an accepted version, so only its page
    // size of 8192 can be the reason for the refusal.
    const Case cases[] = {
        {"CREATE TABLE samples(x); PRAGMA user_version=2;", "趋势任务失败：趋势数据库版本不兼容"},
        {"PRAGMA page_size=8192; CREATE TABLE samples(x); PRAGMA user_version=1;",
         "趋势任务失败：趋势数据库页大小不兼容，未修改"},
    };
    for (const Case& c : cases) {
        // Both cases use the same file name, and CREATE TABLE would fail on the database left by
        // the first.
        std::filesystem::remove_all(scratch / "trend_history");
        const auto database = Create("trend_history", c.statements);
        {
            auto store = hmi::TrendStore::Create(200000);
            store->SetProjectPath(scratch / "line1.hmi");
            ASSERT_TRUE(store->Append(Batch(1)));
            EXPECT_EQ(Await(store->Query({})).error, c.error);
            EXPECT_EQ(store->Stats().not_saved, 2u);
        }
        EXPECT_EQ(ReadText(database), original) << c.statements;
    }
}

// Run by KilledWriter in a process of its own: appends 1000 events as fast as the queue takes them.
constexpr std::uint64_t kKilledWriterAppends = 10000000;

// The DISABLED_ prefix keeps ordinary runs from starting this endless writer; it needs the project
// path in the environment and is meant to end by being killed.
TEST(DISABLED_KilledWriterChild, Appends) {
    const char* project = std::getenv(kKillProjectVariable);
    ASSERT_NE(project, nullptr);
    auto store = hmi::AlarmHistoryStore::Create(40000);
    store->SetProjectPath(project);
    // More than it can write before the parent kills it, however fast it commits.
    for (std::uint64_t seq = 1; seq <= kKilledWriterAppends; ++seq) {
        // A refused append is tried again with the same seq after a pause, so no number is skipped
        // and the parent can expect an unbroken sequence.
        while (!store->Append(NumberedAlarm(seq))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

TEST(HistoryStoreCrash, AKilledWriterLeavesACommittedPrefix) {
    HistoryScratch scratch;
    const std::filesystem::path project = scratch / "line1.hmi";
    const std::filesystem::path database = scratch / "alarm_history/line1.hmi.sqlite";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child only, so the parent's environment stays as it was. The exec then starts
        // this test binary afresh, without the state inherited from the parent.
        setenv(kKillProjectVariable, project.c_str(), 1);
        execl(self.c_str(), self.c_str(), "--gtest_filter=DISABLED_KilledWriterChild.Appends",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        // Reached only if the exec fails. _exit leaves at once, so the child neither runs the
        // parent's exit handlers nor continues with the tests.
        _exit(127);
    }
    // Kill it in the middle of its appends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The order of the checks matters: the file must exist before it is opened, and the table
        // must exist before its rows are counted. The timeout lets the shell wait while the child
        // holds a lock.
        if (std::filesystem::exists(database) &&
            RunSqlite(database, ".timeout 1000\nSELECT count(*) FROM sqlite_schema WHERE name='events';") == "1\n" &&
            std::atoi(RunSqlite(database, ".timeout 1000\nSELECT count(*) FROM events;").c_str()) >= 50) {
            break;
        }
        // A short pause keeps the kill early. Past 40000 rows the store would evict seq 1, and the
        // surviving list would no longer start there.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting for the child makes sure it is gone, and its locks with it, before the file is
    // examined.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Ended by a signal, not by a normal exit such as the 127 of a failed exec.
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(RunSqlite(database, "PRAGMA integrity_check;"), "ok\n");
    const std::string seqs = RunSqlite(database, "SELECT seq FROM events ORDER BY id;");
    const int rows = std::atoi(RunSqlite(database, "SELECT count(*) FROM events;").c_str());
    EXPECT_GE(rows, 50);
    EXPECT_LT(rows, static_cast<int>(kKilledWriterAppends));
    // The rows must be exactly 1 to the row count. A gap would mean that a later event was
    // committed while an earlier one was lost.
    EXPECT_EQ(seqs, SeqList(1, static_cast<std::uint64_t>(rows)));
}

}  // namespace
