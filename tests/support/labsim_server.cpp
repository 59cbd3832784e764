/*
 * Runs `labsim serve` as a child process whose output goes to a log in its own temporary folder,
 * and learns its port by polling that log. launch serves both the constructor, with port 0 so the
 * server picks a free one, and start, which reuses the remembered port. stop hands the process to
 * ChildProcess::stop and keeps the exit code.
 */
#include "support/labsim_server.h"

#include "support/child_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kStartMs = 30000; // a sanitized server starts slowly on a busy machine
// ChildProcess::stop waits this long after SIGTERM and again after SIGKILL.
constexpr int kStopMs = 10000;

QString logPath(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("serve.log"));
}
} // namespace

LabsimServer::LabsimServer(const QString& databasePath, const QStringList& options, IfItFails ifItFails)
    : m_databasePath(databasePath), m_options(options), m_ifItFails(ifItFails)
{
    if (!m_dir.isValid())
        throw std::runtime_error("LabsimServer: no temporary folder");
    launch(0);
}

LabsimServer::~LabsimServer()
{
    stop();
}

void LabsimServer::launch(int port)
{
    std::vector<std::string> arguments{LABSIM_PROGRAM, "serve", m_databasePath.toStdString(), "--listen",
                                       "127.0.0.1:" + std::to_string(port)};
    for (const QString& option : m_options)
        arguments.push_back(option.toStdString());
    const std::string log = logPath(m_dir).toStdString();
    // O_TRUNC empties the log of an earlier run, so the port read below is the new server's.
    // O_CLOEXEC closes this descriptor at exec, while the copies dup2 makes as stdout and stderr
    // stay open.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        throw std::runtime_error("LabsimServer: cannot write " + log);
    m_pid = ChildProcess::start(arguments, -1, out, out);
    // The child holds its own copies; the parent's is no longer needed.
    close(out);
    if (m_pid < 0)
        throw std::runtime_error("LabsimServer: cannot start labsim");

    // The first thing a server says is where it listens: "listening on
    // 127.0.0.1:PORT".
    static const QRegularExpression listening(QStringLiteral("listening on [^\\s:]+:(\\d+)"));
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms for up to kStartMs.
    while (waited.elapsed() < kStartMs) {
        const QRegularExpressionMatch match = listening.match(this->log());
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return;
        }
        // A server that ended before listening keeps its exit code, and m_pid is cleared so stop
        // sends no signal.
        if (ChildProcess::ended(m_pid, &m_exitCode)) {
            m_pid = -1;
            break;
        }
        QThread::msleep(10);
    }
    // After a timeout this kills the server; m_port stays as it was, 0 after the constructor.
    stop();
    if (m_ifItFails == IfItFails::Throw)
        throw std::runtime_error("LabsimServer: labsim serve did not come up: " + this->log().toStdString());
}

int LabsimServer::stop()
{
    // When the process already ended on its own, m_exitCode keeps the code stored then.
    if (m_pid > 0)
        m_exitCode = ChildProcess::stop(m_pid, kStopMs);
    m_pid = -1;
    return m_exitCode;
}

void LabsimServer::start()
{
    // Relaunches only when not running, on the same port, so connection strings made earlier still
    // reach it.
    if (m_pid <= 0)
        launch(m_port);
}

QString LabsimServer::freetdsConnectionString(const QString& login, const QString& password,
                                              const QString& extraKeys) const
{
    // A value that would end its key goes in braces, "}" doubled.
    auto value = [](QString v) {
        if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('{')) && !v.contains(QLatin1Char('}')))
            return v;
        return QLatin1Char('{') + v.replace(QLatin1String("}"), QLatin1String("}}")) + QLatin1Char('}');
    };
    QString text = QStringLiteral("Driver=FreeTDS;Server=127.0.0.1;Port=%1;TDS_Version=7.4;Database=lab;"
                                  "UID=%2;PWD=%3")
                       .arg(m_port)
                       .arg(value(login), value(password));
    if (!extraKeys.isEmpty())
        text += QLatin1Char(';') + extraKeys;
    return text;
}

QString LabsimServer::log() const
{
    QFile file(logPath(m_dir));
    // Before the server has written anything the answer is an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}
