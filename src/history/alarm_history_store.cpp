/*
 * Stores a project's alarm events in a SQLite table and gives them back as pages or as a CSV file.
 * The public calls check their input and queue a job, and the Run overrides carry it out on the
 * base class's connection. An append job starts with one event but may have absorbed others while
 * it waited, so writing works on batches of jobs in one transaction. Pages and exports share one
 * SELECT and one binder.
 */
#include "history/alarm_history_store.h"

#include <sqlite3.h>
#include <algorithm>
#include <string_view>

#include "history/decimal_text.h"
#include "history/history_csv_cell.h"
#include "history/history_csv_file.h"
#include "history/history_date.h"

namespace hmi {
namespace {

// items_per_commit equals the most events one job can absorb. The schema script runs only while
// user_version is below 1, so editing its text does not alter databases that already have their
// schema. seq is TEXT because an unsigned 64-bit number can exceed SQLite's signed integers. The
// negative cache_size counts KiB, not pages: 2048 KiB.
const HistoryStoreSettings kAlarmStoreSettings{
    .folder = "alarm_history",
    .history_name = "报警历史",
    .queue_limit = 1024,
    .failure_prefix = "报警历史失败：",
    .unsaved_text = "工程尚未保存，报警仅保留在会话中",
    .queue_full_text = "报警后台队列已满，本次任务未接受",
    .drop_queued_appends_after_failure = false,
    .retry_busy_appends = true,
    .items_per_commit = AlarmHistoryJob::kMaxEvents,
    .database =
        {
            .busy_timeout_ms = 250,
            .require_page_size_4096 = false,
            .pragma_script = "PRAGMA trusted_schema=OFF; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                             "PRAGMA wal_autocheckpoint=256; PRAGMA journal_size_limit=8388608; "
                             "PRAGMA max_page_count=32768; PRAGMA cache_size=-2048;",
            .schema_script = "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY AUTOINCREMENT,seq TEXT NOT NULL,"
                             "rule INTEGER NOT NULL,event INTEGER NOT NULL CHECK(event BETWEEN 0 AND 4),"
                             "time TEXT NOT NULL,address TEXT NOT NULL,content TEXT NOT NULL); "
                             "CREATE INDEX IF NOT EXISTS event_time ON events(time); "
                             "CREATE INDEX IF NOT EXISTS event_rule ON events(rule,id); PRAGMA user_version=1;",
            .fallback_error = "database unavailable",
            .network_share_text = "报警数据库须位于本地磁盘，不支持网络共享路径",
            .newer_version_text = "报警数据库版本较新，拒绝覆盖",
            .page_size_text = "",
        },
};

// The event filter is not the stored kind: 0 takes every kind, 2 finds kind 1, and 4 finds kinds 3
// and 4 together. An empty text or a 0 switches its condition off. Newest first by id, so a page
// goes on from the smallest id of the one before.
constexpr const char* kAlarmSelect =
    "SELECT id,seq,rule,event,time,address,content FROM events WHERE (?1='' OR time>=?1) AND (?2='' OR time<=?2) "
    "AND (?3=0 OR rule=?3) AND (?4=0 OR (?4<4 AND event=?4-1) OR (?4=4 AND event>=3)) "
    "AND (?5='' OR instr(content,?5)>0 OR instr(address,?5)>0) AND (?6=0 OR id<?6) ORDER BY id DESC LIMIT ?7";

// Used as the export's LIMIT, so the newest 40000 matches are taken; the retained rows are clamped
// to the same number.
constexpr std::size_t kMaxAlarmExportRows = 40000;

void BindAlarmQuery(SqlStatement& select, const AlarmHistoryQuery& filter, std::int64_t before_id, std::int64_t limit) {
    // Stored times carry seconds, so a bare day would miss its own last day: to = 2024-05-01 is
    // bound as "2024-05-01 23:59:59".
    select.BindText(1, filter.from.empty() ? std::string() : filter.from + " 00:00:00");
    select.BindText(2, filter.to.empty() ? std::string() : filter.to + " 23:59:59");
    select.BindInt64(3, filter.rule);
    select.BindInt64(4, filter.event);
    select.BindText(5, filter.text);
    select.BindInt64(6, before_id);
    select.BindInt64(7, limit);
}

// The column numbers follow the order in kAlarmSelect and must change with it. A seq that is not a
// plain decimal throws instead of reading as 0.
AlarmHistoryRow ReadAlarmRow(const SqlStatement& select) {
    AlarmHistoryRow row;
    row.id = select.ColumnInt64(0);
    row.event.seq = ParseStoredDecimal(select.ColumnText(1), "报警序号");
    row.event.rule = static_cast<int>(select.ColumnInt64(2));
    row.event.kind = static_cast<int>(select.ColumnInt64(3));
    row.event.time = select.ColumnText(4);
    row.event.address = select.ColumnText(5);
    row.event.content = select.ColumnText(6);
    return row;
}

// The words stand in the order of AlarmEvent's kinds; a number outside 0..4 gives an empty cell
// rather than reading past the array.
std::string KindWord(std::int64_t kind) {
    static constexpr const char* kWords[] = {"发生", "恢复", "确认", "数据失效", "数据恢复"};
    return kind >= 0 && kind <= 4 ? kWords[kind] : "";
}

}  // namespace

bool AlarmHistoryQuery::IsValid() const {
    // event is checked against the filter's codes, not the stored kinds. The text limit counts
    // bytes, so Chinese text in UTF-8 reaches it at about 85 characters.
    return ParseHistoryDate(from) && ParseHistoryDate(to) && (from.empty() || to.empty() || from <= to) && rule >= 0 &&
           event >= 0 && event <= 4 && text.size() <= 256 && before_id >= 0 && limit >= 1 && limit <= 500;
}

std::unique_ptr<AlarmHistoryStore> AlarmHistoryStore::Create(std::size_t retained_rows) {
    return std::make_unique<AlarmHistoryStore>(retained_rows);
}

AlarmHistoryStore::AlarmHistoryStore(std::size_t retained_rows)
    : HistoryStoreCore(kAlarmStoreSettings, std::clamp<std::size_t>(retained_rows, 10, 40000)) {
    // Started only here, as the worker's jobs need this class's overrides; the destructor stops it
    // for the same reason.
    StartWorker();
}

AlarmHistoryStore::~AlarmHistoryStore() { StopWorker(); }

bool AlarmHistoryStore::Append(const AlarmEvent& event) {
    // An empty address or content is accepted, unlike the audit's source and message. The kind
    // range matches the table's CHECK.
    if (event.rule < 1 || event.kind < 0 || event.kind > 4 || !IsHistoryTimeText(event.time) ||
        event.address.size() > 256 || event.content.size() > 2048) {
        CountRefused(1, "报警记录字段无效或过长，未保存");
        return false;
    }
    AlarmHistoryJob job;
    job.events.push_back(event);
    return Enqueue(std::move(job));
}

std::future<AlarmHistoryPage> AlarmHistoryStore::Query(AlarmHistoryQuery filter) {
    AlarmHistoryJob job;
    const bool valid = filter.IsValid();
    job.query = std::move(filter);
    return EnqueueQuery(std::move(job), valid, "日期/筛选无效、工程未保存或后台队列已满");
}

std::future<std::string> AlarmHistoryStore::Export(AlarmHistoryQuery filter, std::filesystem::path target) {
    AlarmHistoryJob job;
    const bool valid = filter.IsValid();
    job.query = std::move(filter);
    job.target = std::move(target);
    return EnqueueExport(std::move(job), valid, "导出未开始：请检查日期、工程保存状态及后台队列");
}

// A single job takes the batch path as a list of one, so both ways of appending write, prune and
// count alike.
void AlarmHistoryStore::RunAppend(const AlarmHistoryJob& job) { RunAppends({job}); }

// Everything in the batch shares one commit, which spares a burst a disk sync for each event. An
// event that throws ends the batch before the commit; AlarmHistoryJob::Split exists to give each
// event a job of its own.
void AlarmHistoryStore::RunAppends(const std::vector<AlarmHistoryJob>& jobs) {
    WriteTransaction transaction(connection(), fallback_error());
    SqlStatement insert(connection(), "INSERT INTO events(seq,rule,event,time,address,content) VALUES(?,?,?,?,?,?)",
                        fallback_error());
    std::size_t saved = 0;
    for (const AlarmHistoryJob& job : jobs) {
        for (const AlarmEvent& event : job.events) {
            insert.BindText(1, std::to_string(event.seq));
            insert.BindInt64(2, event.rule);
            insert.BindInt64(3, event.kind);
            insert.BindText(4, event.time);
            insert.BindText(5, event.address);
            insert.BindText(6, event.content);
            insert.Step();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the next event needs this.
            insert.Reset();
        }
        saved += job.events.size();
    }
    // Pruned once for the batch, after its last insert, and before the commit so that both take
    // effect together.
    const int evicted = PruneEvents();
    transaction.Commit();
    CountSavedEvents(saved, evicted);
}

AlarmHistoryPage AlarmHistoryStore::RunQuery(const AlarmHistoryJob& job) {
    AlarmHistoryPage page;
    page.total = static_cast<std::uint64_t>(QueryInt64(connection(), "SELECT count(*) FROM events", fallback_error()));
    SqlStatement select(connection(), kAlarmSelect, fallback_error());
    // The extra row is what shows that more follow: a limit of 200 asks for 201.
    BindAlarmQuery(select, job.query, job.query.before_id, job.query.limit + 1);
    page.has_more = ReadPageRows(select, job.query.limit, page.rows, ReadAlarmRow);
    return page;
}

std::string AlarmHistoryStore::RunExport(const AlarmHistoryJob& job) {
    if (!HasCsvExtension(job.target)) {
        return "导出目标必须是.csv文件";
    }
    HistoryCsvFile file(job.target, EventExportTemporaryPath(job.target), "记录ID,时间,报警编号,事件,地址,内容",
                        "导出写入或替换失败，原文件未改动");
    SqlStatement select(connection(), kAlarmSelect, fallback_error());
    // The page position and page size of the filter do not apply to an export, so before_id is 0.
    BindAlarmQuery(select, job.query, 0, static_cast<std::int64_t>(kMaxAlarmExportRows));
    std::string row;
    while (select.Step()) {
        row = std::to_string(select.ColumnInt64(0));
        row += ',' + HistoryCsvCell(select.ColumnText(4));
        row += ',' + std::to_string(select.ColumnInt64(2));
        row += ',' + HistoryCsvCell(KindWord(select.ColumnInt64(3)));
        row += ',' + HistoryCsvCell(select.ColumnText(5));
        row += ',' + HistoryCsvCell(select.ColumnText(6));
        file.AddRow(row);
    }
    // Replaces an existing export, but only once every row is written; an exception before this
    // leaves the old file in place.
    file.Commit(true);
    return "已导出 " + std::to_string(file.rows()) + " 条历史事件";
}

}  // namespace hmi
