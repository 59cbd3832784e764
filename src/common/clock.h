#pragma once

#include <QDateTime>
#include <memory>

// The station's one source of "now", so a test can move time forward (the
// idle check counts whole seconds since the last counted activity).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The process-wide clock; the system clock until another is installed.
    static Clock& current();
    // Installs a replacement and returns the previous one.
    static std::unique_ptr<Clock> install(std::unique_ptr<Clock> clock);
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Tests: a clock that stands still until it is moved.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0)))
        : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& when) { m_now = when; }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void advanceMilliseconds(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

// Installs a manual clock for the lifetime of a scope (tests).
class ScopedManualClock {
public:
    ScopedManualClock();
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;
    ManualClock& operator*() { return *m_clock; }
    ManualClock* operator->() { return m_clock; }

private:
    ManualClock* m_clock;
    std::unique_ptr<Clock> m_previous;
};

// Whole seconds from `from` to `to`, a part second not counting.
qint64 wholeSecondsBetween(const QDateTime& from, const QDateTime& to);
