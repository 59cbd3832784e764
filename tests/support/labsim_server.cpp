#include "support/labsim_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <stdexcept>

namespace {
constexpr int kStartMs = 20000; // a sanitized server starts slowly on a busy machine
constexpr int kStopMs = 10000;

QString logPath(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("serve.log"));
}
} // namespace

LabsimServer::LabsimServer(const QString& databasePath, const QStringList& options)
    : m_databasePath(databasePath), m_options(options)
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
    QFile::remove(logPath(m_dir));
    m_process.setStandardOutputFile(logPath(m_dir));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("serve"), m_databasePath, QStringLiteral("--listen"),
                          QStringLiteral("127.0.0.1:%1").arg(port)};
    arguments += m_options;
    m_process.start(QStringLiteral(LABSIM_EXE), arguments);
    if (!m_process.waitForStarted(kStartMs))
        throw std::runtime_error("LabsimServer: labsim did not start: " + m_process.errorString().toStdString());

    // The first thing a server says is where it listens: "listening on
    // 127.0.0.1:PORT".
    static const QRegularExpression listening(QStringLiteral("listening on [^\\s:]+:(\\d+)"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kStartMs) {
        const QRegularExpressionMatch match = listening.match(log());
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(10);
    }
    const std::string said = log().toStdString();
    stop();
    throw std::runtime_error("LabsimServer: labsim serve did not come up: " + said);
}

void LabsimServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopMs);
    }
}

void LabsimServer::start()
{
    if (m_process.state() != QProcess::NotRunning)
        return;
    launch(m_port);
}

QString LabsimServer::log() const
{
    QFile file(logPath(m_dir));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}
