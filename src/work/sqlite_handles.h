#pragma once

#include "common/station_error.h"

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// SQLite as the station's own files use it: one owner per handle, values
// bound by value (never spliced into the text), failures thrown with
// SQLite's result code and reason. Users put the reason into words of their
// own (which file, what could not be done).

class SqliteFailure : public StationError {
public:
    SqliteFailure(int code, const QString& reason) : StationError(reason), m_code(code) {}
    int code() const noexcept { return m_code; }
    // The file is no database, or a damaged one.
    bool damaged() const noexcept;

private:
    int m_code;
};

// Runs `work`; a SQLite failure in it is thrown on as a StationError that
// says `what` could not be done, and SQLite's reason.
template <typename Work>
auto failingAs(const QString& what, Work&& work)
{
    try {
        return work();
    } catch (const SqliteFailure& failure) {
        throw StationError(QStringLiteral("%1: %2").arg(what, failure.message()));
    }
}

// One open connection, closed when its owner dies.
class SqliteConnection {
public:
    // Opens (creates) the file. Throws SqliteFailure.
    static SqliteConnection open(const QString& path);
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs statements without values (pragmas, a schema).
    void exec(const char* sql);
    qint64 lastInsertId() const;
    sqlite3* get() const { return m_db; }
    // Why the last call failed, thrown.
    [[noreturn]] void fail(int code) const;

private:
    explicit SqliteConnection(sqlite3* db) : m_db(db) {}
    sqlite3* m_db = nullptr;
};

// One prepared statement. Values bind in slot order; reset() makes it ready
// for the next values.
class SqliteStatement {
public:
    SqliteStatement(const SqliteConnection& connection, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(const QString& value);
    SqliteStatement& bind(qint64 value);
    // True while there is a row; false once done.
    bool step();
    void reset();

    // Null reads as a null QString and as 0.
    QString text(int column) const;
    qint64 number(int column) const;

private:
    const SqliteConnection& m_connection;
    sqlite3_stmt* m_statement = nullptr;
    int m_bound = 0;
};

// Statements made one: committed by commit(), rolled back when left before,
// so a kept connection is never left inside a failed transaction.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteConnection& m_connection;
    bool m_open = true;
};
