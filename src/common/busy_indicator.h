#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QObject;
class QPushButton;

// What the station shows while the interface waits for slow work (a database
// call that takes longer than a moment): show() when the wait has lasted long
// enough to be noticed, hide() when it ends. Tests install a recording one.
class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    virtual void show(const QString& text) = 0;
    virtual void hide() = 0;
    // While shown: how long the wait has lasted, in whole seconds.
    virtual void showWaited(int seconds) { (void)seconds; }
    // Offers the technician a way out of the wait: touching it calls
    // giveUp. An empty function takes the offer back.
    virtual void offerGiveUp(std::function<void()> giveUp) { (void)giveUp; }
    // Whether an input event for this receiver is meant for the way out,
    // which a wait lets through.
    virtual bool takesInput(const QObject* receiver) const
    {
        (void)receiver;
        return false;
    }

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

// The station's: a wait cursor and a small panel with the text and the
// time waited, centred on the screen, above every window, never taking the
// focus. When a way out is offered, the panel shows a "Stop waiting" button,
// the only thing a wait lets the technician touch.
class OverlayBusyIndicator : public BusyIndicator {
public:
    ~OverlayBusyIndicator() override;
    void show(const QString& text) override;
    void hide() override;
    void showWaited(int seconds) override;
    void offerGiveUp(std::function<void()> giveUp) override;
    bool takesInput(const QObject* receiver) const override;

private:
    void place();

    QPointer<QFrame> m_panel;
    QPointer<QLabel> m_text;
    QPointer<QLabel> m_waited;
    QPointer<QPushButton> m_stop;
    std::function<void()> m_giveUp;
    bool m_cursor = false;
};

// Tests: keeps "show <text>", "offer give up", "withdraw give up" and
// "hide" in order, the last seconds waited, and the way out while offered.
class RecordingBusyIndicator : public BusyIndicator {
public:
    void show(const QString& text) override { calls << QStringLiteral("show ") + text; }
    void hide() override { calls << QStringLiteral("hide"); }
    void showWaited(int seconds) override { waited = seconds; }
    void offerGiveUp(std::function<void()> offered) override
    {
        calls << (offered ? QStringLiteral("offer give up") : QStringLiteral("withdraw give up"));
        giveUp = std::move(offered);
    }
    QStringList calls;
    int waited = -1;
    std::function<void()> giveUp;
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
