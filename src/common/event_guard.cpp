/*
 * Turns any failure escaping an event handler into a log line and a message box, and the program
 * continues.
 */
#include "common/event_guard.h"

#include "common/dialogs.h"
#include "common/station_error.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGuard, "station.guard")

namespace EventGuard {

void report(const char* where, std::exception_ptr failure) noexcept
{
    QString text;
    try {
        // Rethrowing sorts the failure by type: a StationError gives its own message, a standard
        // exception its what() text, and anything else a fixed sentence.
        std::rethrow_exception(failure);
    } catch (const StationError& error) {
        text = error.message();
    } catch (const std::exception& error) {
        text = QString::fromLocal8Bit(error.what());
    } catch (...) {
        text = QStringLiteral("An unexpected failure ended the operation.");
    }
    // The function is noexcept, so anything thrown here would end the program; hence the
    // catch-all.
    try {
        qCWarning(lcGuard).noquote() << where << "failed:" << text;
        Dialogs::current().message(text, title());
    } catch (...) {
        // Showing the failure failed too; the log line above is all we have.
    }
}

} // namespace EventGuard

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        EventGuard::report("event", std::current_exception());
        // Once a handler has failed, the event counts as not handled.
        return false;
    }
}
