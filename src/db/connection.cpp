#include "db/connection.h"

#include "common/station_error.h"
#include "db/connection_string.h"
#include "db/login_refused.h"

#include <QByteArray>

#include <algorithm>

std::shared_ptr<Connection> Connection::open(const QString& connectionString, const Options& options)
{
    std::shared_ptr<Connection> connection(new Connection);
    connection->m_environment = Odbc::environment();
    connection->m_options = options;
    connection->m_password = ConnectionString::password(connectionString);
    connection->m_connection = Odbc::allocate(SQL_HANDLE_DBC, connection->m_environment->get());
    SQLHANDLE dbc = connection->m_connection.get();
    if (options.loginTimeoutSeconds >= 0)
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(options.loginTimeoutSeconds)), 0);

    QByteArray text = connectionString.toUtf8();
    SQLCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    const LinkSocket::Snapshot before = LinkSocket::list();
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                          static_cast<SQLSMALLINT>(text.size()), completed, sizeof completed,
                                          &completedLength, SQL_DRIVER_NOPROMPT);
    // The completed string carries the password: wipe our copies of both.
    text.fill('\0');
    std::fill(std::begin(completed), std::end(completed), SQLCHAR(0));
    if (!Odbc::succeeded(rc)) {
        const ErrorRecords records = Odbc::diagnostics(SQL_HANDLE_DBC, dbc);
        QString message;
        bool refused = false;
        for (const ErrorRecord& record : records) {
            // 28000: invalid authorization; 18456: the server's "Login failed"
            // (FreeTDS passes it on under a connection state of its own).
            refused = refused || record.SqlState == QLatin1String("28000") || record.Number == 18456;
            if (!message.isEmpty())
                message += QStringLiteral("\r\n");
            message += QStringLiteral("[%1] %2").arg(record.SqlState, record.Description);
        }
        if (message.isEmpty())
            message = QStringLiteral("The database connection could not be opened.");
        if (refused)
            throw LoginRefused(connection->masked(message));
        throw StationError(connection->masked(message));
    }
    connection->m_link = LinkSocket::opened(before, LinkSocket::list());
    return connection;
}

OdbcHandle Connection::execute(const QString& sql)
{
    OdbcHandle statement = Odbc::allocate(SQL_HANDLE_STMT, m_connection.get());
    if (m_options.commandTimeoutSeconds >= 0)
        SQLSetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_options.commandTimeoutSeconds)), 0);
    QByteArray text = sql.toUtf8();
    {
        std::lock_guard lock(m_runningMutex);
        if (m_cancelled) {
            markSuspect();
            return OdbcHandle();
        }
        m_running = statement.get();
    }
    const SQLRETURN rc = SQLExecDirect(statement.get(), reinterpret_cast<SQLCHAR*>(text.data()),
                                       static_cast<SQLINTEGER>(text.size()));
    {
        std::lock_guard lock(m_runningMutex);
        m_running = SQL_NULL_HANDLE;
    }
    const qsizetype before = m_errors.size();
    takeErrors(statement);
    // SQL_NO_DATA: a batch with no result, no count and no message.
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA)
        return statement;
    // A failure that says nothing leaves the link in a state nobody knows.
    if (m_errors.size() == before)
        markSuspect();
    // A driver may word a broken link as anything (FreeTDS: "Unexpected EOF
    // from the server" as a mere note); the link itself tells.
    if (knownDead()) {
        markSuspect();
        m_linkFailed = true;
    }
    return OdbcHandle();
}

namespace {
// Records that say the connection itself is in doubt: a connection
// exception (class 08: link lost, not open), a time-out or a cancel, after
// which a driver may still be reading the abandoned answer.
bool connectionLevel(const ErrorRecord& record)
{
    return record.SqlState.startsWith(QLatin1String("08")) || record.SqlState == QLatin1String("HYT00")
        || record.SqlState == QLatin1String("HYT01") || record.SqlState == QLatin1String("HY008");
}
} // namespace

void Connection::cancel()
{
    std::lock_guard lock(m_runningMutex);
    m_cancelled = true;
    // ODBC lets another thread cancel a statement that is running; the
    // running call then fails with a cancel record, which leaves the
    // connection in doubt. (FreeTDS then waits for the server to
    // acknowledge the cancel; against a stopped server the call ends at its
    // deadline, see db/statement_deadline.h.)
    if (m_running != SQL_NULL_HANDLE)
        SQLCancel(m_running);
}

bool Connection::cutLink()
{
    if (!m_link.cut())
        return false;
    m_linkCut = true;
    return true;
}

void Connection::takeErrors(const OdbcHandle& statement)
{
    const ErrorRecords records = Odbc::diagnostics(SQL_HANDLE_STMT, statement.get());
    for (const ErrorRecord& record : records) {
        if (connectionLevel(record)) {
            markSuspect();
            m_linkFailed = true;
        }
    }
    m_errors += records;
}

void Connection::beginCall(const Options& options)
{
    m_options.commandTimeoutSeconds = options.commandTimeoutSeconds;
    m_errors.clear();
    m_linkFailed = false;
    touch();
}

bool Connection::timedOut() const
{
    if (m_linkCut)
        return true;
    return std::any_of(m_errors.begin(), m_errors.end(), [](const ErrorRecord& record) {
        return record.SqlState == QLatin1String("HYT00") || record.SqlState == QLatin1String("HYT01");
    });
}

bool Connection::knownDead() const
{
    if (m_link.gone())
        return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttr(m_connection.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    // A driver that cannot tell is taken at its word that all is well: a
    // statement on a lost link then fails as it would on a new connection.
    return Odbc::succeeded(rc) && dead == SQL_CD_TRUE;
}

QString Connection::masked(const QString& text) const
{
    if (m_password.isEmpty())
        return text;
    QString result = text;
    result.replace(m_password, QStringLiteral("****"));
    return result;
}
