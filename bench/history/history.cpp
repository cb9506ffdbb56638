// History stores on a real disk (the system's temporary folder), synchronous=FULL:
// - appends per second of each store, beside a plain loop of single-row BEGIN IMMEDIATE ... COMMIT
//   inserts with the store's own pragmas (the ratio is the store's overhead on top of SQLite);
// - the GUI-side cost of one Append call (validate, copy, queue, signal);
// - one page queried at the retained maximum (40 000 alarm events, 200 000 trend samples);
// - the destructor's drain of a full queue.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"

namespace {

namespace fs = std::filesystem;

// Gives a benchmark run a scratch folder of its own and deletes it when the run ends. Declare it
// before the store that uses it: locals are destroyed in reverse order, so the store is gone
// before its files are removed.
class BenchFolder {
public:
    BenchFolder() {
        // mkdtemp overwrites the X's in place and returns a pointer into this same buffer, so the
        // pattern has to be a named, writable string; path_ keeps a copy.
        std::string pattern = (fs::temp_directory_path() / "rididod-bench-history-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~BenchFolder() {
        std::error_code ignored;
        // The error_code overload reports filesystem errors through its argument, where the plain
        // one would throw out of a destructor and end the process.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Built by appending: GCC 12 warns falsely about "literal" + std::string.
std::string Numbered(const char* prefix, std::uint64_t number, const char* suffix = "") {
    std::string text = prefix;
    text += std::to_string(number);
    text += suffix;
    return text;
}

// Derives the varying fields from seq, so rows differ yet rules and addresses recur as in a real
// table. Alarm(123) has rule 24, kind 3, address D123 and a content ending in 123. FillAlarms
// repeats these formulas in SQL, so change both together.
hmi::AlarmEvent Alarm(std::uint64_t seq) {
    hmi::AlarmEvent event;
    event.seq = seq;
    event.rule = 1 + static_cast<int>(seq % 50);
    event.kind = static_cast<int>(seq % 5);
    event.time = "2024-05-01 08:00:00";
    event.address = Numbered("D", 100 + seq % 50);
    event.content = Numbered("温度高于上限 ", seq);
    return event;
}

hmi::ActionEvent Audit(std::uint64_t tick) {
    hmi::ActionEvent entry;
    entry.tick_ms = tick;
    entry.time = "2024-05-01 08:00:00";
    entry.source = "操作员";
    entry.message = Numbered("写入 D100=", tick);
    return entry;
}

// All samples of a batch share one time and value, while tags run from 1. Batch(3, 16) gives tags
// 1 to 16, each with value 1.5, the last bound to "dev1|D115|3". A tag keeps the same name and
// binding in every batch.
std::vector<hmi::TrendSample> Batch(std::int64_t time_ms, std::size_t samples) {
    std::vector<hmi::TrendSample> batch(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        batch[i].time_ms = time_ms;
        batch[i].tag = static_cast<int>(i + 1);
        batch[i].value = static_cast<double>(time_ms) * 0.5;
        batch[i].good = true;
        batch[i].name = Numbered("变量", i + 1);
        batch[i].binding = Numbered("dev1|D", 100 + i, "|3");
    }
    return batch;
}

// Polls until nothing is pending, then waits for a query issued after that, so the return depends
// on a round trip through the store and not on the counter alone.
template <typename Store>
void AwaitQueue(Store& store) {
    while (store.Stats().pending > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    store.Query({}).wait();
}

// Appends `count` items, waiting whenever the queue is nearly full, and until all are written.
template <typename Store, typename Append>
void AppendAll(Store& store, std::int64_t count, Append append) {
    // A refused append is retried with the same i, so no number is skipped and the order holds;
    // each retry builds the item afresh. Numbering restarts at 1 on every call, so a second
    // iteration repeats the first one's values.
    for (std::int64_t i = 1; i <= count; ++i) {
        while (!append(store, i)) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    // This wait falls inside the callers' timed loops, which makes their rates cover the writing
    // and not just the queueing.
    AwaitQueue(store);
}

void BM_AlarmAppends(benchmark::State& state) {
    BenchFolder folder;
    // One store serves both iterations, so the second appends to a table that already holds 2000
    // rows. The total of 4000 stays far below the 40000 passed here.
    auto store = hmi::AlarmHistoryStore::Create(40000);
    store->SetProjectPath(folder.path() / "line1.hmi");
    for (auto _ : state) {
        AppendAll(*store, 2000, [](hmi::AlarmHistoryStore& s, std::int64_t i) { return s.Append(Alarm(i)); });
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
// The calling thread sleeps for much of the run, so its CPU time would inflate the rate;
// UseRealTime bases items per second on the wall clock.
BENCHMARK(BM_AlarmAppends)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_AuditAppends(benchmark::State& state) {
    BenchFolder folder;
    auto store = hmi::ActionHistoryStore::Create(20000);
    store->SetProjectPath(folder.path() / "line1.hmi");
    for (auto _ : state) {
        AppendAll(*store, 2000, [](hmi::ActionHistoryStore& s, std::int64_t i) { return s.Append(Audit(i)); });
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_AuditAppends)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Batches of state.range(0) samples; items are samples.
void BM_TrendAppends(benchmark::State& state) {
    BenchFolder folder;
    auto store = hmi::TrendStore::Create(200000);
    store->SetProjectPath(folder.path() / "line1.hmi");
    const auto samples = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // One Append hands over a whole batch, so with 16 samples an iteration makes 2000 calls
        // but stores 32000 samples. That is why the item count below is multiplied by the batch
        // size.
        AppendAll(*store, 2000, [samples](hmi::TrendStore& s, std::int64_t i) { return s.Append(Batch(i, samples)); });
    }
    state.SetItemsProcessed(state.iterations() * 2000 * state.range(0));
}
BENCHMARK(BM_TrendAppends)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The yardstick: one connection, the alarm store's pragmas, one row per IMMEDIATE transaction.
void BM_PlainSqliteSingleRowCommits(benchmark::State& state) {
    BenchFolder folder;
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder.path() / "plain.sqlite").c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // These settings must stay equal to the store's, or the ratio compares durability settings
    // instead of overhead. In WAL mode, synchronous=FULL syncs the log at each commit, which is
    // the cost being measured. The negative cache_size is in KiB, so -2048 means 2 MiB.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=256; "
                 "PRAGMA journal_size_limit=8388608; PRAGMA max_page_count=32768; PRAGMA cache_size=-2048;"
                 "CREATE TABLE events(id INTEGER PRIMARY KEY AUTOINCREMENT,seq TEXT NOT NULL,rule INTEGER NOT NULL,"
                 "event INTEGER NOT NULL,time TEXT NOT NULL,address TEXT NOT NULL,content TEXT NOT NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // Prepared once and reused, so parsing the INSERT stays out of the timed loop.
    sqlite3_prepare_v2(db, "INSERT INTO events(seq,rule,event,time,address,content) VALUES(?,?,?,?,?,?)", -1, &insert,
                       nullptr);
    std::int64_t seq = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2000; ++i) {
            const hmi::AlarmEvent event = Alarm(static_cast<std::uint64_t>(++seq));
            // The seq column is TEXT, so the number is converted before it is bound.
            const std::string seq_text = std::to_string(event.seq);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_text(insert, 1, seq_text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, event.rule);
            sqlite3_bind_int64(insert, 3, event.kind);
            sqlite3_bind_text(insert, 4, event.time.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, event.address.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 6, event.content.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A stepped statement must be reset before new values can be bound to it; without this
            // the next round's binds fail with SQLITE_MISUSE.
            sqlite3_reset(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    // The statement has to go first: sqlite3_close refuses with SQLITE_BUSY while one is still
    // open.
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(BM_PlainSqliteSingleRowCommits)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The GUI thread's share of one alarm append; the worker is let catch up outside the timing.
void BM_AlarmAppendCallOnGuiThread(benchmark::State& state) {
    BenchFolder folder;
    auto store = hmi::AlarmHistoryStore::Create(40000);
    store->SetProjectPath(folder.path() / "line1.hmi");
    // Built once outside the loop, so that only Append is timed and not the string building in
    // Alarm.
    const hmi::AlarmEvent event = Alarm(1);
    std::int64_t since_drain = 0;
    for (auto _ : state) {
        // Draining at every 512th iteration leaves at most 512 appends between drains, half of the
        // 1024 that fill the queue, so the timed calls should not meet a full one. The 20000
        // iterations pause 39 times.
        if (++since_drain == 512) {
            state.PauseTiming();
            AwaitQueue(*store);
            since_drain = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(store->Append(event));
    }
    state.counters["not_saved"] = static_cast<double>(store->Stats().not_saved);
}
BENCHMARK(BM_AlarmAppendCallOnGuiThread)->Iterations(20000);

void FillAlarms(const fs::path& project, std::int64_t rows) {
    auto store = hmi::AlarmHistoryStore::Create(40000);
    store->SetProjectPath(project);
    // One append through the store makes it create the file and table; the rest is inserted
    // directly, which is much quicker. The recursion therefore starts at 2: for 40000 rows it adds
    // 2 to 40000, which with this one makes 40000.
    store->Append(Alarm(0));
    AwaitQueue(*store);
    sqlite3* db = nullptr;
    // Must match the path the store derives from the project, here alarm_history/line1.hmi.sqlite
    // beside line1.hmi. sqlite3_open creates a missing file, so a mismatch would leave the queried
    // database with a single row.
    sqlite3_open((project.parent_path() / "alarm_history" / (project.filename().string() + ".sqlite")).c_str(), &db);
    const std::string fill = Numbered("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<",
                                      static_cast<std::uint64_t>(rows)) +
                             ") INSERT INTO events(seq,rule,event,time,address,content) SELECT i,1+i%50,i%5,"
                             "printf('2024-05-%02d 08:00:00',1+i%28),'D'||(100+i%50),'温度高于上限 '||i FROM n;";
    // A single INSERT is a single transaction, so all the rows cost one commit.
    sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_AlarmQueryPageAtRetainedMaximum(benchmark::State& state) {
    BenchFolder folder;
    FillAlarms(folder.path() / "line1.hmi", 40000);
    auto store = hmi::AlarmHistoryStore::Create(40000);
    store->SetProjectPath(folder.path() / "line1.hmi");
    hmi::AlarmHistoryQuery filter;
    filter.limit = 200;
    if (state.range(0) == 1) {
        // Only row 12345 contains this text, since the numbers end at 40000, so matches can never
        // fill the page of 200 and end the search early.
        filter.text = "上限 12345";  // a text filter reads every row
    } else if (state.range(0) == 2) {
        filter.before_id = 20000;  // a page in the middle
    }
    for (auto _ : state) {
        const hmi::AlarmHistoryPage page = store->Query(filter).get();
        benchmark::DoNotOptimize(page.rows.data());
        // A failed query could return quickly and pass for a good time, so it marks the run as an
        // error.
        if (!page.error.empty()) {
            state.SkipWithError(page.error.c_str());
        }
    }
}
BENCHMARK(BM_AlarmQueryPageAtRetainedMaximum)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrendQueryAtRetainedMaximum(benchmark::State& state) {
    BenchFolder folder;
    const fs::path project = folder.path() / "line1.hmi";
    {
        // This scope destroys the first store before the file is filled directly, so the two never
        // hold it together.
        auto store = hmi::TrendStore::Create(200000);
        store->SetProjectPath(project);
        store->Append(Batch(0, 1));
        AwaitQueue(*store);
    }
    sqlite3* db = nullptr;
    sqlite3_open((folder.path() / "trend_history/line1.hmi.sqlite").c_str(), &db);
    // Sixteen rows share each second, one per tag: rows 32 to 47 lie 2000 ms after the base time
    // and carry tags 1 to 16. Each tag thus has about 12500 rows, and 1000 rows of tag 7 are
    // spread over some 16000 rows of the table.
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<200000) "
                 "INSERT INTO samples(time,tag,value,good,name,binding) "
                 "SELECT 1714550400000+(i/16)*1000,1+i%16,i*0.5,1,'变量'||(1+i%16),'dev1|D'||(100+i%16)||'|3' FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto store = hmi::TrendStore::Create(200000);
    store->SetProjectPath(project);
    hmi::TrendQuery filter;
    filter.limit = static_cast<int>(state.range(0));
    filter.tag = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const hmi::TrendPage page = store->Query(filter).get();
        benchmark::DoNotOptimize(page.samples.data());
        if (!page.error.empty()) {
            state.SkipWithError(page.error.c_str());
        }
    }
}
BENCHMARK(BM_TrendQueryAtRetainedMaximum)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 7})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// From a queue of 1024 alarm appends to the destructor's return.
void BM_AlarmShutdownDrainOfFullQueue(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        auto store = hmi::AlarmHistoryStore::Create(40000);
        store->SetProjectPath(folder.path() / "line1.hmi");
        // Waiting for a first event gets the database created and written to before the queue is
        // filled, so that set-up is not part of the drain.
        store->Append(Alarm(0));
        AwaitQueue(*store);
        std::uint64_t seq = 0;
        // Appends faster than the worker writes until one is refused; that last event is not
        // queued.
        while (store->Append(Alarm(++seq))) {
        }
        // The worker keeps writing while the queue fills, so the number really left is recorded.
        // Each iteration overwrites it, and the last one's is reported.
        state.counters["queued"] = static_cast<double>(store->Stats().pending);
        state.ResumeTiming();
        // Destroying the store explicitly runs its drain here, while the folder still exists.
        store.reset();
    }
}
BENCHMARK(BM_AlarmShutdownDrainOfFullQueue)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
