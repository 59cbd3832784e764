// The screening station program. Runs in its run folder: station.ini and
// images/ in the current directory.

#include "common/busy_indicator.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "common/forms.h"
#include "common/settings.h"
#include "common/station_error.h"
#include "racks/form_rack.h"
#include "records/save_history.h"
#include "shell/alert_dialogs.h"
#include "shell/font_style.h"
#include "shell/form_login.h"
#include "shell/session_screens.h"
#include "testing/form_test.h"

#include <QDir>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kExitSettings = 2;
constexpr int kExitStart = 3;

// station --history WORK_ORDER: the sample's saves in this run folder's
// station record.
int printSaveHistory(const char* workOrder)
{
    try {
        const QString table = Save_History_Table(QString::fromLocal8Bit(workOrder));
        if (table.isEmpty()) {
            std::fprintf(stderr, "station: the station's record holds no save of work order %s.\n", workOrder);
            return 1;
        }
        std::fputs(qPrintable(table), stdout);
        return 0;
    } catch (const StationError& error) {
        std::fprintf(stderr, "station: %s\n", qPrintable(error.message()));
        return 1;
    }
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--history") == 0)
        return printSaveHistory(argv[2]);
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("station"));

    StationSettings settings;
    try {
        settings = StationSettings::load(QDir::current().filePath(QStringLiteral("station.ini")));
    } catch (const StationError& error) {
        std::fprintf(stderr, "station: %s\nThe station starts in its run folder, which holds station.ini and images/.\n",
                     qPrintable(error.message()));
        return kExitSettings;
    }
    Settings::install(settings);
    DisplayMetrics::install(std::make_unique<ScreenMetrics>(settings.twipsPerPixel));
    FontStyle::installSubstitutes();
    // Messages the technician must close are the station's own, touchable.
    Dialogs::install(std::make_unique<AlertDialogs>(std::make_unique<QtDialogs>()));
    // A database call that keeps the station waiting says so on the screen.
    BusyIndicator::install(std::make_unique<OverlayBusyIndicator>());

    // The testing and rack screens join the login sequences (first login,
    // hibernate, wake, logout, exit) through the session screens hook.
    SessionScreens::install(std::make_unique<FormsSessionScreens<Form_Test, Form_Rack>>());

    // Hidden screens are not closed windows: the program ends when the last
    // screen is unloaded (exit), not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    Forms::setOnLastUnloaded([] { QCoreApplication::quit(); });

    bool started = EventGuard::run("Form_Login", [] {
        Form_Login& login = Start_Station();
        login.showFullScreen();
    });
    if (!started)
        return kExitStart;

    const int code = app.exec();
    // The screens unloaded by the exit are still waiting for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Forms::destroyAll();
    return code;
}
