#include "common/launcher.h"

#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcLauncher, "station.launcher")

namespace {
std::unique_ptr<Launcher>& instance()
{
    static std::unique_ptr<Launcher> launcher = std::make_unique<ProcessLauncher>();
    return launcher;
}
} // namespace

Launcher& Launcher::current()
{
    return *instance();
}

std::unique_ptr<Launcher> Launcher::install(std::unique_ptr<Launcher> launcher)
{
    std::unique_ptr<Launcher> previous = std::move(instance());
    instance() = std::move(launcher);
    return previous;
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

bool RecordingLauncher::startDetached(const QString& program, const QStringList& arguments, Window window)
{
    calls.push_back({program, arguments, window});
    return result;
}

ScopedRecordingLauncher::ScopedRecordingLauncher()
{
    auto launcher = std::make_unique<RecordingLauncher>();
    m_launcher = launcher.get();
    m_previous = Launcher::install(std::move(launcher));
}

ScopedRecordingLauncher::~ScopedRecordingLauncher()
{
    Launcher::install(std::move(m_previous));
}
