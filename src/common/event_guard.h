#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <utility>

// Every event handler of the station is entered through this guard: a
// failure ends the operation, is logged and shown to the technician, and the
// program goes on. No exception ever crosses Qt's event loop.
namespace EventGuard {

// Logs and shows the failure that is being handled (called from a catch).
void report(const char* where, std::exception_ptr failure) noexcept;

// Runs `handler`; returns false when it failed (the failure was reported).
template <class F>
bool run(const char* where, F&& handler) noexcept
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (...) {
        report(where, std::current_exception());
        return false;
    }
}

// Connects a signal to a handler that runs through the guard.
template <class Sender, class Signal, class F>
QMetaObject::Connection connect(Sender* sender, Signal signal, QObject* context, const char* where, F handler)
{
    return QObject::connect(sender, signal, context, [where, handler](auto&&...) { run(where, handler); });
}

// The title of the message box that shows a failure.
inline QString title() { return QStringLiteral("Screening station"); }

} // namespace EventGuard

// The program's application object: the last line of defence, for a handler
// that was not entered through the guard.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
