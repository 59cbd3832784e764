/*
 * Keeps the process-wide Launcher behind a seam that starts as a ProcessLauncher, and starts
 * outside programs either detached or run to their end within a time limit with an Outcome. Tests
 * swap in a RecordingLauncher through ScopedRecordingLauncher, which installs it when built and
 * puts the previous launcher back when destroyed.
 */
#include "common/launcher.h"

#include "common/seam.h"

#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcLauncher, "station.launcher")

namespace {
using Instance = SeamInstance<Launcher, ProcessLauncher>;
} // namespace

Launcher& Launcher::current()
{
    return *Instance::get();
}

std::unique_ptr<Launcher> Launcher::install(std::unique_ptr<Launcher> launcher)
{
    return Instance::install(std::move(launcher));
}

bool ProcessLauncher::startDetached(const QString& program, const QStringList& arguments, Window)
{
    // The window state is the started program's own business on this
    // platform; a detached process cannot be told to start minimised.
    const bool started = QProcess::startDetached(program, arguments);
    if (!started)
        qCWarning(lcLauncher).noquote() << "could not start" << program;
    return started;
}

Launcher::Outcome ProcessLauncher::run(const QString& program, const QStringList& arguments, Window, int timeoutMs)
{
    Outcome outcome;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        qCWarning(lcLauncher).noquote() << "could not start" << program << process.errorString();
        return outcome;
    }
    // The same timeoutMs is spent again here, so a slow start followed by a slow run can take up
    // to twice timeoutMs in all.
    if (!process.waitForFinished(timeoutMs)) {
        qCWarning(lcLauncher).noquote() << program << "did not finish within" << timeoutMs << "ms; it is stopped";
        process.kill();
        process.waitForFinished(1000);
        outcome.end = Outcome::End::TimedOut;
        return outcome;
    }
    outcome.errorOutput = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A crash leaves exitCode at -1, but errorOutput is already filled, since it was read before
    // this check.
    if (process.exitStatus() != QProcess::NormalExit) {
        outcome.end = Outcome::End::Crashed;
        return outcome;
    }
    outcome.end = Outcome::End::Exited;
    outcome.exitCode = process.exitCode();
    return outcome;
}

bool RecordingLauncher::startDetached(const QString& program, const QStringList& arguments, Window window)
{
    calls.push_back({program, arguments, window});
    return result;
}

Launcher::Outcome RecordingLauncher::run(const QString& program, const QStringList& arguments, Window window, int timeoutMs)
{
    calls.push_back({program, arguments, window});
    // With result false, run answers a default Outcome: NotStarted, with exitCode -1.
    if (!result)
        return {};
    if (runsPrograms)
        return ProcessLauncher().run(program, arguments, window, timeoutMs);
    Outcome clean;
    clean.end = Outcome::End::Exited;
    clean.exitCode = 0;
    return clean;
}

ScopedRecordingLauncher::ScopedRecordingLauncher()
{
    auto launcher = std::make_unique<RecordingLauncher>();
    // m_launcher points at the object the seam now owns. It stays usable until the destructor
    // reinstalls the previous launcher.
    m_launcher = launcher.get();
    m_previous = Launcher::install(std::move(launcher));
}

ScopedRecordingLauncher::~ScopedRecordingLauncher()
{
    Launcher::install(std::move(m_previous));
}
