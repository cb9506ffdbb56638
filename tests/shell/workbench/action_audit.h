/*
 * Reads the stored events of a SQLite database back in id order, so that tests can compare them as
 * plain rows.
 */
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

struct TraceRow {
    int level = 0;
    std::string source;
    std::string message;
};

// The operation audit the runtime keeps beside the project: what its action trace recorded.
inline std::vector<TraceRow> AuditRows(const std::filesystem::path& database) {
    std::vector<TraceRow> rows;
    sqlite3* db = nullptr;
    // Opened read-only, a missing database is not created; a failed open or prepare yields an
    // empty list.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT level, source, message FROM events ORDER BY id", -1, &select, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW)
                rows.push_back({sqlite3_column_int(select, 0),
                                reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                                reinterpret_cast<const char*>(sqlite3_column_text(select, 2))});
        }
        // The statement has to be finalized before the close, which would otherwise refuse with
        // SQLITE_BUSY; finalizing null does nothing.
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}
