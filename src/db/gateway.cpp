#include "db/gateway.h"

#include "common/dialogs.h"
#include "common/station_error.h"

#include <QLoggingCategory>
#include <optional>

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

RecordSet Get_Recordset(const QString& sql, bool showErrors)
{
    ConnectionString::applyFallback();
    Connection::Options options;
    options.commandTimeoutSeconds = Gateway::kCommandTimeoutSeconds;
    options.loginTimeoutSeconds = Gateway::kConnectionTimeoutSeconds;
    // A connection that cannot be opened is the caller's error.
    std::shared_ptr<Connection> connection = Connection::open(g_Conn_String, options);
    try {
        OdbcHandle statement = connection->execute(sql);
        if (!statement) {
            qCWarning(lcGateway).noquote() << "statement failed:"
                                           << connection->masked(Gateway::logText(connection->Errors()));
            return RecordSet();
        }
        RecordSet result(connection, std::move(statement));
        Collect_Errors(*connection, showErrors);
        return result;
    } catch (const StationError& error) {
        qCWarning(lcGateway).noquote() << "statement failed:" << error.message();
        return RecordSet();
    }
}

bool Execute_Command(const QString& sql, bool showErrors)
{
    ConnectionString::applyFallback();
    std::shared_ptr<Connection> connection = Connection::open(g_Conn_String, Connection::Options());

    // Runs the statement, drains every result; nullopt when it failed.
    auto attempt = [&]() -> std::optional<bool> {
        OdbcHandle statement = connection->execute(sql);
        if (!statement)
            return std::nullopt;
        while (true) {
            const SQLRETURN rc = SQLMoreResults(statement.get());
            connection->takeErrors(statement);
            if (rc == SQL_ERROR)
                return std::nullopt;
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
                break;
        }
        return Collect_Errors(*connection, showErrors) == 0;
    };

    std::optional<bool> result = attempt();
    if (result)
        return *result;
    if (!connection->Errors().isEmpty()) {
        qCWarning(lcGateway).noquote() << "command failed:"
                                       << connection->masked(Gateway::logText(connection->Errors()));
        return false;
    }
    // A failure that left no record is tried once more; a second failure is
    // the caller's error.
    result = attempt();
    if (result)
        return *result;
    QString text = QStringLiteral("The database command failed.");
    const QString details = Gateway::errorMessage(connection->Errors());
    if (!details.isEmpty())
        text += QStringLiteral("\r\n\r\n") + details;
    throw StationError(connection->masked(text));
}
