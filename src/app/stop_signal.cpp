/*
 * Turns SIGTERM into QCoreApplication::exit(0) through a socket pair. The handler only writes one
 * byte to one end, and a QSocketNotifier on the other end reads it inside the event loop and quits
 * there.
 */
#include "app/stop_signal.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStop, "station.stop")

namespace StopSignal {

namespace {
// The handler may only write to a descriptor; the event loop reads the
// other end and quits there.
int g_pair[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
}
} // namespace

void quitOnTerminate()
{
    // If the pair cannot be made, no handler is installed and SIGTERM keeps its default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair) != 0) {
        qCWarning(lcStop) << "no socket pair for SIGTERM: a stop ends the station at once";
        return;
    }
    // Parented to the application object, so the notifier lives as long as the application does.
    auto* notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        // Disabled after the first byte, so further SIGTERMs queue no second exit.
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(g_pair[1], &byte, 1);
        qCInfo(lcStop) << "SIGTERM: the station ends";
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that the signal interrupts are resumed instead of failing.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace StopSignal
