#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Starting an outside program (browser, image converter), either without
// waiting for it or running it to its end. The program gets its arguments as
// a list; no shell ever sees them.
class Launcher {
public:
    enum class Window { Normal, Minimized };

    // How a program run to its end went.
    struct Outcome {
        enum class End { NotStarted, TimedOut, Crashed, Exited };
        End end = End::NotStarted;
        int exitCode = -1;   // when it exited
        QString errorOutput; // what it wrote to its error output
        bool succeeded() const { return end == End::Exited && exitCode == 0; }
    };

    virtual ~Launcher() = default;
    // True when the program was started.
    virtual bool startDetached(const QString& program, const QStringList& arguments, Window window) = 0;
    // Runs the program and waits for its end, at most `timeoutMs`; a program
    // that takes longer is killed. Blocks the calling thread (callers on the
    // interface thread wait through InterfaceWait).
    virtual Outcome run(const QString& program, const QStringList& arguments, Window window, int timeoutMs) = 0;

    static Launcher& current();
    static std::unique_ptr<Launcher> install(std::unique_ptr<Launcher> launcher);
};

// Production: QProcess::startDetached.
class ProcessLauncher : public Launcher {
public:
    bool startDetached(const QString& program, const QStringList& arguments, Window window) override;
    Outcome run(const QString& program, const QStringList& arguments, Window window, int timeoutMs) override;
};

// Tests: records every call; answers `result`. A run that is started (result
// true) runs the program for real, unless `runsPrograms` is false: it then
// answers a clean exit without running anything.
class RecordingLauncher : public Launcher {
public:
    struct Call {
        QString program;
        QStringList arguments;
        Window window;
    };
    bool startDetached(const QString& program, const QStringList& arguments, Window window) override;
    Outcome run(const QString& program, const QStringList& arguments, Window window, int timeoutMs) override;

    std::vector<Call> calls; // started and run alike, in order
    bool result = true;
    bool runsPrograms = true;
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
