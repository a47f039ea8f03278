/*
 * Wraps one SQLite statement: the constructor prepares it, bind fills its parameters, counted from
 * 1, step or run executes it, and the getters read the current row, its columns counted from 0.
 * Binding before asking ok does no harm, since SQLite answers a bind on a null statement with an
 * error code.
 */
#pragma once

#include "memory/Record.h"

#include <QByteArray>

#include <sqlite3.h>
#include <string_view>

// A prepared statement, finalised when it goes.
class SqlStatement
{
public:
    SqlStatement(sqlite3* db, const char* sql)
    {
        m_ok = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) == SQLITE_OK;
    }
    ~SqlStatement() { sqlite3_finalize(m_stmt); }
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const { return m_ok; }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bind(int index, const QByteArray& bytes)
    {
        // SQLITE_TRANSIENT has SQLite copy the bytes now, so a temporary may be passed.
        sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindNull(int index) { sqlite3_bind_null(m_stmt, index); }
    // A state as two columns: size and time, or two NULLs when the file is not there.
    void bind(int index, const FileState& state)
    {
        if (state.present()) {
            bind(index, state.sizeBytes);
            bind(index + 1, state.modifiedNs);
        } else {
            bindNull(index);
            bindNull(index + 1);
        }
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(m_stmt); }
    bool run()
    {
        // The result is taken before the reset. The reset keeps the bound values, so a reused
        // statement must bind again whatever changes.
        const int result = step();
        sqlite3_reset(m_stmt);
        return result == SQLITE_DONE || result == SQLITE_ROW;
    }
    void reset() { sqlite3_reset(m_stmt); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    QByteArray bytes(int column) const
    {
        const void* data = sqlite3_column_blob(m_stmt, column);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column));
    }
    // Valid until the next step.
    std::string_view bytesView(int column) const
    {
        const void* data = sqlite3_column_blob(m_stmt, column);
        return {static_cast<const char*>(data), size_t(sqlite3_column_bytes(m_stmt, column))};
    }
    FileState state(int column) const
    {
        // A NULL size alone means the file is not there; the time is in the next column.
        if (isNull(column))
            return {};
        return {integer(column), integer(column + 1)};
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
};
