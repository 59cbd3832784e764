/*
 * Wraps the SQLite C handles in owners that cannot be copied. A connection closes its handle when
 * it dies, a statement finalizes its own, and a transaction rolls back unless committed. Each
 * failing call goes through SqliteConnection::fail, which throws SqliteFailure with SQLite's code
 * and message. A statement and a transaction hold references to their connection, so the
 * connection must outlive both.
 */
#include "work/sqlite_handles.h"

#include <QFile>
#include <utility>

#include <sqlite3.h>

bool SqliteFailure::damaged() const noexcept
{
    // Extended result codes keep the primary code in the low byte, so every extended variant of
    // SQLITE_CORRUPT also counts as damaged.
    const int primary = m_code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

SqliteConnection SqliteConnection::open(const QString& path)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // sqlite3_open_v2 can return a handle even when opening fails. Owning it first lets fail()
    // read that handle's message and closes the handle while the exception unwinds.
    SqliteConnection connection(db); // owns even a handle that failed to open
    if (rc != SQLITE_OK)
        connection.fail(rc);
    return connection;
}

SqliteConnection::~SqliteConnection()
{
    // A moved-from connection holds nullptr, and sqlite3_close does nothing on nullptr.
    sqlite3_close(m_db);
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
{
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept
{
    // The temporary takes other's handle, the swap gives it to this object, and the temporary
    // closes this object's former handle when it leaves scope.
    SqliteConnection moved(std::move(other));
    std::swap(m_db, moved.m_db);
    return *this;
}

void SqliteConnection::exec(const char* sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

qint64 SqliteConnection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void SqliteConnection::fail(int code) const
{
    // Without a handle there is no connection message, so the code's generic text is used.
    throw SqliteFailure(code, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code)));
}

SqliteStatement::SqliteStatement(const SqliteConnection& connection, const char* sql)
    : m_connection(connection)
{
    const int rc = sqlite3_prepare_v2(connection.get(), sql, -1, &m_statement, nullptr);
    if (rc != SQLITE_OK)
        connection.fail(rc);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement& SqliteStatement::bind(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // Slots count from 1, hence the pre-increment. SQLITE_TRANSIENT makes SQLite copy the bytes
    // before `utf8` is destroyed.
    sqlite3_bind_text(m_statement, ++m_bound, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bind(qint64 value)
{
    sqlite3_bind_int64(m_statement, ++m_bound, value);
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_connection.fail(rc);
    return rc == SQLITE_ROW;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    // sqlite3_reset keeps the bound values, so they are cleared and the count restarts, making the
    // next bind fill slot 1.
    sqlite3_clear_bindings(m_statement);
    m_bound = 0;
}

QString SqliteStatement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // A null column gives a null pointer, read as a null QString.
    return bytes ? QString::fromUtf8(bytes) : QString();
}

qint64 SqliteStatement::number(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection)
    : m_connection(connection)
{
    // "begin immediate" takes the write lock at once, so a competing writer fails here rather than
    // midway through the statements.
    m_connection.exec("begin immediate");
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_open)
        sqlite3_exec(m_connection.get(), "rollback", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    m_connection.exec("commit");
    // m_open is cleared only after commit succeeds. A commit that throws leaves the destructor to
    // roll back.
    m_open = false;
}
