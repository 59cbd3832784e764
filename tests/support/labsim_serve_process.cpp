#include "support/labsim_serve_process.h"

#include "support/odbc_config.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <csignal>

LabsimServeProcess::LabsimServeProcess(const QString& databasePath, const QStringList& extraArguments)
{
    TestSupport::useBuildOdbcConfig();
    QStringList arguments{QStringLiteral("serve"), databasePath, QStringLiteral("--listen"),
                          QStringLiteral("127.0.0.1:0")};
    arguments += extraArguments;
    m_process.start(QStringLiteral(LABSIM_PROGRAM), arguments);
    if (!m_process.waitForStarted(10000))
        return;
    const QRegularExpression listening(QStringLiteral("^listening on [^\\s]+:(\\d+)"));
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        while (m_process.canReadLine()) {
            const auto match = listening.match(QString::fromUtf8(m_process.readLine()).trimmed());
            if (match.hasMatch()) {
                m_port = match.captured(1).toInt();
                return;
            }
        }
    }
}

LabsimServeProcess::~LabsimServeProcess()
{
    stop();
}

QString LabsimServeProcess::freetdsConnectionString(const QString& login, const QString& password,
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

int LabsimServeProcess::stop(int waitMs)
{
    if (m_stopped || m_process.state() == QProcess::NotRunning) {
        m_stopped = true;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    m_stopped = true;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(waitMs)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString LabsimServeProcess::errorOutput()
{
    return QString::fromUtf8(m_process.readAllStandardError());
}

bool freetdsOdbcAvailable()
{
    QFile ini(TestSupport::buildOdbcDir() + QStringLiteral("/odbcinst.ini"));
    return ini.open(QIODevice::ReadOnly) && ini.readAll().contains("[FreeTDS]");
}
