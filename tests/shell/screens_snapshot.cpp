// Takes the pictures of the shell's screens for the documentation: run it
// in a prepared run folder on a 1280 x 1024 display (Xvfb), e.g.
//   cd build/run && xvfb-run -s "-screen 0 1280x1024x24" \
//       ../shell/tests/shell_screens_snapshot ../../docs
// It shows the login screen, then the keyboard, the message dialog (a
// message of the station's own and a database error) and the yes/no
// question over it, then the header bar, and saves the whole display each
// time. On a smaller display (1366 x 768) the login screen shows how the
// splash shrinks to fit.

#include "common/event_guard.h"
#include "common/forms.h"
#include "shell/form_alert.h"
#include "shell/employee.h"
#include "shell/form_alertyesno.h"
#include "shell/form_header.h"
#include "shell/form_keyinput.h"
#include "shell/form_login.h"
#include "shell/session_globals.h"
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
        std::fprintf(stderr, "usage: shell_screens_snapshot OUTPUT_FOLDER (run in a prepared run folder)\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    bool ok = true;

    Form_Login& login = Start_Station();
    login.showFullScreen();
    ok &= snap(out, QStringLiteral("login.png"), 400);

    Form_KeyInput& keyboard = Forms::get<Form_KeyInput>();
    keyboard.txt_Input->setPasswordChar(QStringLiteral("*"));
    keyboard.lbl_Desc->setText(QStringLiteral("Enter Password"));
    for (int key : {16, 20, 31}) // t o k
        keyboard.lbl_Key_Click(key);
    centreOver(&keyboard, &login);
    keyboard.show();
    ok &= snap(out, QStringLiteral("keyboard.png"), 400);
    Forms::unload<Form_KeyInput>();

    Form_Alert& alert = Forms::get<Form_Alert>();
    alert.setMessage(QStringLiteral("Invalid login provided, please try again."));
    centreOver(&alert, &login);
    alert.show();
    ok &= snap(out, QStringLiteral("alert.png"), 400);
    Forms::unload<Form_Alert>();

    // A database error as the gateway words it, in the same dialog.
    Form_Alert& error = Forms::get<Form_Alert>();
    error.setWindowTitle(QStringLiteral("Laboratory database"));
    error.setMessage(QStringLiteral("Error[50000]\r\n\r\nRack SCR-0005 is in use by Tom Hill at SPAT.\r\n\r\n\r\n"));
    centreOver(&error, &login);
    error.show();
    ok &= snap(out, QStringLiteral("alert_database.png"), 400);
    Forms::unload<Form_Alert>();

    Form_AlertYesNo& question = Forms::get<Form_AlertYesNo>();
    centreOver(&question, &login);
    question.show();
    ok &= snap(out, QStringLiteral("alert_yesno.png"), 400);
    Forms::unload<Form_AlertYesNo>();

    // The header bar as a technician sees it at work.
    g_Current_Employee->Full_name = QStringLiteral("Tom Hill");
    g_Current_Employee->Station = QStringLiteral("VISUAL");
    Form_Header& header = Forms::get<Form_Header>();
    header.Resize_Panel(12000);
    Set_Status(QStringLiteral("RACK SCR-0003 LOADED"));
    login.hide();
    header.show();
    ok &= snap(out, QStringLiteral("header.png"), 400);

    Forms::destroyAll();
    return ok ? 0 : 1;
}
