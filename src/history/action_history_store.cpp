/*
 * Stores a project's operation audit in a SQLite table and gives it back as pages or as a CSV
 * file. The public calls only check their input and queue a job; the Run overrides later do the
 * database work on the base class's connection. Pages and exports share one SELECT and one binder,
 * so a filter means the same in both.
 */
#include "history/action_history_store.h"

#include <sqlite3.h>
#include <algorithm>
#include <system_error>

#include "history/decimal_text.h"
#include "history/history_csv_cell.h"
#include "history/history_csv_file.h"
#include "history/history_date.h"

namespace hmi {
namespace {

// The schema script runs only while user_version is below 1 and sets it to 1 last, so editing its
// text changes nothing in databases that already have their schema. tick is TEXT because an
// unsigned 64-bit count can exceed SQLite's signed integers. page_size_text may stay empty, as it
// is used only when the 4096-byte page check is on.
const HistoryStoreSettings kActionStoreSettings{
    .folder = "action_history",
    .history_name = "操作审计",
    .queue_limit = 1024,
    .failure_prefix = "操作审计失败：",
    .unsaved_text = "工程尚未保存，动作仅保留本次会话",
    .queue_full_text = "动作审计后台队列已满",
    .drop_queued_appends_after_failure = false,
    .retry_busy_appends = true,
    .database =
        {
            .busy_timeout_ms = 250,
            .require_page_size_4096 = false,
            .pragma_script = "PRAGMA trusted_schema=OFF; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                             "PRAGMA wal_autocheckpoint=128; PRAGMA journal_size_limit=4194304; "
                             "PRAGMA max_page_count=16384;",
            .schema_script =
                "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY AUTOINCREMENT,tick TEXT NOT NULL,"
                "time TEXT NOT NULL,level INTEGER NOT NULL CHECK(level BETWEEN 0 AND 3),"
                "source TEXT NOT NULL,message TEXT NOT NULL); "
                "CREATE INDEX IF NOT EXISTS event_time ON events(time); PRAGMA user_version=1;",
            .fallback_error = "database unavailable",
            .network_share_text = "操作审计数据库须在本地磁盘",
            .newer_version_text = "操作审计数据库版本较新，拒绝覆盖",
            .page_size_text = "",
        },
};

// An empty text or 0 switches its condition off. The level filter is one above the stored level: 2
// finds stored 1, while 3 finds stored 2 and also 3. instr takes % and _ literally and tells upper
// from lower case.
constexpr const char* kActionSelect =
    "SELECT id,tick,time,level,source,message FROM events WHERE (?1='' OR time>=?1) AND (?2='' OR time<=?2) "
    "AND (?3=0 OR level=?3-1 OR (?3=3 AND level=3)) AND (?4='' OR instr(source,?4)>0 OR instr(message,?4)>0) AND (?5=0 "
    "OR id<?5) "
    "ORDER BY id DESC LIMIT ?6";

constexpr std::int64_t kMaxActionExportRows = 20000;

void BindActionQuery(SqlStatement& select, const ActionHistoryQuery& filter, std::int64_t before_id,
                     std::int64_t limit) {
    // A day widens to its first or last second, so from = to = 2024-05-01 covers 00:00:00 to
    // 23:59:59 of that day. The fixed-width form makes text order the same as time order.
    select.BindText(1, filter.from.empty() ? std::string() : filter.from + " 00:00:00");
    select.BindText(2, filter.to.empty() ? std::string() : filter.to + " 23:59:59");
    select.BindInt64(3, filter.level);
    select.BindText(4, filter.text);
    select.BindInt64(5, before_id);
    select.BindInt64(6, limit);
}

ActionHistoryRow ReadActionRow(const SqlStatement& select) {
    ActionHistoryRow row;
    row.id = select.ColumnInt64(0);
    row.event.tick_ms = ParseStoredDecimal(select.ColumnText(1), "会话计时");
    row.event.time = select.ColumnText(2);
    row.event.level = static_cast<int>(select.ColumnInt64(3));
    row.event.source = select.ColumnText(4);
    row.event.message = select.ColumnText(5);
    return row;
}

// The action trace records 0 info, 1 warning, 2 error; 3 is kept as error for rows that used it.
const char* LevelWord(std::int64_t level) {
    if (level >= 2) {
        return "错误";
    }
    return level == 1 ? "警告" : "信息";
}

}  // namespace

bool ActionHistoryQuery::IsValid() const {
    return ParseHistoryDate(from) && ParseHistoryDate(to) && (from.empty() || to.empty() || from <= to) && level >= 0 &&
           level <= 3 && before_id >= 0 && limit >= 1 && limit <= 500 && text.size() <= 256;
}

std::unique_ptr<ActionHistoryStore> ActionHistoryStore::Create(std::size_t retained_rows) {
    return std::make_unique<ActionHistoryStore>(retained_rows);
}

ActionHistoryStore::ActionHistoryStore(std::size_t retained_rows)
    : HistoryStoreCore(kActionStoreSettings, std::clamp<std::size_t>(retained_rows, 100, 20000)) {
    // Started in this class's constructor, once the base is complete, since the jobs end in the
    // overrides below.
    StartWorker();
}

// Stopped here because the overrides can no longer be reached once the base destructor runs.
ActionHistoryStore::~ActionHistoryStore() { StopWorker(); }

bool ActionHistoryStore::Append(ActionEvent entry) {
    // The level range matches the table's CHECK, so a bad level is refused here instead of failing
    // in the insert.
    if (!IsHistoryTimeText(entry.time) || entry.level < 0 || entry.level > 3 || entry.source.empty() ||
        entry.source.size() > 256 || entry.message.empty() || entry.message.size() > 2048) {
        CountRefused(1, "操作审计字段无效或过长");
        return false;
    }
    ActionHistoryJob job;
    job.event = std::move(entry);
    return Enqueue(std::move(job));
}

std::future<ActionHistoryPage> ActionHistoryStore::Query(ActionHistoryQuery filter) {
    ActionHistoryJob job;
    // Checked before the move, which leaves filter's texts unspecified.
    const bool valid = filter.IsValid();
    job.query = std::move(filter);
    return EnqueueQuery(std::move(job), valid, "筛选无效、工程未保存或后台队列已满");
}

std::future<std::string> ActionHistoryStore::Export(ActionHistoryQuery filter, std::filesystem::path target) {
    ActionHistoryJob job;
    const bool valid = filter.IsValid();
    job.query = std::move(filter);
    job.target = std::move(target);
    return EnqueueExport(std::move(job), valid, "导出未开始：请检查筛选、工程保存状态及后台队列");
}

void ActionHistoryStore::RunAppend(const ActionHistoryJob& job) {
    WriteTransaction transaction(connection(), fallback_error());
    SqlStatement insert(connection(), "INSERT INTO events(tick,time,level,source,message) VALUES(?,?,?,?,?)",
                        fallback_error());
    insert.BindText(1, std::to_string(job.event.tick_ms));
    insert.BindText(2, job.event.time);
    insert.BindInt64(3, job.event.level);
    insert.BindText(4, job.event.source);
    insert.BindText(5, job.event.message);
    insert.Step();
    // Pruned in the same transaction as the insert; the counters move only after the commit, so an
    // exception on the way leaves them unchanged.
    const int evicted = PruneEvents();
    transaction.Commit();
    CountSavedEvents(1, evicted);
}

ActionHistoryPage ActionHistoryStore::RunQuery(const ActionHistoryJob& job) {
    ActionHistoryPage page;
    page.total = static_cast<std::uint64_t>(QueryInt64(connection(), "SELECT count(*) FROM events", fallback_error()));
    SqlStatement select(connection(), kActionSelect, fallback_error());
    // Asks for one row more than the page holds: with a limit of 200, a 201st row shows that older
    // ones remain.
    BindActionQuery(select, job.query, job.query.before_id, job.query.limit + 1);
    page.has_more = ReadPageRows(select, job.query.limit, page.rows, ReadActionRow);
    return page;
}

std::string ActionHistoryStore::RunExport(const ActionHistoryJob& job) {
    if (!HasCsvExtension(job.target)) {
        return "导出目标必须是 .csv 文件";
    }
    std::error_code probe_error;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(job.target, probe_error));
    if (probe_error && probe_error != std::errc::no_such_file_or_directory) {
        throw std::filesystem::filesystem_error("导出目标无法检查", job.target, probe_error);
    }
    if (exists) {
        return "目标文件已存在，未覆盖；请另取文件名";
    }
    HistoryCsvFile file(job.target, EventExportTemporaryPath(job.target), "记录ID,时间,会话计时毫秒,级别,来源,说明",
                        "导出写入失败，原文件未改动");
    SqlStatement select(connection(), kActionSelect, fallback_error());
    // Starts from the newest row whatever page the filter was on, and asks for 20001 rows so that
    // the loop can tell a full export from one too large.
    BindActionQuery(select, job.query, 0, kMaxActionExportRows + 1);
    std::string row;
    while (select.Step()) {
        // rows() counts the rows already added, so the 20001st match throws before Commit and no
        // shortened export reaches the target.
        if (static_cast<std::int64_t>(file.rows()) >= kMaxActionExportRows) {
            throw std::runtime_error("匹配记录超过 20000 条，请缩小日期或文字筛选范围");
        }
        row = std::to_string(select.ColumnInt64(0));
        row += ',' + HistoryCsvCell(select.ColumnText(2));
        row += ',' + std::to_string(ParseStoredDecimal(select.ColumnText(1), "会话计时"));
        row += ',' + HistoryCsvCell(LevelWord(select.ColumnInt64(3)));
        row += ',' + HistoryCsvCell(select.ColumnText(4));
        row += ',' + HistoryCsvCell(select.ColumnText(5));
        file.AddRow(row);
    }
    // The check above only gives a clearer answer early; a file that appeared since then is met
    // here, where the move does not replace.
    file.Commit(false);
    return "已导出 " + std::to_string(file.rows()) + " 条操作审计记录";
}

}  // namespace hmi
