#include "db/gateway.h"

#include "common/dialogs.h"
#include "common/interface_wait.h"
#include "common/station_error.h"
#include "db/connection_pool.h"
#include "db/database_unreachable.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGateway, "station.db")

namespace Gateway {

QString errorMessage(const ErrorRecords& records, int* counted)
{
    QString message;
    int count = 0;
    for (const ErrorRecord& record : records) {
        if (record.Number == 0)
            continue;
        message += QStringLiteral("Error[") + QString::number(record.Number) + QStringLiteral("]\r\n\r\n")
            + record.Description + QStringLiteral("\r\n\r\n\r\n");
        ++count;
    }
    if (counted)
        *counted = count;
    return message;
}

QString logText(const ErrorRecords& records)
{
    // A server may echo a long statement back in its message; the log keeps
    // the start of each.
    constexpr qsizetype kLongest = 300;
    QStringList parts;
    for (const ErrorRecord& record : records) {
        QString description = record.Description;
        if (description.size() > kLongest)
            description = description.left(kLongest) + QStringLiteral("...");
        parts << QStringLiteral("[%1] %2 %3").arg(record.SqlState).arg(record.Number).arg(description);
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace Gateway

std::int16_t Collect_Errors(const Connection& connection, bool showErrors)
{
    if (connection.Errors().isEmpty())
        return 0;
    int count = 0;
    const QString message = connection.masked(Gateway::errorMessage(connection.Errors(), &count));
    if (!message.isEmpty() && showErrors)
        Dialogs::current().message(message, QStringLiteral("Laboratory database"));
    return static_cast<std::int16_t>(qMin(count, 32767));
}

namespace {

// What the station shows while a call waits for the database.
QString waitingText()
{
    return QStringLiteral("Waiting for the laboratory database\u2026");
}

// A connection for one call; one that cannot be opened means the database
// cannot be reached.
ConnectionPool::Lease connectionFor(const QString& connectionString, const Connection::Options& options)
{
    try {
        return ConnectionPool::acquire(connectionString, options);
    } catch (const StationError& failure) {
        throw DatabaseUnreachable(failure.message());
    }
}

} // namespace

RecordSet Get_Recordset(const QString& sql, bool showErrors)
{
    ConnectionString::applyFallback();
    const QString connectionString = g_Conn_String;
    Connection::Options options;
    options.commandTimeoutSeconds = Gateway::kCommandTimeoutSeconds;
    options.loginTimeoutSeconds = Gateway::kConnectionTimeoutSeconds;

    struct Answer {
        ConnectionPool::Lease lease;
        RecordSet rows;
        bool ran = false;
    };
    // The database work, off the interface thread. A connection that cannot
    // be opened is the caller's error.
    Answer answer = InterfaceWait::call(
        [&] {
            Answer result;
            result.lease = connectionFor(connectionString, options);
            Connection& connection = *result.lease;
            try {
                OdbcHandle statement = connection.execute(sql);
                if (!statement) {
                    qCWarning(lcGateway).noquote() << "statement failed:"
                                                   << connection.masked(Gateway::logText(connection.Errors()));
                    return result;
                }
                result.rows = RecordSet(connection, std::move(statement));
                result.ran = true;
            } catch (const StationError& error) {
                qCWarning(lcGateway).noquote() << "statement failed:" << error.message();
                result.rows = RecordSet();
            }
            return result;
        },
        waitingText());
    if (answer.ran)
        Collect_Errors(*answer.lease, showErrors);
    return std::move(answer.rows);
}

bool Execute_Command(const QString& sql, bool showErrors)
{
    ConnectionString::applyFallback();
    const QString connectionString = g_Conn_String;
    // The same connection time-out as a query: a server that accepts the
    // connection and never answers must not hold the station for ever.
    Connection::Options options;
    options.loginTimeoutSeconds = Gateway::kConnectionTimeoutSeconds;

    struct Answer {
        ConnectionPool::Lease lease;
        bool ran = false;
        bool repeated = false;
    };
    Answer answer = InterfaceWait::call(
        [&] {
            Answer result;
            result.lease = connectionFor(connectionString, options);
            Connection& connection = *result.lease;
            // Runs the statement and drains every result; false when it failed.
            auto attempt = [&]() -> bool {
                OdbcHandle statement = connection.execute(sql);
                if (!statement)
                    return false;
                while (true) {
                    const SQLRETURN rc = SQLMoreResults(statement.get());
                    connection.takeErrors(statement);
                    if (rc == SQL_ERROR)
                        return false;
                    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
                        return true;
                }
            };
            result.ran = attempt();
            // A failure that left no record is tried once more, on the same
            // connection.
            if (!result.ran && connection.Errors().isEmpty()) {
                result.repeated = true;
                result.ran = attempt();
            }
            return result;
        },
        waitingText());

    const Connection& connection = *answer.lease;
    if (answer.ran)
        return Collect_Errors(connection, showErrors) == 0;
    if (!answer.repeated) {
        qCWarning(lcGateway).noquote() << "command failed:" << connection.masked(Gateway::logText(connection.Errors()));
        return false;
    }
    // The repeat failed too: the caller's error.
    QString text = QStringLiteral("The database command failed.");
    const QString details = Gateway::errorMessage(connection.Errors());
    if (!details.isEmpty())
        text += QStringLiteral("\r\n\r\n") + details;
    throw StationError(connection.masked(text));
}
