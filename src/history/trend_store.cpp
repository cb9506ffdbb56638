/*
 * Stores trend samples in SQLite and reads them back as pages or CSV exports. The public methods
 * check their input, pack it into a TrendJob and hand it to the queue of HistoryStoreCore; the Run
 * overrides do the database work for such a job. Row ids give the order of insertion, and both
 * retention and "newest first" rest on them rather than on sample times. Each append inserts and
 * prunes in one transaction, so a failure leaves the stored samples unchanged.
 */
#include "history/trend_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "history/history_csv_cell.h"
#include "history/history_csv_file.h"
#include "platform/process_id.h"

namespace hmi {
namespace {

// The page limit counts pages, so it fixes the file size only together with the required page
// size: 32768 pages of 4096 bytes are 128 MiB. A negative cache_size is in KiB, here 2 MiB. The
// schema uses IF NOT EXISTS and can run again on an existing database.
const HistoryStoreSettings kTrendStoreSettings{
    .folder = "trend_history",
    .history_name = "趋势",
    .queue_limit = 256,
    .failure_prefix = "趋势任务失败：",
    .unsaved_text = "先保存工程才能记录趋势",
    .queue_full_text = "趋势队列已满，本次任务未接受",
    .drop_queued_appends_after_failure = true,
    .retry_busy_appends = false,
    .database =
        {
            .busy_timeout_ms = 1000,
            .require_page_size_4096 = true,
            .pragma_script = "PRAGMA trusted_schema=OFF; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                             "PRAGMA max_page_count=32768; PRAGMA journal_size_limit=8388608; "
                             "PRAGMA wal_autocheckpoint=256; PRAGMA cache_size=-2048;",
            .schema_script =
                "CREATE TABLE IF NOT EXISTS samples(id INTEGER PRIMARY KEY AUTOINCREMENT,time INTEGER NOT NULL,"
                "tag INTEGER NOT NULL,value REAL,good INTEGER NOT NULL,name TEXT NOT NULL,"
                "binding TEXT NOT NULL); CREATE INDEX IF NOT EXISTS sample_time ON samples(time); "
                "PRAGMA user_version=1;",
            .fallback_error = "数据库不可用",
            .network_share_text = "趋势数据库只支持本地磁盘",
            .newer_version_text = "趋势数据库版本不兼容",
            .page_size_text = "趋势数据库页大小不兼容，未修改",
        },
};

// Newest means last inserted: after the clock is set back, later samples still come first although
// their times are lower. ?3=0 switches the tag test off.
constexpr const char* kTrendSelect =
    "SELECT time,tag,value,good,name,binding FROM samples WHERE time>=?1 AND time<=?2 AND (?3=0 OR tag=?3) "
    "ORDER BY id DESC LIMIT ?4";
// The same rows read newest first along the row ids ("+time" keeps the planner off the time
// index). Through the index, a wide window sorts every sample in it before the first row comes:
// about 200 ms at 200 000 samples, where this stops after one page.
constexpr const char* kTrendSelectAlongIds =
    "SELECT time,tag,value,good,name,binding FROM samples WHERE +time>=?1 AND +time<=?2 AND (?3=0 OR tag=?3) "
    "ORDER BY id DESC LIMIT ?4";
// Windows holding at least this many pages' worth of samples are read along the row ids.
constexpr std::int64_t kWideWindowPages = 4;

// Above this many pages with little free room, the oldest block is dropped so that the file never
// reaches its 32768-page limit.
constexpr std::int64_t kPruneAbovePages = 32000;
// At 4096 bytes a page this is 1 MiB of reusable room, far more than one batch of 16 samples
// needs.
constexpr std::int64_t kPruneBelowFreePages = 256;

// A bad sample may carry NaN or infinity, since its value is not stored.
bool HasValidValue(const TrendSample& sample) {
    return sample.tag >= 1 && sample.time_ms >= 0 && (!sample.good || std::isfinite(sample.value));
}

bool HasStorableTexts(const TrendSample& sample) { return sample.name.size() <= 256 && sample.binding.size() <= 4096; }

void BindTrendQuery(SqlStatement& select, const TrendQuery& filter, std::int64_t limit) {
    select.BindInt64(1, filter.from_ms);
    select.BindInt64(2, filter.to_ms);
    select.BindInt64(3, filter.tag);
    select.BindInt64(4, limit);
}

TrendSample ReadSample(const SqlStatement& select) {
    TrendSample sample;
    sample.time_ms = select.ColumnInt64(0);
    sample.tag = static_cast<int>(select.ColumnInt64(1));
    sample.value = select.ColumnDouble(2);
    sample.good = select.ColumnInt64(3) != 0;
    sample.name = select.ColumnText(4);
    sample.binding = select.ColumnText(5);
    return sample;
}

// 17 significant digits let any double be read back exactly, and to_chars ignores the locale, so
// the decimal point never turns into a comma that would split the cell. The longest result has 24
// characters.
std::string NumberText(double value) {
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::unique_ptr<TrendStore> TrendStore::Create(std::size_t retained_rows) {
    return std::make_unique<TrendStore>(retained_rows);
}

// Virtual calls reach the overrides below only once the base is built, so the worker is started in
// this body. The destructor stops it before the derived part is gone.
TrendStore::TrendStore(std::size_t retained_rows)
    : HistoryStoreCore(kTrendStoreSettings, std::clamp<std::size_t>(retained_rows, 16, 200000)) {
    StartWorker();
}

TrendStore::~TrendStore() { StopWorker(); }

// Of three samples with one 300-byte name, two are queued and one is counted as refused. A tag of
// 0 or a good sample holding NaN refuses all three.
bool TrendStore::Append(std::vector<TrendSample> batch) {
    if (batch.empty() || batch.size() > kMaxBatchSamples || !std::all_of(batch.begin(), batch.end(), HasValidValue)) {
        CountRefused(batch.size(), "趋势样本无效");
        return false;
    }
    // One over-long tag name must not cost the other tags their sample.
    const auto storable = std::stable_partition(batch.begin(), batch.end(), HasStorableTexts);
    const std::size_t refused = static_cast<std::size_t>(batch.end() - storable);
    batch.erase(storable, batch.end());
    if (refused > 0) {
        CountRefused(refused, "趋势样本无效");
    }
    if (batch.empty()) {
        return false;
    }
    TrendJob job;
    job.samples = std::move(batch);
    return Enqueue(std::move(job));
}

std::future<TrendPage> TrendStore::Query(const TrendQuery& filter) {
    TrendJob job;
    job.query = filter;
    return EnqueueQuery(std::move(job), filter.IsValid(), "趋势查询未接受：检查工程、范围及队列");
}

std::future<std::string> TrendStore::Export(const TrendQuery& filter, std::filesystem::path target) {
    TrendJob job;
    job.query = filter;
    job.target = std::move(target);
    return EnqueueExport(std::move(job), filter.IsValid(), "趋势导出未接受：检查工程、范围及队列");
}

void TrendStore::RunAppend(const TrendJob& job) {
    // Opened before the page counts are read, so no other connection can write between the check
    // and the inserts.
    WriteTransaction transaction(connection(), fallback_error());
    const std::int64_t pages = QueryInt64(connection(), "PRAGMA page_count", fallback_error());
    const std::int64_t free_pages = QueryInt64(connection(), "PRAGMA freelist_count", fallback_error());
    // Deleted rows leave their pages on the free list without shrinking the file. Judged by the
    // page count alone, every later append would drop another 4096 rows, so the free room is
    // checked too.
    if (pages > kPruneAbovePages && free_pages < kPruneBelowFreePages) {
        ExecSql(connection(), "DELETE FROM samples WHERE id IN (SELECT id FROM samples ORDER BY id LIMIT 4096)",
                fallback_error());
    }
    SqlStatement insert(connection(), "INSERT INTO samples(time,tag,value,good,name,binding) VALUES(?,?,?,?,?,?)",
                        fallback_error());
    for (const TrendSample& sample : job.samples) {
        insert.BindInt64(1, sample.time_ms);
        insert.BindInt64(2, sample.tag);
        // SQLite would store NaN as NULL; a bad sample gets 0.0 and is told apart by its good
        // column.
        insert.BindDouble(3, sample.good ? sample.value : 0.0);
        insert.BindInt64(4, sample.good ? 1 : 0);
        insert.BindText(5, sample.name);
        insert.BindText(6, sample.binding);
        insert.Step();
        // SQLite refuses to bind to a statement that was stepped and not reset.
        insert.Reset();
    }
    // With 16 retained rows and a highest id of 100, ids up to 84 go and 85 to 100 stay.
    // AUTOINCREMENT keeps ids rising, so this range is the oldest rows.
    SqlStatement prune(connection(), "DELETE FROM samples WHERE id<=(SELECT max(id)-? FROM samples)", fallback_error());
    prune.BindInt64(1, static_cast<std::int64_t>(retained_rows()));
    prune.Step();
    transaction.Commit();
    const std::size_t count = job.samples.size();
    // Counted after the commit, so rows that were rolled back never show as saved.
    UpdateStats([count](TrendStoreStats& stats) { stats.saved += count; });
}

TrendPage TrendStore::RunQuery(const TrendJob& job) {
    TrendPage page;
    // A limit of 100 gives 4 * 101 = 404. The inner LIMIT below stops the count there, so
    // measuring a huge window stays cheap. The tag is left out of this count.
    const std::int64_t wide = kWideWindowPages * (job.query.limit + 1);
    SqlStatement window(connection(),
                        "SELECT count(*) FROM (SELECT 1 FROM samples WHERE time>=?1 AND time<=?2 LIMIT ?3)",
                        fallback_error());
    window.BindInt64(1, job.query.from_ms);
    window.BindInt64(2, job.query.to_ms);
    window.BindInt64(3, wide);
    const bool along_ids = window.Step() && window.ColumnInt64(0) >= wide;
    SqlStatement select(connection(), along_ids ? kTrendSelectAlongIds : kTrendSelect, fallback_error());
    // One row more than the page holds is requested; if it arrives, it is dropped and only sets
    // has_more.
    BindTrendQuery(select, job.query, job.query.limit + 1);
    while (select.Step()) {
        if (page.samples.size() >= static_cast<std::size_t>(job.query.limit)) {
            page.has_more = true;
            break;
        }
        page.samples.push_back(ReadSample(select));
    }
    // Rows arrive newest first, but a page is promised oldest first.
    std::reverse(page.samples.begin(), page.samples.end());
    return page;
}

std::string TrendStore::RunExport(const TrendJob& job) {
    if (!HasCsvExtension(job.target)) {
        throw std::runtime_error("只允许导出CSV文件");
    }
    std::string suffix = ".";
    suffix += std::to_string(platform::CurrentProcessId());
    suffix += ".trend.tmp";
    // The suffix is added to the whole path, so the temporary file lies beside the target: "a.csv"
    // gives "a.csv.1234.trend.tmp" in process 1234.
    std::filesystem::path temporary = job.target;
    temporary += suffix;
    HistoryCsvFile file(job.target, temporary, "UTC毫秒,变量编号,变量名,数值,质量,绑定", "导出失败，原文件未替换");
    SqlStatement select(connection(), kTrendSelect, fallback_error());
    // An export is bounded by the retained rows, not by query.limit, although IsValid still checks
    // that limit. Rows stay newest first, unlike in a page.
    BindTrendQuery(select, job.query, static_cast<std::int64_t>(retained_rows()));
    std::string row;
    while (select.Step()) {
        const TrendSample sample = ReadSample(select);
        row = std::to_string(sample.time_ms);
        row += ',' + std::to_string(sample.tag);
        row += ',' + HistoryCsvCell(sample.name);
        // A bad sample gets an empty cell, so its stored 0.0 cannot be taken for a measurement.
        row += ',' + (sample.good ? NumberText(sample.value) : std::string());
        row += sample.good ? ",有效" : ",无效";
        row += ',' + HistoryCsvCell(sample.binding);
        file.AddRow(row);
    }
    file.Commit(true);
    return "已导出 " + std::to_string(file.rows()) + " 条记录（时间倒序）";
}

}  // namespace hmi
