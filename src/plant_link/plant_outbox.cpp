#include "plant_link/plant_outbox.h"

#include <sqlite3.h>

#include "history/sql_statement.h"

#include <algorithm>

namespace hmi::plant_link {

namespace {

constexpr const char* kFailure = "厂级消息缓存数据库操作失败";

const HistoryDatabaseSettings& OutboxDatabaseSettings() {
    static const HistoryDatabaseSettings settings = [] {
        HistoryDatabaseSettings s;
        s.busy_timeout_ms = 2000;
        // A message is taken only once it is on the disk: a power cut loses nothing acknowledged.
        s.pragma_script = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;";
        s.schema_script =
            "CREATE TABLE IF NOT EXISTS outbox(id INTEGER PRIMARY KEY AUTOINCREMENT, created_ms INTEGER NOT NULL, "
            "metrics BLOB NOT NULL);"
            "CREATE TABLE IF NOT EXISTS outbox_counts(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
            "INSERT OR IGNORE INTO outbox_counts VALUES('dropped', 0);"
            "PRAGMA user_version=1;";
        s.fallback_error = kFailure;
        s.network_share_text = "厂级消息缓存位于网络共享目录，未打开";
        s.newer_version_text = "厂级消息缓存由更新版本的程序创建，未打开";
        s.page_size_text = kFailure;
        return s;
    }();
    return settings;
}

// Commits on success, rolls back when the work throws.
template <typename Work>
auto InTransaction(sqlite3* connection, Work&& work) {
    ExecSql(connection, "BEGIN IMMEDIATE;", kFailure);
    try {
        auto result = work();
        ExecSql(connection, "COMMIT;", kFailure);
        return result;
    } catch (...) {
        try {
            ExecSql(connection, "ROLLBACK;", kFailure);
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

PlantOutbox::PlantOutbox(std::filesystem::path database, std::size_t capacity)
    : database_(std::move(database)), capacity_(capacity), connection_(OutboxDatabaseSettings()) {}

void PlantOutbox::Open() {
    if (connection_.get() == nullptr) count_.reset();
    connection_.Open(database_);
    // The history's connection holds rows of at most 16 KiB; the outbox's rows may be larger.
    sqlite3_limit(connection_.get(), SQLITE_LIMIT_LENGTH, kLargestRowBytes);
    if (!count_)
        count_ = static_cast<std::size_t>(QueryInt64(connection_.get(), "SELECT COUNT(*) FROM outbox", kFailure));
}

std::size_t PlantOutbox::Append(const std::vector<OutboxMessage>& messages) {
    Open();
    sqlite3* db = connection_.get();
    const std::size_t count = *count_ + messages.size();
    const std::size_t dropped = InTransaction(db, [&] {
        SqlStatement insert(db, "INSERT INTO outbox(created_ms, metrics) VALUES(?1, ?2)", kFailure);
        for (const auto& message : messages) {
            insert.BindInt64(1, message.created_ms);
            insert.BindText(2, message.metrics);
            insert.Step();
            insert.Reset();
        }
        if (count <= capacity_) return std::size_t{0};
        const std::size_t excess = count - capacity_;
        SqlStatement drop(db, "DELETE FROM outbox WHERE id IN (SELECT id FROM outbox ORDER BY id LIMIT ?1)", kFailure);
        drop.BindInt64(1, static_cast<std::int64_t>(excess));
        drop.Step();
        SqlStatement counted(db, "UPDATE outbox_counts SET value = value + ?1 WHERE name = 'dropped'", kFailure);
        counted.BindInt64(1, static_cast<std::int64_t>(excess));
        counted.Step();
        return excess;
    });
    count_ = count - dropped;
    return dropped;
}

std::vector<OutboxMessage> PlantOutbox::Oldest(std::size_t count, std::int64_t after_id) {
    Open();
    SqlStatement select(connection_.get(),
                        "SELECT id, created_ms, metrics FROM outbox WHERE id > ?1 ORDER BY id LIMIT ?2", kFailure);
    select.BindInt64(1, after_id);
    select.BindInt64(2, static_cast<std::int64_t>(count));
    std::vector<OutboxMessage> messages;
    while (select.Step()) {
        messages.push_back({select.ColumnInt64(0), select.ColumnInt64(1), select.ColumnText(2)});
    }
    return messages;
}

void PlantOutbox::Remove(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    Open();
    sqlite3* db = connection_.get();
    const std::size_t removed = InTransaction(db, [&] {
        SqlStatement remove(db, "DELETE FROM outbox WHERE id = ?1", kFailure);
        std::size_t changes = 0;
        for (const std::int64_t id : ids) {
            remove.BindInt64(1, id);
            remove.Step();
            remove.Reset();
            changes += static_cast<std::size_t>(sqlite3_changes(db));
        }
        return changes;
    });
    *count_ -= std::min(removed, *count_);
}

std::size_t PlantOutbox::Count() {
    Open();
    return *count_;
}

std::uint64_t PlantOutbox::Dropped() {
    Open();
    return static_cast<std::uint64_t>(
        QueryInt64(connection_.get(), "SELECT value FROM outbox_counts WHERE name = 'dropped'", kFailure));
}

}  // namespace hmi::plant_link
