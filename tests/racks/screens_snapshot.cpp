// Takes the pictures of the rack side for the documentation: run it in a
// prepared run folder (scripts/demo --prepare-only) on a 1280 x 1024
// display, e.g.
//   cd build/run && ODBCSYSINI=$PWD ODBCINI=$PWD/odbc.ini xvfb-run -s "-screen 0 1280x1024x24" \
//       ../demo/tests/racks_screens_snapshot ../../docs/screenshots
// It logs Anna Berg in (the demo database's account), so the rack screen
// loads the first outstanding rack beside the testing screen, opens a
// place, then shows the rack search dialog and the priority dialog over it.

#include "common/display_metrics.h"
#include "common/forms.h"
#include "common/settings.h"
#include "racks/form_priority.h"
#include "racks/form_rack.h"
#include "racks/form_search.h"
#include "racks/rack.h"
#include "shell/employee.h"
#include "shell/font_style.h"
#include "shell/form_login.h"
#include "shell/session_globals.h"
#include "shell/session_screens.h"
#include "testing/form_testing.h"
#include "../common/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: racks_screens_snapshot OUTPUT_FOLDER (run in a prepared run folder)\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));

    const StationSettings settings = StationSettings::load(QDir::current().filePath(QStringLiteral("station.ini")));
    Settings::install(settings);
    DisplayMetrics::install(std::make_unique<ScreenMetrics>(settings.twipsPerPixel));
    FontStyle::installSubstitutes();
    SessionScreens::install(std::make_unique<FormsSessionScreens<Form_Test, Form_Rack>>());
    QApplication::setQuitOnLastWindowClosed(false);

    Form_Login& login = Start_Station();
    login.showFullScreen();
    if (!g_Current_Employee->Login(QStringLiteral("anna1001"))) {
        std::fprintf(stderr, "racks_screens_snapshot: the demo account was refused\n");
        return 1;
    }
    login.First_Login();
    bool ok = true;

    Form_Rack& rack = Forms::get<Form_Rack>();
    rack.lbl_sample_Click(1);
    ok &= snap(out, QStringLiteral("rack.png"));

    Form_Search& search = Form_Search::Load_For(QStringLiteral("FIND"), true);
    for (int digit : {4, 1, 0, 0, 0, 6, 7})
        search.lbl_no_Click(static_cast<std::int16_t>(digit));
    search.lst_os->setCurrentRow(2);
    search.show();
    ok &= snap(out, QStringLiteral("rack_search.png"));
    Forms::unload<Form_Search>();

    Form_Priority& priority = Forms::get<Form_Priority>();
    centreOver(&priority, nullptr);
    priority.show();
    ok &= snap(out, QStringLiteral("rack_priority.png"));
    Forms::unload<Form_Priority>();

    // Give the demo rack back.
    g_Current_Rack->Rack_Status_Update(QStringLiteral("PUT"));
    Forms::destroyAll();
    return ok ? 0 : 1;
}
