#include "history/history_database.h"

#include <sqlite3.h>
#include <cstdint>
#include <stdexcept>

#include "history/sql_statement.h"
#include "platform/held_folder.h"
#include "platform/network_file_system.h"

namespace hmi {

namespace {

constexpr const char* kFolderRefused = "历史数据库目录或文件是他人放置的链接，未打开";

// The database file, when there, is a file of that folder and not a link to one elsewhere.
bool IsFileOrMissing(const platform::HeldFolder& folder, const std::string& name) {
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::symlink_status(folder.PathOf(name), error).type();
    return type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular;
}

}  // namespace

void HistoryConnection::Open(const std::filesystem::path& database) {
    if (connection_ != nullptr && open_path_ == database) {
        return;
    }
    Close();
    if (platform::IsOnNetworkFileSystem(database.parent_path())) {
        throw std::runtime_error(settings_.network_share_text);
    }
    // The project's folder may be one that another user can write: the history folder is made or
    // opened there without following a link (unless only this user could have put it), and the
    // database file itself is never a link.
    const std::filesystem::path project_folder = database.parent_path().parent_path();
    std::filesystem::create_directories(project_folder);
    const platform::HeldFolder project = platform::HeldFolder::Open(project_folder);
    const std::string folder_name = database.parent_path().filename().string();
    platform::HeldFolder folder =
        project.IsOpen() ? project.OpenOrCreateFolder(folder_name, 0777) : platform::HeldFolder();
    if (!folder.IsOpen() && project.IsOpen() && project.OnlyOwnerWrites())
        folder = platform::HeldFolder::Open(project.PathOf(folder_name));
    if (!folder.IsOpen() || !IsFileOrMissing(folder, database.filename().string()))
        throw std::runtime_error(kFolderRefused);
    sqlite3* connection = nullptr;
    const int opened = sqlite3_open_v2(database.c_str(), &connection,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        const SqliteError error(opened, connection != nullptr ? sqlite3_errmsg(connection) : settings_.fallback_error);
        sqlite3_close(connection);
        throw error;
    }
    // What was opened by name must be the folder checked above.
    if (platform::HeldFolder::Open(database.parent_path()).identity() != folder.identity()) {
        sqlite3_close(connection);
        throw std::runtime_error(kFolderRefused);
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
