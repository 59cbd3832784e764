#pragma once

// `labsim serve` on a free loopback port, for tests that reach labsim over
// the network as a laboratory reaches its server: through FreeTDS (tdsodbc
// through unixODBC, or tsql) or a raw socket. Stopped with SIGTERM when the
// object dies.

#include <QProcess>
#include <QString>
#include <QStringList>

class LabsimServeProcess {
public:
    // Starts `labsim serve databasePath --listen 127.0.0.1:0 extraArguments...`
    // and waits for the port it prints. port() is 0 when it did not start.
    explicit LabsimServeProcess(const QString& databasePath, const QStringList& extraArguments = {});
    ~LabsimServeProcess();

    LabsimServeProcess(const LabsimServeProcess&) = delete;
    LabsimServeProcess& operator=(const LabsimServeProcess&) = delete;

    int port() const { return m_port; }

    // A DSN-less connection string for FreeTDS's ODBC driver (registered as
    // "FreeTDS" in the build's odbcinst.ini) to this server.
    QString freetdsConnectionString(const QString& login = QStringLiteral("station"),
                                    const QString& password = QStringLiteral("station"),
                                    const QString& extraKeys = QString()) const;

    // Sends SIGTERM and waits. Answers the exit code, or -1 when the server
    // did not end by itself within the wait and had to be killed.
    int stop(int waitMs = 10000);

    // What the server wrote to its standard error so far.
    QString errorOutput();

private:
    QProcess m_process;
    int m_port = 0;
    bool m_stopped = false;
};

// The FreeTDS ODBC driver is registered in the build's odbcinst.ini.
bool freetdsOdbcAvailable();
