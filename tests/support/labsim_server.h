#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// `labsim serve` in a process of its own on a loopback port, for tests
// that reach a labsim file over the network as a laboratory reaches its
// server: through FreeTDS (its ODBC driver through unixODBC, or tsql) or a
// raw socket. The server's output goes to a log file beside it, so a server
// that talks a lot never blocks on a full pipe; the log is shown when the
// server does not come up. Stopped with SIGTERM when the object dies.
class LabsimServer {
public:
    // What a server that does not come up does: throw std::runtime_error
    // with its log, or leave port() 0 for the test to look at its log.
    enum class IfItFails { Throw, Report };

    // Starts serving the file on a free loopback port, with serve options
    // (fault knobs, TLS) after the file's name.
    LabsimServer(const QString& databasePath, const QStringList& options, IfItFails ifItFails = IfItFails::Throw);
    ~LabsimServer();

    LabsimServer(const LabsimServer&) = delete;
    LabsimServer& operator=(const LabsimServer&) = delete;

    int port() const { return m_port; }
    bool running() const { return m_pid > 0; }
    // The server's process id while it runs (for its memory in /proc).
    pid_t pid() const { return m_pid; }

    // Stops the server (SIGTERM, then a kill) and answers its exit code, or
    // -1 when it had to be killed; start() starts it again on the same
    // port: a server that went away between two calls and came back.
    int stop();
    void start();

    // What the server wrote so far.
    QString log() const;

    // A DSN-less connection string for FreeTDS's ODBC driver (registered as
    // "FreeTDS" in the build's odbcinst.ini) to this server.
    QString freetdsConnectionString(const QString& login = QStringLiteral("station"),
                                    const QString& password = QStringLiteral("station"),
                                    const QString& extraKeys = QString()) const;

private:
    void launch(int port);

    QString m_databasePath;
    QStringList m_options;
    IfItFails m_ifItFails;
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    int m_exitCode = -1; // of a server that ended by itself
};
