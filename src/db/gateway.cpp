#include "db/gateway.h"

#include "common/dialogs.h"
#include "common/interface_wait.h"
#include "common/station_error.h"
#include "db/connection_pool.h"
#include "db/database_unreachable.h"
#include "db/save_in_doubt.h"
#include "db/statement_deadline.h"

#include <QLoggingCategory>

#include <memory>
#include <mutex>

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

QString serverWords(const ErrorRecords& records)
{
    QStringList words;
    for (const ErrorRecord& record : records) {
        if (record.Number <= 0)
            continue;
        QString text = record.Description.trimmed();
        // "[FreeTDS][SQL Server]Sample ... is held": the tags name the road.
        while (text.startsWith(QLatin1Char('['))) {
            const qsizetype end = text.indexOf(QLatin1Char(']'));
            if (end < 0)
                break;
            text = text.mid(end + 1).trimmed();
        }
        if (!text.isEmpty())
            words << text;
    }
    return words.join(QLatin1Char('\n'));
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
    } catch (const DatabaseUnreachable&) {
        throw; // already says why (a refused login)
    } catch (const StationError& failure) {
        throw DatabaseUnreachable(failure.message());
    }
}

int g_commandTimeoutSeconds = Gateway::kCommandTimeoutSeconds;
thread_local QString t_lastRefusal;
thread_local bool t_lastTimedOut = false;

// The time-outs of every call: a server that accepts the connection and
// never answers must not hold the station for ever.
Connection::Options callOptions()
{
    Connection::Options options;
    options.commandTimeoutSeconds = g_commandTimeoutSeconds;
    options.loginTimeoutSeconds = Gateway::kConnectionTimeoutSeconds;
    return options;
}

// One statement that answers rows, and what came of it. The caller and the
// worker share it: a read given up leaves it to end alone on the worker.
struct Query {
    QString sql;
    QString connectionString;
    Connection::Options options;
    ConnectionPool::Lease lease;
    RecordSet rows;
    bool ran = false;

    std::mutex mutex;              // guards the three below
    Connection* running = nullptr; // the leased connection once the statement may start
    bool givenUp = false;
    bool maySend = false;          // the statement may have reached the server

    // On the worker. A connection that cannot be opened is the caller's error.
    void run()
    {
        lease = connectionFor(connectionString, options);
        Connection& connection = *lease;
        {
            std::lock_guard lock(mutex);
            if (givenUp)
                return;
            running = &connection;
            maySend = true;
        }
        try {
            // The answer, rows and all, within the time-out, whatever the driver does.
            const StatementDeadline bound(connection, options.commandTimeoutSeconds);
            OdbcHandle statement = connection.execute(sql);
            if (!statement) {
                qCWarning(lcGateway).noquote() << "statement failed:"
                                               << connection.masked(Gateway::logText(connection.Errors()));
                return;
            }
            rows = RecordSet(connection, std::move(statement));
            ran = true;
        } catch (const StationError& error) {
            qCWarning(lcGateway).noquote() << "statement failed:" << error.message();
            rows = RecordSet();
        }
    }

    // On the interface thread, the moment the technician gives up: a
    // statement that runs is cancelled, one not yet sent is never sent.
    void giveUp()
    {
        std::lock_guard lock(mutex);
        givenUp = true;
        if (running)
            running->cancel();
    }

    bool mayHaveSent()
    {
        std::lock_guard lock(mutex);
        return maySend;
    }

    // On the worker once run() has ended after a give-up: whatever the
    // connection did last, nobody reads it, so it is closed, not kept.
    void closeAfterGivingUp()
    {
        std::lock_guard lock(mutex);
        running = nullptr;
        if (lease)
            lease->markSuspect();
        lease.release();
        qCInfo(lcGateway) << "a read given up has ended; its connection is closed";
    }
};

} // namespace

namespace Gateway {

bool lastCallTimedOut()
{
    return t_lastTimedOut;
}

QString lastRefusal()
{
    return t_lastRefusal;
}

int commandTimeoutSeconds()
{
    return g_commandTimeoutSeconds;
}

void setCommandTimeoutSeconds(int seconds)
{
    g_commandTimeoutSeconds = seconds;
}

} // namespace Gateway

RecordSet Get_Recordset(const QString& sql, bool showErrors, Gateway::Call call)
{
    ConnectionString::applyFallback();
    t_lastRefusal.clear();
    t_lastTimedOut = false;
    auto query = std::make_shared<Query>();
    query->sql = sql;
    query->connectionString = g_Conn_String;
    query->options = callOptions();
    const bool saves = call != Gateway::Call::Read;

    auto job = [query] { query->run(); };
    if (call == Gateway::Call::Save) {
        InterfaceWait::run(job, waitingText());
    } else {
        InterfaceWait::GiveUp giveUp;
        giveUp.said = saves ? QStringLiteral("The laboratory database did not answer, and the station stopped "
                                             "waiting for it; whether the results were stored is not known.")
                            : QStringLiteral("The laboratory database did not answer, and the station stopped "
                                             "waiting for it. Nothing was changed; try again.");
        giveUp.now = [query] { query->giveUp(); };
        giveUp.afterJob = [query] { query->closeAfterGivingUp(); };
        try {
            InterfaceWait::runMayGiveUp(job, waitingText(), std::move(giveUp));
        } catch (const InterfaceWait::GivenUp& failure) {
            // A save given up once its statement may have gone out: the
            // server may still carry it out.
            if (saves && query->mayHaveSent())
                throw SaveInDoubt(failure.message(), SaveInDoubt::Why::GivenUp);
            throw;
        }
    }
    if (query->ran)
        Collect_Errors(*query->lease, showErrors);
    RecordSet rows = std::move(query->rows);
    bool inDoubt = false;
    if (query->lease) {
        inDoubt = call == Gateway::Call::Results && query->lease->linkFailed() && !rows.isOpen();
        t_lastRefusal = query->lease->masked(Gateway::serverWords(query->lease->Errors()));
        t_lastTimedOut = !rows.isOpen() && query->lease->timedOut();
    }
    query->lease.release();
    if (inDoubt) {
        if (t_lastTimedOut)
            throw SaveInDoubt(QStringLiteral("The laboratory database did not answer the save in time."),
                              SaveInDoubt::Why::NoAnswerInTime);
        throw SaveInDoubt(QStringLiteral("The link to the laboratory database broke during the save."),
                          SaveInDoubt::Why::LinkBroke);
    }
    return rows;
}

bool Execute_Command(const QString& sql, bool showErrors)
{
    ConnectionString::applyFallback();
    t_lastRefusal.clear();
    t_lastTimedOut = false;
    const QString connectionString = g_Conn_String;
    const Connection::Options options = callOptions();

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
                const StatementDeadline bound(connection, options.commandTimeoutSeconds);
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
    t_lastRefusal = connection.masked(Gateway::serverWords(connection.Errors()));
    t_lastTimedOut = !answer.ran && connection.timedOut();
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
