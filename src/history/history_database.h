#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/held_folder.h"

struct sqlite3;

namespace hmi {

// How one store opens its database, and the texts it refuses a database with.
struct HistoryDatabaseSettings {
    int busy_timeout_ms = 0;
    bool require_page_size_4096 = false;
    const char* pragma_script = "";
    const char* schema_script = "";
    const char* fallback_error = "";
    const char* network_share_text = "";
    const char* newer_version_text = "";
    const char* page_size_text = "";
};

// The database is not used at all, whatever the store is asked next: its folder or file is not one
// only this user can change, lies on a network share, or was made by a newer version. The operator
// has no such history until it is mended, so the store tells it apart from a failed job.
class HistoryRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The worker's one connection: opened lazily for a path, kept while jobs name the same path,
// closed after a failure so that the next job starts afresh.
class HistoryConnection {
public:
    explicit HistoryConnection(const HistoryDatabaseSettings& settings) : settings_(settings) {}
    ~HistoryConnection() { Close(); }
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    // Throws with the reason when the database cannot be used; nothing of a refused file changes.
    void Open(const std::filesystem::path& database);
    void Close();
    sqlite3* get() const { return connection_; }
    // The first of the open database's files (itself, its journals) this user cannot write: what
    // refuses a write that failed as read-only.
    std::string ReadOnlyFile() const;

private:
    const HistoryDatabaseSettings& settings_;
    sqlite3* connection_ = nullptr;
    std::filesystem::path open_path_;
    // The database file could only be read when it was opened.
    bool read_only_ = false;
    // The database's folder, held while the connection reaches its files through it.
    platform::HeldFolder folder_;
};

}  // namespace hmi
