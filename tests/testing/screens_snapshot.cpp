// Takes the pictures of the testing screen for the documentation: run it
// in a prepared run folder (station.ini with the synthetic camera, images/,
// the lab database, the share with its converter) on a 1280 x 1024 display:
//   cd <run folder> && xvfb-run -s "-screen 0 1280x1024x24" \
//       <build>/tests/testing_screens_snapshot <repository>/docs/screenshots
// A technician logs in, the first rack loads, a sample is rated (silt
// "MODER" on the open panel) and photographed; the screen is saved with the
// panel open and again with the sample reopened, showing its photographs.

#include "common/forms.h"
#include "common/settings.h"
#include "racks/form_rack.h"
#include "shell/employee.h"
#include "shell/form_login.h"
#include "shell/session_globals.h"
#include "testing/form_testing.h"
#include "../common/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTest>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: testing_screens_snapshot OUTPUT_FOLDER (run in a prepared run folder)\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    Settings::install(StationSettings::load(QDir::current().filePath(QStringLiteral("station.ini"))));

    Form_Login& login = Start_Station();
    if (!g_Current_Employee->Login(QStringLiteral("tom2002"))) {
        std::fprintf(stderr, "the demo password was refused\n");
        return 1;
    }
    login.hide();
    Form_Test& test = Forms::get<Form_Test>();
    Form_Rack& rack = Forms::get<Form_Rack>();
    bool ok = true;

    // Place 2: all visual ratings normal but silt "MODER", photographed.
    rack.lbl_sample_Click(1);
    test.img_Visual_Click();
    test.lbl_Capture_Click();
    rack.lbl_sample_Click(0);
    rack.lbl_sample_Click(1);
    test.img_opt_Click(3);
    test.lbl_pic_Click(4);
    ok &= snap(out, QStringLiteral("testing.png"));

    Forms::destroyAll();
    return ok ? 0 : 1;
}
