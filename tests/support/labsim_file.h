#pragma once

#include "core/engine.h"
#include "support/labsim_server.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

// A fresh labsim database in its own temporary folder, removed when the
// object dies. Database tests connect to it through unixODBC with
// connectionString(), arrange data with exec(), and read back the exact
// statement texts the station sent from the journal.
class LabsimFile {
public:
    enum class Contents { Empty, Demo };

    // Creates the file, filled with the demo data unless Contents::Empty
    // (`copies` times over: a laboratory that many times the demo's size).
    // Throws std::runtime_error when the file cannot be made.
    explicit LabsimFile(Contents contents = Contents::Demo, int copies = 1);
    ~LabsimFile();

    LabsimFile(const LabsimFile&) = delete;
    LabsimFile& operator=(const LabsimFile&) = delete;

    QString path() const { return m_path; }

    // "DSN=labsim;UID=station;PWD=station;QuotedID=No;Database=<path>"
    // (the login the file keeps) followed by extraKeys (e.g.
    // "StatementDelayMs=50;FailStatement=2").
    QString connectionString(const QString& extraKeys = QString()) const;

    // Makes the file keep another station login (a new file keeps
    // station / station); connectionString() names it from then on.
    void keepStationLogin(const QString& login, const QString& password);

    // Statement texts the file received, oldest first.
    QStringList journal() const;
    // The newest statement text ("" when there is none).
    QString lastStatement() const;
    // The journal number of the newest statement (0 when there is none): how
    // many statements the file has received.
    std::int64_t lastStatementId() const;
    // Remembers the journal's end; statementsSinceMark() then answers the
    // statements received after it.
    void clearJournalMark();
    QStringList statementsSinceMark() const;

    // Runs a statement straight through the core (no ODBC), for arranging
    // data. It is journalled like any other statement.
    labsim::Answer exec(const QString& sql);

    // The connection string a station uses on this file, with fault knobs
    // (e.g. "StatementDelayMs=50;FailStatement=2"): connectionString(knobs)
    // on labsim's own driver. Over FreeTDS (TestSupport::overFreeTds) the
    // station reaches the file as a laboratory reaches its server instead:
    // `labsim serve` on a free loopback port with the knobs as its options
    // (one server for each set of knobs, started when first asked for), and
    // the string names a FreeTDS DSN for it.
    QString stationConnectionString(const QString& knobs = QString());

    // Sets g_Conn_String to stationConnectionString(knobs); the previous
    // value comes back when this object dies.
    void useAsStation(const QString& knobs = QString());

    // Over FreeTDS, the server useAsStation chose last (nullptr on labsim's
    // own driver, or before useAsStation).
    LabsimServer* server() const { return m_current; }
    // The connection string of a FreeTDS DSN for a loopback port (a relay
    // in front of the server), with the file's login.
    QString freeTdsConnectionString(int port) const;

private:
    std::vector<labsim::JournalEntry> entries() const;

    QTemporaryDir m_dir;
    QString m_path;
    QString m_login = QStringLiteral("station");
    QString m_password = QStringLiteral("station");
    std::int64_t m_mark = 0;
    std::unique_ptr<labsim::Database> m_database;
    std::optional<QString> m_savedConnString;
    // By their knobs; they stop before the folder with the file goes.
    std::map<QString, std::unique_ptr<LabsimServer>> m_servers;
    LabsimServer* m_current = nullptr;
};
