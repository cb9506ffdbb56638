#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace hmi {

// A failed SQLite call: the connection's message, with the result code kept so that a busy
// database can be told from a broken one.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // Another connection holds the lock; the same work may succeed later.
    bool IsBusy() const;
    // A file of the database may only be read; it may be writable again later.
    bool IsReadOnly() const;

private:
    int code_;
};

// Throws SqliteError unless `result` is SQLITE_OK, SQLITE_ROW or SQLITE_DONE; the text is the
// connection's message, or `fallback` without a connection.
void CheckSqlite(int result, sqlite3* connection, const char* fallback);

// Runs one or more statements that return no rows.
void ExecSql(sqlite3* connection, const char* sql, const char* fallback);

// Reads the single integer a statement such as "PRAGMA page_size" returns.
std::int64_t QueryInt64(sqlite3* connection, const char* sql, const char* fallback);

// One prepared statement, finalized on destruction.
class SqlStatement {
public:
    SqlStatement(sqlite3* connection, const char* sql, const char* fallback);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    void BindText(int index, std::string_view text);
    void BindInt64(int index, std::int64_t value);
    void BindDouble(int index, double value);
    // True while a row is available; false once the statement is done.
    bool Step();
    // Ready to bind and step again.
    void Reset();

    std::int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    // A NULL column reads as the empty text.
    std::string ColumnText(int column) const;

private:
    sqlite3* connection_;
    const char* fallback_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; a transaction not committed is rolled back when this goes away.
class WriteTransaction {
public:
    WriteTransaction(sqlite3* connection, const char* fallback);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void Commit();

private:
    sqlite3* connection_;
    const char* fallback_;
    bool open_ = true;
};

}  // namespace hmi
