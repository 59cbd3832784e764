// The screening station program. Its settings file and pictures are found
// as common/settings_location.h says (a run folder, or the installed
// package's places); --check tests a station's set-up instead of starting.

#include "common/busy_indicator.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/display_scale.h"
#include "common/event_guard.h"
#include "common/forms.h"
#include "common/settings.h"
#include "common/settings_location.h"
#include "common/station_error.h"
#include "racks/form_rack.h"
#include "work/journalled_changes.h"
#include "work/save_history.h"
#include "work/station_record.h"
#include "work/station_work_db.h"
#include "shell/alert_dialogs.h"
#include "shell/font_style.h"
#include "shell/form_login.h"
#include "shell/session_screens.h"
#include "testing/form_testing.h"
#include "app/station_check.h"
#include "app/station_options.h"
#include "app/stop_signal.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kExitSettings = 2;
constexpr int kExitStart = 3;
constexpr int kExitUsage = 64;

// The station's record is kept where SettingsLocation::recordFolder says,
// the folder made when missing. False (and a message on stderr) when the
// folder cannot be made; the record's and the journal's own messages then
// name the file.
bool useRecordFolder(const StationSettings& settings, const QString& settingsPath)
{
    const QString folder = SettingsLocation::recordFolder(settings.recordFolder, settingsPath, QDir::currentPath(),
                                                          SettingsLocation::StateEnvironment::ofProcess());
    StationWorkDb::useFolder(folder);
    if (SettingsLocation::makeRecordFolder(folder))
        return true;
    std::fprintf(stderr, "station: the folder of the station's record %s cannot be made.\n", qPrintable(folder));
    return false;
}

// The settings at `settingsPath`, or a message and false.
bool loadSettings(const QString& settingsPath, StationSettings* settings)
{
    try {
        *settings = StationSettings::load(settingsPath);
        return true;
    } catch (const StationError& error) {
        std::fprintf(stderr, "station: %s\nThe station reads --config FILE, else station.ini in the current folder, else %s.\n",
                     qPrintable(error.message()), SettingsLocation::kSystemSettingsFile);
        return false;
    }
}

// station --history WORK_ORDER: the sample's saves in the station's record,
// found as the station finds it (its settings say where).
int printSaveHistory(const char* workOrder)
{
    const QString settingsPath = SettingsLocation::settingsFile(QString(), QDir::currentPath());
    StationSettings settings;
    if (!loadSettings(settingsPath, &settings))
        return kExitSettings;
    StationWorkDb::useFolder(SettingsLocation::recordFolder(settings.recordFolder, settingsPath, QDir::currentPath(),
                                                            SettingsLocation::StateEnvironment::ofProcess()));
    // Looking makes nothing: a record that is not there is said.
    if (!QFileInfo::exists(StationWorkDb::filePath())) {
        std::fprintf(stderr, "station: there is no station's record %s: nothing was saved at this station yet, or "
                             "[record] folder names another place.\n", qPrintable(StationWorkDb::filePath()));
        return 1;
    }
    try {
        const QString table = Save_History_Table(QString::fromLocal8Bit(workOrder));
        if (table.isEmpty()) {
            std::fprintf(stderr, "station: the station's record %s holds no save of work order %s.\n",
                         qPrintable(StationWorkDb::filePath()), workOrder);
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
    // The command line is read before any window exists: --help and
    // --version need no display.
    QStringList arguments;
    for (int n = 1; n < argc; ++n)
        arguments << QString::fromLocal8Bit(argv[n]);
    const StationOptions options = StationOptions::parse(arguments);
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    switch (options.mode) {
    case StationOptions::Mode::Help:
        std::fputs(qPrintable(StationOptions::helpText(program)), stdout);
        return 0;
    case StationOptions::Mode::Version:
        std::printf("%s %s\n", qPrintable(program), qPrintable(StationOptions::version()));
        return 0;
    case StationOptions::Mode::Wrong:
        std::fprintf(stderr, "%s: %s\nTry %s --help.\n", qPrintable(program), qPrintable(options.error), qPrintable(program));
        return kExitUsage;
    case StationOptions::Mode::Run:
    case StationOptions::Mode::Check:
        break;
    }
    const QString settingsPath = SettingsLocation::settingsFile(options.configFile, QDir::currentPath());

    // A check started without any display (over ssh) still checks all the
    // rest; its display line says there was none.
    if (options.mode == StationOptions::Mode::Check && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // A display larger than the screens' design shows them scaled up.
    if (options.mode == StationOptions::Mode::Run)
        DisplayScale::applyBeforeStart(argc, argv);
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("station"));

    if (options.mode == StationOptions::Mode::Check) {
        QTextStream out(stdout);
        return StationCheck::runAll(settingsPath, out);
    }

    StationSettings settings;
    if (!loadSettings(settingsPath, &settings))
        return kExitSettings;
    // A folder that cannot be made is said; the journal's own message on the
    // screen follows, and the station runs.
    useRecordFolder(settings, settingsPath);
    StopSignal::quitOnTerminate();
    settings.imagesFolder = SettingsLocation::imagesFolder(settingsPath);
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
    // Every change a technician makes is kept first in the station's work
    // journal, so a crash loses none. A damaged journal is said and set
    // aside; one that cannot be opened at all is said, and the station runs.
    EventGuard::run("WorkJournalling::start", [] {
        const QString notice = WorkJournalling::start();
        if (!notice.isEmpty())
            Dialogs::current().message(notice, EventGuard::title());
    });

    const int code = app.exec();
    // The screens unloaded by the exit are still waiting for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Forms::destroyAll();
    return code;
}
