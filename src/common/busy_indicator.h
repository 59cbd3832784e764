#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QLabel;

// What the station shows while the interface waits for slow work (a database
// call that takes longer than a moment): show() when the wait has lasted long
// enough to be noticed, hide() when it ends. Tests install a recording one.
class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    virtual void show(const QString& text) = 0;
    virtual void hide() = 0;

    // The process-wide instance; shows nothing until another is installed.
    static BusyIndicator& current();
    // Installs a replacement and returns the previous one.
    static std::unique_ptr<BusyIndicator> install(std::unique_ptr<BusyIndicator> indicator);
};

// Shows nothing (programs and tests without screens).
class NoBusyIndicator : public BusyIndicator {
public:
    void show(const QString&) override {}
    void hide() override {}
};

// The station's: a wait cursor and a small panel with the text, centred on
// the screen, above every window, taking neither focus nor touches.
class OverlayBusyIndicator : public BusyIndicator {
public:
    ~OverlayBusyIndicator() override;
    void show(const QString& text) override;
    void hide() override;

private:
    QPointer<QLabel> m_panel;
    bool m_cursor = false;
};

// Tests: keeps "show <text>" and "hide" in order.
class RecordingBusyIndicator : public BusyIndicator {
public:
    void show(const QString& text) override { calls << QStringLiteral("show ") + text; }
    void hide() override { calls << QStringLiteral("hide"); }
    QStringList calls;
};

// Installs a recording indicator for the lifetime of a scope (tests).
class ScopedRecordingBusyIndicator {
public:
    ScopedRecordingBusyIndicator();
    ~ScopedRecordingBusyIndicator();
    RecordingBusyIndicator& operator*() { return *m_recording; }
    RecordingBusyIndicator* operator->() { return m_recording; }

private:
    RecordingBusyIndicator* m_recording;
    std::unique_ptr<BusyIndicator> m_previous;
};
