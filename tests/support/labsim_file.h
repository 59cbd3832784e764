#pragma once

#include "core/engine.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A fresh labsim database in its own temporary folder, removed when the
// object dies. Database tests connect to it through unixODBC with
// connectionString(), arrange data with exec(), and read back the exact
// statement texts the station sent from the journal.
class LabsimFile {
public:
    enum class Contents { Empty, Demo };

    // Creates the file, filled with the demo data unless Contents::Empty.
    // Throws std::runtime_error when the file cannot be made.
    explicit LabsimFile(Contents contents = Contents::Demo);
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

    // Sets g_Conn_String to connectionString(extraKeys); the previous value
    // comes back when this object dies.
    void useAsStation(const QString& extraKeys = QString());

private:
    std::vector<labsim::JournalEntry> entries() const;

    QTemporaryDir m_dir;
    QString m_path;
    QString m_login = QStringLiteral("station");
    QString m_password = QStringLiteral("station");
    std::int64_t m_mark = 0;
    std::unique_ptr<labsim::Database> m_database;
    std::optional<QString> m_savedConnString;
};
