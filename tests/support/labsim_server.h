#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// `labsim serve` in a process of its own on a loopback port, for tests
// that reach a labsim file over the network as a laboratory reaches its
// server. The server's output goes to a log file beside it, so a server
// that talks a lot never blocks on a full pipe; the log is shown when the
// server does not come up.
class LabsimServer {
public:
    // Starts serving the file on a free loopback port, with serve options
    // (fault knobs) after the file's name. Throws std::runtime_error when
    // the server does not say where it listens.
    LabsimServer(const QString& databasePath, const QStringList& options);
    ~LabsimServer();

    LabsimServer(const LabsimServer&) = delete;
    LabsimServer& operator=(const LabsimServer&) = delete;

    int port() const { return m_port; }
    bool running() const { return m_pid > 0; }

    // Stops the server (SIGTERM, then a kill), and starts it again on the
    // same port: a server that went away between two calls and came back.
    void stop();
    void start();

    // What the server wrote so far.
    QString log() const;

private:
    void launch(int port);

    QString m_databasePath;
    QStringList m_options;
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};
