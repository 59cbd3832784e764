/*
 * Wraps a labsim database in a temporary folder for tests. The constructor creates and optionally
 * seeds it; the journal readers all go through entries, which reads the whole journal each time;
 * exec opens an administrator connection on first use. stationConnectionString picks between
 * labsim's own driver string and a FreeTDS DSN to a LabsimServer kept per set of knobs;
 * useAsStation swaps g_Conn_String, and the destructor restores it.
 */
#include "support/labsim_file.h"

#include "db/connection_string.h"
#include "support/freetds_road.h"
#include "support/odbc_config.h"

#include <stdexcept>

namespace {

std::string local(const QString& text)
{
    return text.toStdString();
}

// A value that would split or end its key goes in braces.
QString keyValue(const QString& value)
{
    // Example: "a;b" becomes "{a;b}", "x}y" becomes "{x}}y}", and a value with a leading or
    // trailing space is braced too.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}'))
        && !value.startsWith(QLatin1Char(' ')) && !value.endsWith(QLatin1Char(' ')))
        return value;
    QString escaped = value;
    escaped.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

} // namespace

LabsimFile::LabsimFile(Contents contents, int copies)
{
    TestSupport::useBuildOdbcConfig();
    if (!m_dir.isValid())
        throw std::runtime_error("LabsimFile: no temporary folder: " + local(m_dir.errorString()));
    m_path = m_dir.filePath(QStringLiteral("labsim.db"));
    std::string error;
    if (!labsim::createDatabase(local(m_path), &error))
        throw std::runtime_error("LabsimFile: creating " + local(m_path) + " failed: " + error);
    // Only Contents::Demo seeds, `copies` times over; an Empty file stays as created.
    if (contents == Contents::Demo && !labsim::seedDemo(local(m_path), copies, &error))
        throw std::runtime_error("LabsimFile: filling " + local(m_path) + " failed: " + error);
}

LabsimFile::~LabsimFile()
{
    // Restores only when useAsStation saved a value.
    if (m_savedConnString)
        g_Conn_String = *m_savedConnString;
    m_database.reset();
    m_current = nullptr;
    // Servers stop here, before m_dir, declared first and destroyed last, removes the file they
    // serve.
    m_servers.clear();
}

QString LabsimFile::connectionString(const QString& extraKeys) const
{
    // With the default login and a path /tmp/x/labsim.db this gives
    // "DSN=labsim;UID=station;PWD=station;QuotedID=No;Database=/tmp/x/labsim.db".
    QString text = QStringLiteral("DSN=labsim;UID=") + keyValue(m_login) + QStringLiteral(";PWD=")
        + keyValue(m_password) + QStringLiteral(";QuotedID=No;Database=") + keyValue(m_path);
    if (!extraKeys.isEmpty()) {
        // A separator is added unless extraKeys already begins with one.
        if (!extraKeys.startsWith(QLatin1Char(';')))
            text += QLatin1Char(';');
        text += extraKeys;
    }
    return text;
}

void LabsimFile::keepStationLogin(const QString& login, const QString& password)
{
    std::string error;
    if (!labsim::setStationLogin(local(m_path), labsim::StationLogin{local(login), local(password)}, &error))
        throw std::runtime_error("LabsimFile: keeping the login failed: " + error);
    // The members change only after the file accepted the login, so connectionString never names
    // one the file does not keep.
    m_login = login;
    m_password = password;
}

std::vector<labsim::JournalEntry> LabsimFile::entries() const
{
    std::string error;
    std::vector<labsim::JournalEntry> all = labsim::readJournal(local(m_path), &error);
    // Failure is told by a non-empty error; an empty journal with no error gives an empty list.
    if (!error.empty())
        throw std::runtime_error("LabsimFile: reading the journal failed: " + error);
    return all;
}

QStringList LabsimFile::journal() const
{
    QStringList texts;
    for (const labsim::JournalEntry& entry : entries())
        texts.append(QString::fromStdString(entry.statement));
    return texts;
}

QString LabsimFile::lastStatement() const
{
    const std::vector<labsim::JournalEntry> all = entries();
    return all.empty() ? QString() : QString::fromStdString(all.back().statement);
}

std::int64_t LabsimFile::lastStatementId() const
{
    const std::vector<labsim::JournalEntry> all = entries();
    return all.empty() ? 0 : all.back().id;
}

void LabsimFile::clearJournalMark()
{
    // With the mark at 7, statementsSinceMark answers only entries 8, 9 and on.
    m_mark = lastStatementId();
}

QStringList LabsimFile::statementsSinceMark() const
{
    QStringList texts;
    for (const labsim::JournalEntry& entry : entries()) {
        if (entry.id > m_mark)
            texts.append(QString::fromStdString(entry.statement));
    }
    return texts;
}

labsim::Answer LabsimFile::exec(const QString& sql)
{
    // The connection is opened on first use and kept until the object dies.
    if (!m_database) {
        std::string error;
        m_database = labsim::Database::open(local(m_path), labsim::Access::Administrator, &error);
        if (!m_database)
            throw std::runtime_error("LabsimFile: opening " + local(m_path) + " failed: " + error);
    }
    return m_database->execute(local(sql));
}

QString LabsimFile::stationConnectionString(const QString& knobs)
{
    if (!TestSupport::overFreeTds())
        return connectionString(knobs);
    // operator[] adds an empty entry for knobs not seen before.
    std::unique_ptr<LabsimServer>& server = m_servers[knobs];
    // Knobs that count statements get a new server every time, since their count starts with the
    // server; the old server is stopped as its unique_ptr is replaced. lastStatementId lets
    // serveOptions subtract what the file has already received.
    if (!server || TestSupport::countsStatements(knobs))
        server = std::make_unique<LabsimServer>(m_path, TestSupport::serveOptions(knobs, lastStatementId()));
    m_current = server.get();
    return freeTdsConnectionString(server->port());
}

void LabsimFile::useAsStation(const QString& knobs)
{
    // Only the first call saves, so after several calls the value from before the first still
    // comes back.
    if (!m_savedConnString)
        m_savedConnString = g_Conn_String;
    g_Conn_String = stationConnectionString(knobs);
}

QString LabsimFile::freeTdsConnectionString(int port) const
{
    return ConnectionString::build(TestSupport::freeTdsDataSource(port), m_login, m_password);
}
