#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Starting an outside program (browser, image converter) without waiting for
// it. The program gets its arguments as a list; no shell ever sees them.
class Launcher {
public:
    enum class Window { Normal, Minimized };

    virtual ~Launcher() = default;
    // True when the program was started.
    virtual bool startDetached(const QString& program, const QStringList& arguments, Window window) = 0;

    static Launcher& current();
    static std::unique_ptr<Launcher> install(std::unique_ptr<Launcher> launcher);
};

// Production: QProcess::startDetached.
class ProcessLauncher : public Launcher {
public:
    bool startDetached(const QString& program, const QStringList& arguments, Window window) override;
};

// Tests: records every call; answers `result`.
class RecordingLauncher : public Launcher {
public:
    struct Call {
        QString program;
        QStringList arguments;
        Window window;
    };
    bool startDetached(const QString& program, const QStringList& arguments, Window window) override;

    std::vector<Call> calls;
    bool result = true;
};

class ScopedRecordingLauncher {
public:
    ScopedRecordingLauncher();
    ~ScopedRecordingLauncher();
    ScopedRecordingLauncher(const ScopedRecordingLauncher&) = delete;
    ScopedRecordingLauncher& operator=(const ScopedRecordingLauncher&) = delete;
    RecordingLauncher& operator*() { return *m_launcher; }
    RecordingLauncher* operator->() { return m_launcher; }

private:
    RecordingLauncher* m_launcher;
    std::unique_ptr<Launcher> m_previous;
};
