/*
 * Wraps the SQLite C API so that failures become SqliteError exceptions and statements and
 * transactions end with their scope. Result codes go through CheckSqlite, except in destructors,
 * which must not throw. The usual path is prepare, bind, step, read columns, then reset before
 * binding again. Wrappers borrow the connection, which must outlive them.
 */
#include "history/sql_statement.h"

#include <sqlite3.h>

namespace hmi {

bool SqliteError::IsBusy() const {
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xFF is 5, SQLITE_BUSY.
    const int primary = code_ & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool SqliteError::IsReadOnly() const { return (code_ & 0xFF) == SQLITE_READONLY; }

void CheckSqlite(int result, sqlite3* connection, const char* fallback) {
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) {
        return;
    }
    throw SqliteError(result, connection != nullptr ? sqlite3_errmsg(connection) : fallback);
}

void ExecSql(sqlite3* connection, const char* sql, const char* fallback) {
    CheckSqlite(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), connection, fallback);
}

std::int64_t QueryInt64(sqlite3* connection, const char* sql, const char* fallback) {
    SqlStatement statement(connection, sql, fallback);
    // A statement that yields no row reads as 0, the same as a stored zero.
    return statement.Step() ? statement.ColumnInt64(0) : 0;
}

SqlStatement::SqlStatement(sqlite3* connection, const char* sql, const char* fallback)
    : connection_(connection), fallback_(fallback) {
    // A throw here skips the destructor, but a failed prepare leaves statement_ null, so nothing
    // leaks.
    CheckSqlite(sqlite3_prepare_v2(connection, sql, -1, &statement_, nullptr), connection, fallback);
}

SqlStatement::~SqlStatement() { sqlite3_finalize(statement_); }

void SqlStatement::BindText(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before Step.
    CheckSqlite(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
                connection_, fallback_);
}

void SqlStatement::BindInt64(int index, std::int64_t value) {
    CheckSqlite(sqlite3_bind_int64(statement_, index, value), connection_, fallback_);
}

void SqlStatement::BindDouble(int index, double value) {
    CheckSqlite(sqlite3_bind_double(statement_, index, value), connection_, fallback_);
}

bool SqlStatement::Step() {
    const int result = sqlite3_step(statement_);
    CheckSqlite(result, connection_, fallback_);
    return result == SQLITE_ROW;
}

void SqlStatement::Reset() { CheckSqlite(sqlite3_reset(statement_), connection_, fallback_); }

std::int64_t SqlStatement::ColumnInt64(int column) const { return sqlite3_column_int64(statement_, column); }

double SqlStatement::ColumnDouble(int column) const { return sqlite3_column_double(statement_, column); }

std::string SqlStatement::ColumnText(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) {
        return {};
    }
    // The byte count is asked for after the text conversion it depends on, and keeps any embedded
    // NUL.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

WriteTransaction::WriteTransaction(sqlite3* connection, const char* fallback)
    : connection_(connection), fallback_(fallback) {
    // IMMEDIATE takes the write lock now, so a busy database fails before any work is done.
    ExecSql(connection, "BEGIN IMMEDIATE", fallback);
}

WriteTransaction::~WriteTransaction() {
    if (open_) {
        sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void WriteTransaction::Commit() {
    ExecSql(connection_, "COMMIT", fallback_);
    // Cleared only after COMMIT succeeds; if it throws, the destructor still rolls back.
    open_ = false;
}

}  // namespace hmi
