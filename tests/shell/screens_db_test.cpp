// The login sequences and the work instruction against a fresh labsim
// database reached through unixODBC, as in production.

#include "screens_fixture.h"

#include "db/work_instruction.h"
#include "shell/employee.h"
#include "support/labsim_file.h"

namespace {

// This fixture adds a labsim file and the login form to the shell fixture's recorded dialogs,
// manual clock and recording session screens.
class ShellWithDatabase : public ShellScreens {
protected:
    void SetUp() override
    {
        // The base SetUp must come first: it resets the globals and installs the settings and
        // recording screens that Start_Station and the login use.
        ShellScreens::SetUp();
        login = &Start_Station();
        lab.useAsStation();
    }

    // One password entry on the keyboard, as the technician types it.
    void enter(const QString& password)
    {
        // The fixture's answer() reads typed when the modal keyboard opens and types it with
        // Enter, so one click on cmd_Login is a complete password entry.
        typed = password;
        QTest::mouseClick(login->cmd_Login, Qt::LeftButton);
    }

    LabsimFile lab;
    Form_Login* login = nullptr;
};

// A first login loads Testing and Rack and shows Rack with an owner window, fills the header with
// the lower-case name and "<station> STATION", hides the login and sets the station ACTIVE.
TEST_F(ShellWithDatabase, FirstLoginLoadsTheSessionScreensAndGoesActive)
{
    g_Current_Employee->Station = QStringLiteral("VISUAL");
    // The clock moves 5 seconds first, so g_Last_Activity equal to now proves the login stamped it
    // rather than keeping the start time.
    clock->advanceSeconds(5);
    lab.clearJournalMark();
    enter(QStringLiteral("tom2002"));

    // The journal masks the password itself.
    EXPECT_EQ(lab.statementsSinceMark(),
              QStringList({"exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = '****', @labcode = 'KORVID'"}));
    EXPECT_TRUE(login->LoginResult);
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1002);
    EXPECT_EQ(session->calls, QStringList({"load Testing", "load Rack", "show Rack owned"}));
    ASSERT_TRUE(Forms::isLoaded<Form_Header>());
    EXPECT_EQ(Forms::get<Form_Header>().lbl_UserDesc->text(), "tom hill");
    EXPECT_EQ(Forms::get<Form_Header>().lbl_Station->text(), "VISUAL STATION");
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(g_Last_Activity, Clock::current().now());
    EXPECT_TRUE(alertTexts.isEmpty());
    EXPECT_TRUE(dialogs->messages.empty());
}

// The statement still ending in the labcode literal shows the quote did not close the password
// literal early; Password keeps the single, undoubled quote.
TEST_F(ShellWithDatabase, APasswordWithAQuoteStaysInsideItsLiteral)
{
    lab.clearJournalMark();
    enter(QStringLiteral("o'neil3"));
    EXPECT_TRUE(login->LoginResult);
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1003);
    EXPECT_TRUE(lab.statementsSinceMark().value(0).endsWith(QLatin1String("', @labcode = 'KORVID'")));
    EXPECT_EQ(g_Current_Employee->Password, "o'neil3");
}

// A rejected password shows the alert, leaves Emp_Num at -1 and the station ACTIVE with the login
// visible.
TEST_F(ShellWithDatabase, RejectedThenHibernatedThenWokenByAnAcceptedPassword)
{
    enter(QStringLiteral("wrong1"));
    EXPECT_EQ(alertTexts, QStringList({"Invalid login provided, please try again."}));
    EXPECT_EQ(g_Current_Employee->Emp_Num, -1);
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_TRUE(login->isVisible());

    // 300 idle seconds and one timer tick, called directly, hibernate the station.
    clock->advanceSeconds(300);
    login->Timer1_Timer();
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    session->calls.clear();

    // With no employee in the locked session, an accepted password reactivates and shows the
    // screens already loaded instead of loading them again.
    enter(QStringLiteral("anna1001"));
    EXPECT_EQ(session->calls, QStringList({"ReActivate", "show Testing", "show Rack"}));
    EXPECT_FALSE(login->isVisible());
    EXPECT_TRUE(Forms::get<Form_Header>().isVisible());
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1001);
}

// The station's own credentials no longer match the server's, so the failure must be reported as a
// settings problem and not as a wrong password.
TEST_F(ShellWithDatabase, ARefusedStationLoginIsToldAsTheSettingsNotThePassword)
{
    // The server's password of the station login changed; the station's
    // settings still name the old one.
    lab.keepStationLogin(QStringLiteral("station"), QStringLiteral("changed-on-the-server"));
    // Every message the technician sees, in the station's own dialog.
    useAlertDialogs();
    enter(QStringLiteral("tom2002"));
    ASSERT_EQ(alertTexts.size(), 1) << alertTexts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(alertTexts[0].startsWith(QLatin1String("The laboratory database refused the station's own login, so your "
                                                        "password could not be checked. The station's settings need the IT person.")))
        << alertTexts[0].toStdString();
    EXPECT_EQ(alertTitles[0], "Laboratory database");
    EXPECT_TRUE(alertTexts[0].contains(QLatin1String("Login failed"))) << "the server's words, for the IT person";
    // The message carries the server's "Login failed" text for the IT person but never the station
    // password itself.
    EXPECT_FALSE(alertTexts[0].contains(QLatin1String("changed-on-the-server")));
    EXPECT_FALSE(login->LoginResult);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(g_Station_State, "ACTIVE");
}

// Hibernating hides the header; while locked, a rejected password only alerts, and a second timer
// tick records nothing more.
TEST_F(ShellWithDatabase, WakeKeepsTheHeaderAndARejectedWakeKeepsTheStationLocked)
{
    enter(QStringLiteral("tom2002"));
    Forms::get<Form_Header>().show();
    clock->advanceSeconds(300);
    login->Timer1_Timer();
    ASSERT_EQ(g_Station_State, "HIBERNATE");
    EXPECT_FALSE(Forms::get<Form_Header>().isVisible());
    session->calls.clear();

    // A rejected password while locked: told so, and still locked.
    enter(QStringLiteral("nobody9"));
    EXPECT_EQ(alertTexts, QStringList({"Invalid login provided, please try again."}));
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    EXPECT_TRUE(session->calls.isEmpty());
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(Forms::get<Form_Header>().isVisible());
    login->Timer1_Timer();
    EXPECT_TRUE(session->calls.isEmpty()) << "no second hibernation";

    // Another technician's password does not open it: it asks whether to
    // end the locked session, and without a YES the station stays locked
    // with its technician.
    enter(QStringLiteral("anna1001"));
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    EXPECT_TRUE(session->calls.isEmpty());
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1002);
    ASSERT_FALSE(dialogs->messages.empty());
    EXPECT_TRUE(dialogs->messages.back().text.contains(
        QLatin1String("locked in the session of Tom Hill (1002). End it and log in as Anna Berg?")))
        << dialogs->messages.back().text.toStdString();

    // His own password opens it where it stopped.
    enter(QStringLiteral("tom2002"));
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(session->calls, QStringList({"ReActivate", "show Testing", "show Rack"}));
    EXPECT_EQ(Forms::get<Form_Header>().lbl_UserDesc->text(), "tom hill");
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1002);
}

TEST_F(ShellWithDatabase, AYesEndsTheLockedSessionAndLogsTheOtherTechnicianIn)
{
    enter(QStringLiteral("tom2002"));
    clock->advanceSeconds(300);
    login->Timer1_Timer();
    ASSERT_EQ(g_Station_State, "HIBERNATE");
    session->calls.clear();
    // Clicking Yes ends the locked session: both screens are unloaded, then loaded as on a first
    // login for the new technician.
    questionAction = [](Form_AlertYesNo& question) { QTest::mouseClick(question.lbl_Yes, Qt::LeftButton); };
    enter(QStringLiteral("anna1001"));
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(session->calls, QStringList({"unload Testing", "unload Rack", "load Testing", "load Rack",
                                           "show Rack owned"}));
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1001);
    ASSERT_TRUE(Forms::isLoaded<Form_Header>());
    EXPECT_EQ(Forms::get<Form_Header>().lbl_UserDesc->text(), "anna berg");
    EXPECT_FALSE(login->isVisible());
}

TEST_F(ShellWithDatabase, WithoutTheRackScreenALoginShowsTheHeaderWhosePadlockLogsOut)
{
    // The program before the rack and testing screens are installed.
    std::unique_ptr<SessionScreens> recording = SessionScreens::install(nullptr);
    enter(QStringLiteral("tom2002"));
    EXPECT_TRUE(login->LoginResult);
    ASSERT_TRUE(Forms::isLoaded<Form_Header>());
    EXPECT_TRUE(Forms::get<Form_Header>().isVisible()) << "a session always has a window";
    EXPECT_FALSE(login->isVisible());

    // The header's padlock logs out: it unloads the header, shows the login again and sets IDLE.
    QTest::mouseClick(Forms::get<Form_Header>().img_Login, Qt::LeftButton);
    EXPECT_FALSE(Forms::isLoaded<Form_Header>());
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(g_Station_State, "IDLE");
    // It must be reinstalled before the test ends; otherwise recording would destroy the object
    // that session still points to.
    SessionScreens::install(std::move(recording));
}

// Each group is trimmed and its quotes are doubled, then searched as "<group>;" inside Test_Group.
// The first document gives server + "/DocsOnLine//ISO9001-2000/LWI/" + id + extension as the
// browser's one argument.
TEST_F(ShellWithDatabase, WorkInstructionOpensTheFirstDocumentInTheBrowser)
{
    StationSettings settings = Settings::current();
    settings.documentServer = QStringLiteral("http://docs.lab");
    settings.browser = QStringLiteral("firefox");
    Settings::install(settings);

    struct Case {
        const char* group;
        const char* statement;
        const char* address; // nullptr: nothing is started
    } cases[] = {
        {" SCREEN ", "select * from sop.dbo.documents (nolock) where charindex('SCREEN;', Test_Group) > 0",
         "http://docs.lab/DocsOnLine//ISO9001-2000/LWI/LWI-0107.pdf"},
        {"TBN", "select * from sop.dbo.documents (nolock) where charindex('TBN;', Test_Group) > 0", nullptr},
        {"NOSUCH", "select * from sop.dbo.documents (nolock) where charindex('NOSUCH;', Test_Group) > 0", nullptr},
        {"O'X", "select * from sop.dbo.documents (nolock) where charindex('O''X;', Test_Group) > 0", nullptr},
    };
    for (const Case& c : cases) {
        launcher->calls.clear();
        lab.clearJournalMark();
        Open_Work_Instruction(QString::fromUtf8(c.group));
        EXPECT_EQ(lab.statementsSinceMark(), QStringList({QString::fromUtf8(c.statement)})) << c.group;
        // For TBN, NOSUCH and O'X the query runs but no browser is started, and none of the cases
        // shows a message.
        if (!c.address) {
            EXPECT_TRUE(launcher->calls.empty()) << c.group;
            continue;
        }
        ASSERT_EQ(launcher->calls.size(), 1u) << c.group;
        EXPECT_EQ(launcher->calls[0].program, "firefox");
        EXPECT_EQ(launcher->calls[0].arguments, QStringList({QString::fromUtf8(c.address)}));
    }
    EXPECT_TRUE(dialogs->messages.empty());

    // A doc id with blanks around it is trimmed into the address.
    EXPECT_EQ(WorkInstruction::address(QStringLiteral("http://d"), QStringLiteral("  LWI-9 "), QStringLiteral(" htm")),
              "http://d/DocsOnLine//ISO9001-2000/LWI/LWI-9.htm");

    // A browser that does not start is reported.
    launcher->result = false;
    Open_Work_Instruction(QStringLiteral("SCREEN"));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_TRUE(dialogs->messages[0].text.contains(QLatin1String("firefox")));
}

// Touching the ISO picture stamps g_Last_Activity with the advanced time and starts one launch for
// g_Test_Group.
TEST_F(ShellWithDatabase, TheIsoPictureRefreshesActivityAndOpensTheGroupsInstruction)
{
    g_Test_Group = QStringLiteral("SCREEN");
    Form_Header& header = Forms::get<Form_Header>();
    header.show();
    clock->advanceSeconds(200);
    QTest::mouseClick(header.img_iso, Qt::LeftButton);
    EXPECT_EQ(g_Last_Activity, Clock::current().now());
    EXPECT_EQ(launcher->calls.size(), 1u);
}

} // namespace
