#include "history/history_database.h"

#include <sqlite3.h>
#include <cstdint>
#include <stdexcept>

#include "history/sql_statement.h"
#include "platform/network_file_system.h"

namespace hmi {

void HistoryConnection::Open(const std::filesystem::path& database) {
    if (connection_ != nullptr && open_path_ == database) {
        return;
    }
    Close();
    if (platform::IsOnNetworkFileSystem(database.parent_path())) {
        throw std::runtime_error(settings_.network_share_text);
    }
    std::filesystem::create_directories(database.parent_path());
    sqlite3* connection = nullptr;
    const int opened = sqlite3_open_v2(database.c_str(), &connection,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        const SqliteError error(opened, connection != nullptr ? sqlite3_errmsg(connection) : settings_.fallback_error);
        sqlite3_close(connection);
        throw error;
    }
    connection_ = connection;
    sqlite3_busy_timeout(connection_, settings_.busy_timeout_ms);
    sqlite3_limit(connection_, SQLITE_LIMIT_LENGTH, 16384);
    // Every check that can refuse the file runs before anything is written to it: switching the
    // journal mode alone rewrites the file header.
    ExecSql(connection_, "PRAGMA trusted_schema=OFF;", settings_.fallback_error);
    if (settings_.require_page_size_4096 &&
        QueryInt64(connection_, "PRAGMA page_size", settings_.fallback_error) != 4096) {
        throw std::runtime_error(settings_.page_size_text);
    }
    const std::int64_t version = QueryInt64(connection_, "PRAGMA user_version", settings_.fallback_error);
    if (version > 1) {
        throw std::runtime_error(settings_.newer_version_text);
    }
    ExecSql(connection_, settings_.pragma_script, settings_.fallback_error);
    // Setting the version takes the write lock, so a database that has its schema is opened (and
    // read) while another program writes to it.
    if (version < 1) {
        ExecSql(connection_, settings_.schema_script, settings_.fallback_error);
    }
    open_path_ = database;
}

void HistoryConnection::Close() {
    if (connection_ != nullptr) {
        sqlite3_close(connection_);
        connection_ = nullptr;
    }
    open_path_.clear();
}

}  // namespace hmi
