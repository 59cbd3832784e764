/*
 * Drives the station's shell screens through their public methods and simulated touches, checking
 * the login screen, the message and yes/no dialogs, the on-screen keyboard, the header, font
 * styling and the hook that loads and unloads registered session screens. The ShellScreens fixture
 * supplies a controllable clock, a session recorder, the text a keyboard entry yields (typed,
 * cancel) and counters such as keyboardShown, alertTexts and programEnds that the tests read back.
 * Time only moves when a test advances the clock, and most tests call Timer1_Timer themselves so
 * the idle check runs at an exact moment. Shared globals such as g_Station_State and
 * g_Last_Activity carry the station's state between screens, so tests set them before acting and
 * read them afterwards.
 */
#include "screens_fixture.h"

#include "db/connection_string.h"
#include "shell/employee.h"
#include "shell/font_style.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

// ---------------------------------------------------------------- login screen

TEST_F(ShellScreens, StartupConnectsStylesAndPlacesTheLoginScreen)
{
    // Start_Station is the entry point under test; every expectation below reads state it set.
    Form_Login& login = Start_Station();
    // The connection string is assembled from the fixture's settings; the DSN deliberately names
    // no reachable source, so every login attempt in this file fails at the database.
    EXPECT_EQ(g_Conn_String, "DSN=no_such_station_dsn;UID=station;PWD=pw;QuotedID=No");
    EXPECT_EQ(clr_Gold, QColor(233, 176, 25));
    EXPECT_EQ(g_Station_State, "IDLE");
    // The fake clock stands still until a test advances it, so the start time equals the clock's
    // current time exactly.
    EXPECT_EQ(g_Last_Activity, Clock::current().now());
    // With the fixture's default display metrics, the login form covers the whole 1280 x 1024
    // screen.
    EXPECT_EQ(login.geometry(), QRect(0, 0, 1280, 1024));
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.Timer1->isActive());
    // The idle check runs from a one-second timer, which is why later tests only need to call its
    // handler.
    EXPECT_EQ(login.Timer1->interval(), 1000);

    // The splash is centred; both buttons stand at its top, at their
    // designed offsets from its left edge.
    const QRect splash = login.img_Login_->geometry();
    // A tolerance of one pixel allows for integer rounding when the centred picture is converted
    // from twips to pixels.
    EXPECT_LE(std::abs(splash.center().x() - 640), 1);
    EXPECT_LE(std::abs(splash.center().y() - 512), 1);
    // The buttons keep their design size of 113 x 49 pixels and sit 16 and 152 pixels right of the
    // splash's left edge.
    EXPECT_EQ(login.cmd_Login->geometry(), QRect(splash.left() + 16, splash.top(), 113, 49));
    EXPECT_EQ(login.cmd_Exit->geometry(), QRect(splash.left() + 152, splash.top(), 113, 49));
    EXPECT_EQ(login.cmd_Login->font().family(), "Eurostile");
    EXPECT_TRUE(login.cmd_Exit->font().bold());
    EXPECT_EQ(login.cmd_Exit->font().pointSize(), 16);
    EXPECT_EQ(login.cmd_Login->text(), "Login");
}

// A plain test with no fixture: LoginLayout::place is pure arithmetic in twips, so it can be
// checked for several display sizes without creating a window.
TEST(LoginLayout, TheSplashFitsTheDisplayWithBothButtonsAtItsTop)
{
    // The splash is drawn at 1280 x 1024 pixels; displays at 15 twips per pixel.
    const double tpp = 15;
    // 1280 pixels at 15 twips per pixel gives 19200 twips; the height is 15360.
    const double pictureWidth = 1280 * tpp;
    const double pictureHeight = 1024 * tpp;
    // Each case gives a display size and the picture top and width the layout must produce. In
    // these cases the picture is never enlarged, and it shrinks by the smaller of the width and
    // height ratios.
    struct Case {
        int width, height;   // the display, pixels
        double pictureTop;   // twips
        double pictureWidth; // twips
    } cases[] = {
        {1280, 1024, 0, 19200},
        {1920, 1080, 420, 19200},     // (1080 - 1024) / 2 pixels above
        {1366, 768, 0, 1280 * 0.75 * tpp},
        {1280, 800, 0, 1000 * tpp},   // 1280 * 800 / 1024
        {1024, 768, 0, 960 * tpp},
        {1024, 600, 0, 750 * tpp},
    };
    // Worked case 1920 x 1080: the screen is 16200 twips high and the picture stays 15360, so its
    // top is (16200 - 15360) / 2 = 420. For 1024 x 600 the height ratio 600/1024 is the smaller,
    // giving 1280 * 600/1024 = 750 pixels of width.
    for (const Case& c : cases) {
        // The trace labels any failure with the display size of the case that produced it.
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const double screenWidth = c.width * tpp;
        const double screenHeight = c.height * tpp;
        const auto place = LoginLayout::place(screenWidth, screenHeight, pictureWidth, pictureHeight);
        EXPECT_DOUBLE_EQ(place.picture.top, c.pictureTop);
        EXPECT_DOUBLE_EQ(place.picture.width, c.pictureWidth);
        // Comparing width to height against 1280/1024 proves the picture was scaled uniformly and
        // never stretched.
        EXPECT_DOUBLE_EQ(place.picture.width / place.picture.height, 1280.0 / 1024.0) << "proportions kept";
        // Centring is checked horizontally only; vertically the cases fix the top directly.
        EXPECT_DOUBLE_EQ(place.picture.left + place.picture.width / 2, screenWidth / 2) << "centred";
        EXPECT_GE(place.picture.top, 0);
        EXPECT_LE(place.picture.bottom(), screenHeight);
        // Both buttons must lie inside the splash and inside the screen for every display size,
        // including the ones where the picture shrinks.
        for (const TwipsRect& button : {place.login, place.exit}) {
            EXPECT_EQ(button.top, place.picture.top) << "at the splash's top";
            EXPECT_GE(button.left, place.picture.left) << "on the splash";
            EXPECT_LE(button.right(), place.picture.right()) << "on the splash";
            EXPECT_GE(button.left, 0);
            EXPECT_LE(button.right(), screenWidth);
            EXPECT_LE(button.bottom(), screenHeight);
        }
        // The offsets are measured in twips from the picture's left edge, so they stay the same
        // however far the picture moves to be centred.
        EXPECT_EQ(place.login.left - place.picture.left, Form_Login::kLoginLeft) << "the designed offset";
        EXPECT_EQ(place.exit.left - place.picture.left, Form_Login::kExitLeft) << "the designed offset";
    }
}

// Unlike the layout test above, this one loads an actual picture file and a small display, so the
// pixel placement of the real form is checked end to end.
TEST_F(ShellScreens, OnA1024By768DisplayTheSplashShrinksAndTheButtonsStayOnIt)
{
    // The drawn splash, 1280 x 1024, in the images folder of the run folder.
    QTemporaryDir run;
    // The form reads its splash from images/splash.jpg under the current directory, so the test
    // builds that folder inside a temporary directory.
    ASSERT_TRUE(QDir(run.path()).mkdir(QStringLiteral("images")));
    // The image size matters and its content does not: a 1280 x 1024 fill stands in for the drawn
    // splash.
    QImage splash(1280, 1024, QImage::Format_RGB32);
    splash.fill(Qt::darkBlue);
    ASSERT_TRUE(splash.save(run.filePath(QStringLiteral("images/splash.jpg"))));
    const QString before = QDir::currentPath();
    // The working directory is switched only for the duration of Start_Station and restored
    // straight after.
    QDir::setCurrent(run.path());
    // ScopedFixedMetrics reports a 1024 x 768 display for as long as the object lives.
    ScopedFixedMetrics small(QSize(1024, 768));

    Form_Login& login = Start_Station();
    QDir::setCurrent(before);
    EXPECT_EQ(login.geometry(), QRect(0, 0, 1024, 768));
    // Scale 768/1024 = 0.75 gives a 960 x 768 picture; centring leaves (1024 - 960) / 2 = 32
    // pixels on the left.
    EXPECT_EQ(login.img_Login_->geometry(), QRect(32, 0, 960, 768));
    EXPECT_EQ(login.cmd_Login->geometry(), QRect(32 + 16, 0, 113, 49));
    EXPECT_EQ(login.cmd_Exit->geometry(), QRect(32 + 152, 0, 113, 49));
    // The Exit button at 32 + 152 + 113 = 297 pixels still lies well inside the 1024-pixel form.
    EXPECT_TRUE(login.rect().contains(login.cmd_Exit->geometry()));
}

// A close request is what a window manager sends for Alt+F4; both forms must refuse it so the
// station cannot be left without its screens.
TEST_F(ShellScreens, TheLoginScreenAndTheHeaderIgnoreAWindowCloseRequest)
{
    Form_Login& login = Start_Station();
    // QWidget::close returns false when the close event is ignored.
    EXPECT_FALSE(login.close()) << "what a window manager's Alt+F4 asks";
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(Forms::isLoaded<Form_Login>());
    // Refusing the close must not end the program either.
    EXPECT_EQ(programEnds, 0);

    Form_Header& header = Forms::get<Form_Header>();
    header.show();
    EXPECT_FALSE(header.close());
    EXPECT_TRUE(header.isVisible());
}

// The boundary is exact: 299.999 s of inactivity does nothing, and one more millisecond reaches
// 300 s and hibernates.
TEST_F(ShellScreens, IdleCheckHibernatesAtThreeHundredWholeSecondsNotBefore)
{
    Form_Login& login = Start_Station();
    Forms::get<Form_Header>().show();
    // The setup imitates a running session: header shown, login hidden, state ACTIVE, activity
    // stamped now.
    login.hide();
    g_Station_State = QStringLiteral("ACTIVE");
    g_Last_Activity = Clock::current().now();

    clock->advanceMilliseconds(299'999);
    login.Timer1_Timer();
    EXPECT_EQ(g_Station_State, "ACTIVE");
    // No session call may happen before the limit is reached.
    EXPECT_TRUE(session->calls.isEmpty());

    clock->advanceMilliseconds(1);
    login.Timer1_Timer();
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    EXPECT_TRUE(login.isVisible());
    EXPECT_FALSE(Forms::get<Form_Header>().isVisible());
    EXPECT_TRUE(Forms::isLoaded<Form_Header>()) << "hibernation only hides";
    // Hibernation runs the session hook's Hibernate, then hides the Testing and Rack screens, in
    // that order.
    EXPECT_EQ(session->calls, QStringList({"Hibernate", "hide Testing", "hide Rack"}));

    // Hibernated or idle, the check does nothing more.
    clock->advanceSeconds(1000);
    login.Timer1_Timer();
    g_Station_State = QStringLiteral("IDLE");
    login.Timer1_Timer();
    // Three calls are still the ones from the single hibernation above.
    EXPECT_EQ(session->calls.size(), 3);
}

// This test proves the timer is wired to the idle check rather than calling the handler directly.
TEST_F(ShellScreens, TheTimerItselfRunsTheIdleCheck)
{
    Form_Login& login = Start_Station();
    g_Station_State = QStringLiteral("ACTIVE");
    clock->advanceSeconds(300);
    // Shortening the interval to 5 ms lets the real timer fire within the two-second wait.
    login.Timer1->setInterval(5);
    // qWaitFor keeps processing events until the predicate holds or 2000 ms pass.
    EXPECT_TRUE(QTest::qWaitFor([] { return g_Station_State == QLatin1String("HIBERNATE"); }, 2000));
}

// Records which windows were raised, in order.
class RaiseRecorder : public QObject {
public:
    // QEvent::ZOrderChange is delivered when a window's stacking changes, so the log holds every
    // raise in order.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            raised << watched->objectName();
        // Returning false lets every event continue to its window; the recorder only observes.
        return false;
    }
    QStringList raised;
};

// The keyboard is opened by a login touch, then hibernation happens while it is still open; it
// must end up as the last window raised.
TEST_F(ShellScreens, HibernationKeepsAnOpenKeyboardAboveTheLoginScreen)
{
    Form_Login& login = Start_Station();
    g_Station_State = QStringLiteral("ACTIVE"); // as after a rejected login
    RaiseRecorder recorder;
    login.installEventFilter(&recorder);
    // The dialog hook replaces the keyboard's modal run: the test shows the dialog itself,
    // hibernates inside it and closes it with key 46, the CANCEL key.
    dialogs->onExec = [&](QDialog& dialog) {
        dialog.show();
        // Installing the filter on the keyboard as well records its own raise after the login
        // screen's.
        dialog.installEventFilter(&recorder);
        // The technician walks away from the open keyboard.
        clock->advanceSeconds(300);
        login.Timer1_Timer();
        EXPECT_EQ(g_Station_State, "HIBERNATE");
        EXPECT_TRUE(dialog.isVisible());
        static_cast<Form_KeyInput&>(dialog).lbl_Key_Click(46);
        return 0;
    };
    // The click starts the whole sequence above; nothing is recorded until the keyboard's exec
    // hook runs.
    QTest::mouseClick(login.cmd_Login, Qt::LeftButton);
    ASSERT_FALSE(recorder.raised.isEmpty());
    // On failure the full list of raises is printed so the order can be seen.
    EXPECT_EQ(recorder.raised.last(), "Form_KeyInput") << qPrintable(recorder.raised.join(' '));
}

// Empty text, text of spaces only and a cancelled entry are all treated as no login attempt.
TEST_F(ShellScreens, AnEmptyOrCancelledEntryChangesNothing)
{
    Form_Login& login = Start_Station();
    g_Station_State = QStringLiteral("ACTIVE");
    const QDateTime lastActivity = g_Last_Activity;
    // Advancing 30 s first makes the refreshed activity time distinguishable from the stored one.
    clock->advanceSeconds(30);

    // Each pair gives the text the keyboard yields and whether the entry is cancelled.
    for (const auto& [text, cancelled] : {std::pair{QStringLiteral(""), false}, {QStringLiteral("   "), false},
                                          {QStringLiteral("tom2002"), true}}) {
        typed = text;
        cancel = cancelled;
        QTest::mouseClick(login.cmd_Login, Qt::LeftButton);
        EXPECT_EQ(g_Station_State, "ACTIVE") << qPrintable(text);
        // The touches themselves are activity, as every touch is; the entry
        // adds nothing to them.
        EXPECT_EQ(g_Last_Activity, lastActivity.addSecs(30));
        EXPECT_FALSE(Forms::isLoaded<Form_KeyInput>()) << "the keyboard is unloaded after each entry";
    }
    // The keyboard is shown once per touch of Login, three touches in all.
    EXPECT_EQ(keyboardShown, 3);
    EXPECT_TRUE(alertTexts.isEmpty());
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_TRUE(session->calls.isEmpty());
}

// A real login attempt against the unreachable database counts as a rejected login, after which
// the normal idle rule still applies.
TEST_F(ShellScreens, UnreachableDatabaseIsARejectedLoginThenIdleHibernates)
{
    Form_Login& login = Start_Station();
    typed = QStringLiteral("tom2002");
    clock->advanceSeconds(10);
    QTest::mouseClick(login.cmd_Login, Qt::LeftButton);

    // With the default dialogs, the database failure goes to the platform message box, recorded in
    // dialogs->messages.
    ASSERT_EQ(dialogs->messages.size(), 1u) << "the database's own failure is shown";
    // The shown failure must not reveal the password from the connection string.
    EXPECT_FALSE(dialogs->messages[0].text.contains(QLatin1String("PWD=pw")));
    EXPECT_EQ(alertTexts, QStringList({"Invalid login provided, please try again."}));
    // While the refusal alert is open the state reads IDLE, the rule the message dialog keeps for
    // every message.
    EXPECT_EQ(stateDuringAlert, QStringList({"IDLE"}));
    EXPECT_FALSE(login.LoginResult);
    // After the alert closes the state is ACTIVE, which is what lets the idle check hibernate
    // later.
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(g_Last_Activity, Clock::current().now());
    EXPECT_TRUE(login.isVisible());
    // A rejected login loads no session screens and no header.
    EXPECT_FALSE(Forms::isLoaded<Form_Header>());
    EXPECT_TRUE(session->calls.isEmpty());

    // 300 s later the idle check runs the hibernate sequence anyway.
    clock->advanceSeconds(300);
    login.Timer1_Timer();
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    // Hibernation before any session hides what exists and loads nothing new.
    EXPECT_FALSE(Forms::isLoaded<Form_Header>()) << "hibernation creates no screen";
}

TEST_F(ShellScreens, LoginErrorsAreShownInTheStationsOwnMessageDialog)
{
    // useAlertDialogs sends messages to the station's own alert dialog instead of the platform
    // box.
    useAlertDialogs();
    Form_Login& login = Start_Station();
    typed = QStringLiteral("tom2002");
    QTest::mouseClick(login.cmd_Login, Qt::LeftButton);

    // No platform message box: the database's failure and the refusal are
    // both the message dialog, the failure with its title and text as given.
    EXPECT_TRUE(dialogs->messages.empty());
    // Two alerts: first the database failure, then the refusal.
    ASSERT_EQ(alertTexts.size(), 2);
    EXPECT_FALSE(alertTexts[0].isEmpty());
    EXPECT_FALSE(alertTexts[0].contains(QLatin1String("PWD=pw")));
    // The failure keeps the title it was given.
    EXPECT_EQ(alertTitles[0], "Laboratory database");
    EXPECT_EQ(alertTexts[1], "Invalid login provided, please try again.");
    EXPECT_EQ(g_Station_State, "ACTIVE");

    // A gateway message arrives with its text unchanged.
    const QString gatewayText = QStringLiteral("Error[50000]\r\n\r\nRack is in use\r\n\r\n\r\n");
    Dialogs::current().message(gatewayText, QStringLiteral("Laboratory database"));
    EXPECT_EQ(alertTexts.last(), gatewayText);
    EXPECT_EQ(alertTitles.last(), "Laboratory database");
    EXPECT_TRUE(dialogs->messages.empty());
}

// The message dialog sets the state to ACTIVE when it closes, so the login must restore the state
// it began with; here that is HIBERNATE.
TEST_F(ShellScreens, AFailedCheckWhileLockedKeepsTheStationLocked)
{
    // The message dialog leaves the state "ACTIVE" when it closes; the
    // login decides by the state it started in.
    useAlertDialogs();
    Form_Login& login = Start_Station();
    g_Station_State = QStringLiteral("HIBERNATE");
    typed = QStringLiteral("tom2002");
    QTest::mouseClick(login.cmd_Login, Qt::LeftButton);
    // The failure and the refusal both appear, yet the station stays locked and no session call is
    // made.
    EXPECT_EQ(alertTexts.size(), 2);
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    EXPECT_TRUE(session->calls.isEmpty());
    EXPECT_TRUE(login.isVisible());
}

// Exit with no session still runs the unload calls for the Testing and Rack screens, then ends the
// program once.
TEST_F(ShellScreens, ExitBeforeAnyLoginUnloadsOnlyTheLoginScreen)
{
    Form_Login& login = Start_Station();
    QTest::mouseClick(login.cmd_Exit, Qt::LeftButton);
    EXPECT_FALSE(Forms::isLoaded<Form_Login>());
    // No form at all remains loaded after exit.
    EXPECT_EQ(Forms::loadedCount(), 0);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(session->calls, QStringList({"unload Testing", "unload Rack"}));
}

// Logging out by the padlock unloads the header and session screens, returns the state to IDLE and
// shows the splash without ending the program.
TEST_F(ShellScreens, LogoutUnloadsTheSessionScreensAndShowsTheSplash)
{
    Form_Login& login = Start_Station();
    login.hide();
    g_Station_State = QStringLiteral("ACTIVE");
    // A test group is set so logout has session data to discard.
    g_Test_Group = QStringLiteral("SCREEN");
    Form_Header& header = Forms::get<Form_Header>();
    header.show();

    QTest::mouseClick(header.img_Login, Qt::LeftButton);
    EXPECT_FALSE(Forms::isLoaded<Form_Header>());
    EXPECT_EQ(session->calls, QStringList({"unload Testing", "unload Rack"}));
    EXPECT_EQ(g_Station_State, "IDLE");
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(programEnds, 0);

    // The name label logs out the same way.
    Forms::get<Form_Header>().show();
    QTest::mouseClick(Forms::get<Form_Header>().lbl_UserDesc, Qt::LeftButton);
    EXPECT_FALSE(Forms::isLoaded<Form_Header>());
}

// The Login button sits where the padlock was, so a double touch on logout would otherwise open
// the password keyboard at once.
TEST_F(ShellScreens, TheSecondTouchOfADoubleTouchOnLogoutDoesNotReachTheLoginButton)
{
    Form_Login& login = Start_Station();
    login.hide();
    g_Station_State = QStringLiteral("ACTIVE");
    Form_Header& header = Forms::get<Form_Header>();
    header.show();

    QTest::mouseClick(header.img_Login, Qt::LeftButton);
    ASSERT_TRUE(login.isVisible());
    // The finger comes down again where the padlock was: the Login button.
    QTest::mouseClick(login.cmd_Login, Qt::LeftButton);
    QTest::mouseDClick(login.cmd_Login, Qt::LeftButton);
    EXPECT_EQ(keyboardShown, 0);
    EXPECT_EQ(g_Station_State, "IDLE");

    // A touch of its own, once the double touch is over, logs in as ever.
    QTest::qWait(Form_Login::quietAfterLogoutMs() + 100);
    QTest::mouseClick(login.cmd_Login, Qt::LeftButton);
    EXPECT_EQ(keyboardShown, 1);
}

// Reset_Globals clears only the test group and the active work order; the active sample is left as
// it was.
TEST_F(ShellScreens, ResetGlobalsClearsTestGroupAndWorkOrderOnly)
{
    Form_Login& login = Start_Station();
    g_Test_Group = QStringLiteral("SCREEN");
    g_Active_Wo = QStringLiteral("04100021");
    g_Active_Sample = QStringLiteral("S1");
    login.Reset_Globals();
    EXPECT_EQ(g_Test_Group, "");
    EXPECT_EQ(g_Active_Wo, "");
    EXPECT_EQ(g_Active_Sample, "S1");
}

// ---------------------------------------------------------------- message dialog

TEST_F(ShellScreens, MessageDialogHoldsTheStationIdleWhileOpenAndLeavesItActive)
{
    // Whatever the state before, the message dialog holds IDLE while open and leaves ACTIVE when
    // closed, and it is unloaded afterwards.
    for (const QString before : {QStringLiteral("ACTIVE"), QStringLiteral("HIBERNATE"), QStringLiteral("IDLE")}) {
        g_Station_State = before;
        // A null owner is accepted.
        Show_Message(QStringLiteral("Rack SCR-0005 is in use by Tom Hill at SPAT."), nullptr);
        EXPECT_EQ(stateDuringAlert.last(), "IDLE");
        EXPECT_EQ(g_Station_State, "ACTIVE") << qPrintable(before);
        EXPECT_FALSE(Forms::isLoaded<Form_Alert>());
    }
    // The first alert text proves the message reached the dialog unchanged.
    EXPECT_EQ(alertTexts.first(), "Rack SCR-0005 is in use by Tom Hill at SPAT.");
}

TEST_F(ShellScreens, MessageDialogStylesAndWrapsItsText)
{
    Form_Alert& alert = Forms::get<Form_Alert>();
    alert.setMessage(QStringLiteral("Invalid login provided, please try again."));
    // The dialog has a fixed design size of 531 x 209 pixels.
    EXPECT_EQ(alert.size(), QSize(531, 209));
    EXPECT_TRUE(alert.lbl_Message->wordWrap());
    EXPECT_EQ(alert.lbl_Message->alignment(), Qt::AlignCenter);
    EXPECT_EQ(alert.lbl_Message->font().pointSize(), 14);
    EXPECT_EQ(alert.lbl_Message->palette().color(QPalette::WindowText), clr_White);
    // The OK area keeps its design place whatever the message.
    EXPECT_EQ(alert.lbl_ok->geometry(), QRect(190, 130, 153, 65));

    // The database's text: its blank lines are not drawn (they would push
    // the first line out of the label); the message keeps them.
    const QString database = QStringLiteral("Error[50000]\r\n\r\nRack SCR-0005 is in use.\r\n\r\n\r\n");
    alert.setMessage(database);
    EXPECT_EQ(alert.Message, database);
    EXPECT_EQ(alert.lbl_Message->text(), "Error[50000]\nRack SCR-0005 is in use.");

    // Two database errors do not fit at 14 points: set smaller, they fit whole.
    const QString block = QStringLiteral("Error[%1]\r\n\r\n[FreeTDS][SQL Server]The rack SCR-0005 is in use by "
                                         "Tom Hill at SPAT since 07:43.\r\n\r\n\r\n");
    alert.setMessage(block.arg(50000) + block.arg(266));
    const QFont font = alert.lbl_Message->font();
    EXPECT_LT(font.pointSize(), 14);
    EXPECT_GE(font.pointSize(), Form_Alert::kSmallestPointSize);
    // The check measures the label's text with the chosen font in the label's own area, using the
    // same centring and word-wrap flags.
    const QRect area(QPoint(0, 0), alert.lbl_Message->size());
    EXPECT_LE(QFontMetrics(font).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, alert.lbl_Message->text()).height(),
              area.height());

    // A text that fits at no size wraps at the smallest.
    alert.setMessage(QString(200, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word ")));
    EXPECT_EQ(alert.lbl_Message->font().pointSize(), Form_Alert::kSmallestPointSize);

    // A short message after a long one is back at its own size.
    alert.setMessage(QStringLiteral("Saved."));
    EXPECT_EQ(alert.lbl_Message->font().pointSize(), 14);
}

// ---------------------------------------------------------------- yes/no dialog

TEST_F(ShellScreens, YesNoAnswersByBoxAndByAltKeysOnly)
{
    // Each case is one way of answering and the value Ask_Save_Results must return; 0 means the
    // action must not answer and the dialog stays open.
    struct Case {
        const char* name;
        std::function<void(Form_AlertYesNo&)> act;
        std::int16_t expected; // 0: the dialog stays open
    } cases[] = {
        {"YES box", [](Form_AlertYesNo& d) { QTest::mouseClick(d.lbl_Yes, Qt::LeftButton); }, 6},
        {"NO box", [](Form_AlertYesNo& d) { QTest::mouseClick(d.lbl_No, Qt::LeftButton); }, 7},
        {"CANCEL box", [](Form_AlertYesNo& d) { QTest::mouseClick(d.lbl_Cancel, Qt::LeftButton); }, 2},
        {"close cross", [](Form_AlertYesNo& d) { QTest::mouseClick(d.lbl_Exit, Qt::LeftButton); }, 2},
        {"Alt+Y", [](Form_AlertYesNo& d) { QTest::keyClick(&d, Qt::Key_Y, Qt::AltModifier); }, 6},
        {"Alt+N", [](Form_AlertYesNo& d) { QTest::keyClick(&d, Qt::Key_N, Qt::AltModifier); }, 7},
        {"Alt+O", [](Form_AlertYesNo& d) { QTest::keyClick(&d, Qt::Key_O, Qt::AltModifier); }, 2},
        {"Y alone", [](Form_AlertYesNo& d) { QTest::keyClick(&d, Qt::Key_Y); }, 0},
        {"Alt+Shift+Y", [](Form_AlertYesNo& d) { QTest::keyClick(&d, Qt::Key_Y, Qt::AltModifier | Qt::ShiftModifier); }, 0},
        {"Ctrl+Alt+N", [](Form_AlertYesNo& d) { QTest::keyClick(&d, Qt::Key_N, Qt::AltModifier | Qt::ControlModifier); }, 0},
        {"Alt+X", [](Form_AlertYesNo& d) { QTest::keyClick(&d, Qt::Key_X, Qt::AltModifier); }, 0},
        {"Escape", [](Form_AlertYesNo& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0},
    };
    for (const Case& c : cases) {
        g_Station_State = QStringLiteral("ACTIVE");
        // questionAction is run by the fixture while the dialog is open, standing in for the user.
        questionAction = c.act;
        const std::int16_t answer = Ask_Save_Results(nullptr);
        EXPECT_EQ(g_Station_State, "ACTIVE") << c.name << ": the question leaves the state alone";
        if (c.expected) {
            EXPECT_EQ(answer, c.expected) << c.name;
            EXPECT_FALSE(Forms::isLoaded<Form_AlertYesNo>()) << c.name;
        } else {
            EXPECT_TRUE(Forms::isLoaded<Form_AlertYesNo>()) << c.name << ": still open";
            // A case that leaves the dialog open unloads it here so the next case starts fresh.
            Forms::unload<Form_AlertYesNo>();
        }
        // Deferred deletions posted during the case are processed before the next case opens a new
        // dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---------------------------------------------------------------- keyboard

class KeyboardScreen : public ShellScreens {
protected:
    // Each keyboard test starts with a freshly loaded keyboard that is already shown.
    void SetUp() override
    {
        ShellScreens::SetUp();
        keyboard = &Forms::get<Form_KeyInput>();
        keyboard->show();
    }
    // touch clicks the key label at the given index, as a finger on the screen would.
    void touch(int index) { QTest::mouseClick(keyboard->lbl_Key[index], Qt::LeftButton); }
    Form_KeyInput* keyboard = nullptr;
};

TEST_F(KeyboardScreen, KeysSitAtTheKeyTablesPlaces)
{
    // The keyboard starts with isEntered false; only the ENTER key sets it.
    EXPECT_EQ(keyboard->size(), QSize(900, 565));
    EXPECT_FALSE(keyboard->isEntered);
    // At 15 twips per pixel, key 0 at 480, 2920 with size 855 becomes 32, 195 (194.67 rounded) and
    // 57 x 57 pixels.
    EXPECT_EQ(keyboard->lbl_Key[0]->geometry(), QRect(32, 195, 57, 57));
    EXPECT_EQ(keyboard->lbl_Key[12]->geometry(), QRect(32, 266, 91, 57));
    EXPECT_EQ(keyboard->lbl_Key[48]->geometry(), QRect(243, 477, 269, 57));
    // Key 52, ENTER, at 11080 twips with width 1935 becomes 739 (738.67 rounded) and 129 pixels.
    EXPECT_EQ(keyboard->lbl_Key[52]->geometry(), QRect(739, 477, 129, 57));
    EXPECT_EQ(keyboard->txt_Input->geometry(), QRect(64, 112, 777, 41));
    int commands = 0;
    for (TransparentLabel* key : keyboard->lbl_Key)
        commands += key->Tag.contains(QLatin1String("CMD"));
    EXPECT_EQ(commands, 6);
    EXPECT_EQ(keyboard->txt_Input->font().pointSize(), 30);
    EXPECT_EQ(keyboard->lbl_Desc->font().family(), "Arial Narrow");
}

// The keyboard as designed: each key's Tag and its touch area in twips
// (left, top, width; every key is 855 high), written out here on their own
// so a changed key in the program's table shows.
struct DesignedKey {
    const char* tag;
    int left, top, width;
};
// The array is sized by the keyboard's key count, so a change in that count and this table shows
// up as a mismatch in the tests.
const DesignedKey kDesignedKeys[Keyboard::kKeyCount] = {
    {"`", 480, 2920, 855}, {"1", 1560, 2920, 855}, {"2", 2580, 2920, 855}, {"3", 3630, 2920, 855},
    {"4", 4710, 2920, 855}, {"5", 5760, 2920, 855}, {"6", 6810, 2920, 855}, {"7", 7860, 2920, 855},
    {"8", 8940, 2920, 855}, {"9", 10020, 2920, 855}, {"0", 11070, 2920, 855}, {"+", 12150, 2920, 855},
    {"Q", 480, 3990, 1365}, {"W", 2070, 3990, 855}, {"E", 3150, 3990, 855}, {"R", 4200, 3990, 855},
    {"T", 5250, 3990, 855}, {"Y", 6300, 3990, 855}, {"U", 7350, 3990, 855}, {"I", 8430, 3990, 855},
    {"O", 9480, 3990, 855}, {"P", 10530, 3990, 855}, {"CMD_DELETE", 11610, 3990, 1365},
    {"-", 480, 5040, 855}, {"A", 1560, 5040, 855}, {"S", 2610, 5040, 855}, {"D", 3690, 5040, 855},
    {"F", 4710, 5040, 855}, {"G", 5790, 5040, 855}, {"H", 6840, 5040, 855}, {"J", 7890, 5040, 855},
    {"K", 8940, 5040, 855}, {"L", 10020, 5040, 855}, {":", 11070, 5040, 855}, {"'", 12150, 5040, 855},
    {"Z", 480, 6090, 1365}, {"X", 2100, 6090, 855}, {"C", 3150, 6090, 855}, {"V", 4200, 6090, 855},
    {"B", 5250, 6090, 855}, {"N", 6330, 6090, 855}, {"M", 7350, 6090, 855}, {",", 8430, 6090, 855},
    {".", 9510, 6090, 855}, {"?", 10560, 6090, 855}, {"CMD_CAPS", 11640, 6090, 1335},
    {"CMD_CANCEL", 480, 7150, 1935}, {"CMD_ALT", 2610, 7150, 855}, {"CMD_SPACE", 3645, 7150, 4035},
    {"(", 7890, 7150, 855}, {")", 8970, 7150, 855}, {"@", 10040, 7150, 855}, {"CMD_ENTER", 11080, 7150, 1935},
};

TEST_F(KeyboardScreen, EveryKeySitsWhereDesignedAndEveryCharacterKeyTypesItsCharacter)
{
    const DisplayMetrics& display = DisplayMetrics::current();
    // The CAPS key's index is found from the table rather than assumed.
    int capsKey = -1;
    for (int i = 0; i < Keyboard::kKeyCount; ++i) {
        const DesignedKey& key = kDesignedKeys[i];
        SCOPED_TRACE(testing::Message() << "key " << i << " " << key.tag);
        EXPECT_EQ(keyboard->lbl_Key[i]->Tag, key.tag);
        // Each key's pixel place is its design place in twips converted by the current display
        // metrics.
        EXPECT_EQ(keyboard->lbl_Key[i]->geometry(), display.toPixels(key.left, key.top, key.width, 855));
        if (QLatin1String(key.tag) == QLatin1String("CMD_CAPS"))
            capsKey = i;
    }
    ASSERT_GE(capsKey, 0);

    // Touched one at a time into an empty box: small letters with caps off,
    // capitals with caps on; digits and signs as they are.
    for (const bool caps : {false, true}) {
        for (int i = 0; i < Keyboard::kKeyCount; ++i) {
            const QString tag = QString::fromLatin1(kDesignedKeys[i].tag);
            // Command keys change no text here and are skipped.
            if (tag.contains(QLatin1String("CMD")))
                continue;
            // Clearing the box before each touch makes the expected text exactly one character.
            keyboard->txt_Input->clear();
            touch(i);
            // toUpper and toLower leave digits and signs unchanged, so the same expectation covers
            // every character key.
            EXPECT_EQ(keyboard->txt_Input->text(), caps ? tag.toUpper() : tag.toLower())
                << "key " << i << (caps ? " caps on" : " caps off");
        }
        touch(capsKey);
    }
}

TEST_F(KeyboardScreen, CapsSwitchesBetweenSmallAndCapitalLetters)
{
    // The first caption is "CAPS off" in lower case, while later toggles write "CAPS On" and "CAPS
    // Off"; the Tag holds ON or OFF.
    EXPECT_EQ(keyboard->lbl_CAPS->text(), "CAPS off");
    touch(12); // Q
    touch(45); // CAPS
    EXPECT_EQ(keyboard->lbl_CAPS->text(), "CAPS On");
    EXPECT_EQ(keyboard->lbl_CAPS->Tag, "ON");
    touch(12);
    touch(1);  // digits are unchanged
    touch(49); // (
    touch(11); // +
    touch(45);
    EXPECT_EQ(keyboard->lbl_CAPS->text(), "CAPS Off");
    EXPECT_EQ(keyboard->lbl_CAPS->Tag, "OFF");
    touch(12);
    touch(48); // space
    // ALT adds nothing to the text.
    touch(47); // ALT: nothing
    touch(34); // '
    // Trace: q with caps off, Q 1 ( + with caps on, then q, a space, ALT with no effect and the
    // apostrophe, giving "qQ1(+q '".
    EXPECT_EQ(keyboard->txt_Input->text(), "qQ1(+q '");
}

TEST_F(KeyboardScreen, EnterGivesTheTextAndCancelGivesNothing)
{
    touch(24); // A
    // ENTER hides the keyboard and copies the box into UserInput but leaves the form loaded for
    // its caller to unload.
    touch(52); // ENTER
    EXPECT_TRUE(keyboard->isEntered);
    EXPECT_EQ(keyboard->UserInput, "a");
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_TRUE(Forms::isLoaded<Form_KeyInput>()) << "the caller unloads it";

    keyboard->show();
    touch(25); // S
    // CANCEL clears UserInput and leaves isEntered false even though the box still holds text.
    touch(46); // CANCEL
    EXPECT_FALSE(keyboard->isEntered);
    EXPECT_EQ(keyboard->UserInput, "");
    EXPECT_TRUE(keyboard->txt_Input->text().endsWith(QLatin1Char('s'))) << "the box held text";
    EXPECT_FALSE(keyboard->isVisible());
}

TEST_F(KeyboardScreen, ThePhysicalEnterKeyActsLikeTheOnScreenEnter)
{
    QTest::keyClicks(keyboard->txt_Input, QStringLiteral("Tom2"));
    // A Return key pressed in the box finishes the entry exactly as the on-screen ENTER does.
    QTest::keyClick(keyboard->txt_Input, Qt::Key_Return);
    EXPECT_TRUE(keyboard->isEntered);
    EXPECT_EQ(keyboard->UserInput, "Tom2");
    EXPECT_FALSE(keyboard->isVisible());
}

TEST_F(KeyboardScreen, DeleteRemovesTheCharacterAfterTheCaret)
{
    keyboard->txt_Input->setText(QStringLiteral("abc"));
    keyboard->txt_Input->setCursorPosition(3);
    // Key 22 is DELETE; with the caret at the end there is nothing after it to remove.
    touch(22); // DELETE at the end: nothing
    EXPECT_EQ(keyboard->txt_Input->text(), "abc");
    keyboard->txt_Input->setCursorPosition(1);
    // With the caret after "a", DELETE removes the "b" that follows.
    touch(22);
    EXPECT_EQ(keyboard->txt_Input->text(), "ac");
    keyboard->txt_Input->setSelection(0, 2);
    // Key 13, W, replaces the selected "ab" and is typed small since caps is off.
    touch(13); // W replaces the selection
    EXPECT_EQ(keyboard->txt_Input->text(), "w");
}

TEST_F(KeyboardScreen, APasswordShowsStarsButGivesTheRealText)
{
    // The password character masks only the display; the text itself is unchanged.
    keyboard->txt_Input->setPasswordChar(QStringLiteral("*"));
    touch(16); // T
    touch(20); // O
    touch(2);  // 2
    EXPECT_EQ(keyboard->txt_Input->displayText(), "***");
    touch(52);
    // Keys T, O and 2 with caps off yield "to2" despite the stars on screen.
    EXPECT_EQ(keyboard->UserInput, "to2");
}

TEST_F(ShellScreens, LoginShowsThePasswordKeyboardAndUnloadsItAfterwards)
{
    Form_Login& login = Start_Station();
    QString prompt;
    QString mask;
    // The exec hook reads the prompt and the mask as the login set them, then cancels with key 46.
    dialogs->onExec = [&](QDialog& dialog) {
        auto& keyboard = static_cast<Form_KeyInput&>(dialog);
        prompt = keyboard.lbl_Desc->text();
        mask = keyboard.txt_Input->passwordChar();
        keyboard.lbl_Key_Click(46);
        return 0;
    };
    QTest::mouseClick(login.cmd_Login, Qt::LeftButton);
    EXPECT_EQ(prompt, "Enter Password");
    EXPECT_EQ(mask, "*");
    // The login unloads the keyboard once the entry is over, cancelled or not.
    EXPECT_FALSE(Forms::isLoaded<Form_KeyInput>());
}

// ---------------------------------------------------------------- header

TEST(HeaderLayout, LogoutPictureIsCentredOnThePanelHalfToEven)
{
    // The panel top 240 plus half of 855 - 630 gives 352.5, which rounds half to even to 352.
    EXPECT_EQ(HeaderLayout::logoutTop({120, 240, 11235, 855}, 630), 352);
    // With a panel 857 high: 240 + 113.5 = 353.5, which rounds to the even 354.
    EXPECT_EQ(HeaderLayout::logoutTop({120, 240, 11235, 857}, 630), 354); // 353.5 -> 354
    // Padlock left 240 plus its width 630 plus 5 pixels of 15 twips gives 945.
    EXPECT_EQ(HeaderLayout::stationLeft({240, 352, 630, 630}, 15), 945);
}

TEST(HeaderLayout, ResizePanelPutsIsoAndStatusAtThePanelsRightEnd)
{
    const TwipsRect panel = Form_Header::kMainPanel;
    const TwipsRect iso = Form_Header::kIso;
    const TwipsRect status = Form_Header::kStatus;

    // The panel keeps its left and top and takes the new width; the ISO picture and the status
    // label then move with its right end.
    auto r = HeaderLayout::resizePanel(panel, iso, status, 9000);
    EXPECT_EQ(r.panel, (TwipsRect{120, 240, 9000, 855}));
    // 120 + 9000 - 756 puts the ISO picture's left edge 756 twips inside the panel's right end.
    EXPECT_DOUBLE_EQ(r.iso.left, 120 + 9000 - 756);
    // The status label ends a tenth of the picture's width, 63 twips, left of the picture and
    // keeps its own width of 5655.
    EXPECT_DOUBLE_EQ(r.status.left, r.iso.left - 63 - 5655);
    EXPECT_EQ(r.iso.top, iso.top);

    // A tenth of the picture's width rounds half to even: 62.5 -> 62.
    r = HeaderLayout::resizePanel(panel, {10560, 360, 625, 630}, status, 9000);
    EXPECT_DOUBLE_EQ(r.status.left, r.iso.left - 62 - 5655);

    // Narrower than the picture: it lands left of the panel, nothing prevents it.
    r = HeaderLayout::resizePanel(panel, iso, status, 500);
    // With a 500-twip panel the ISO left is 120 + 500 - 756 = -136, left of the panel; the layout
    // does not clamp it.
    EXPECT_LT(r.iso.left, panel.left);
}

TEST_F(ShellScreens, HeaderLoadShowsTheEmployeeAndPlacesItsControls)
{
    // Set_Palette runs first so that the gold and panel colours checked below are set.
    Set_Palette();
    g_Current_Employee->Full_name = QStringLiteral("Tom Hill");
    g_Current_Employee->Station = QStringLiteral("VISUAL");
    Form_Header& header = Forms::get<Form_Header>();
    EXPECT_FALSE(header.isVisible());
    // The header is 1280 x 80 pixels, 1200 twips high at 15 twips per pixel.
    EXPECT_EQ(header.geometry(), QRect(0, 0, 1280, 80));
    // The employee's full name is shown in lower case, and the station name in upper case followed
    // by STATION.
    EXPECT_EQ(header.lbl_UserDesc->text(), "tom hill");
    EXPECT_EQ(header.lbl_Station->text(), "VISUAL STATION");
    EXPECT_EQ(header.lbl_Station->font().pointSize(), 22);
    EXPECT_EQ(header.lbl_Station->palette().color(QPalette::WindowText), clr_Gold);
    EXPECT_EQ(header.lbl_Status->font().pointSize(), 8);
    EXPECT_EQ(header.placeOf(header.img_Login).top, 352);
    // The padlock's 352-twip top becomes 23 pixels (23.47 rounded); its 240 left and 630 size
    // become 16 and 42.
    EXPECT_EQ(header.img_Login->geometry(), QRect(16, 23, 42, 42));
    EXPECT_EQ(header.placeOf(header.lbl_Station).left, 945);
    // The name label's x is 945 / 15 = 63 pixels.
    EXPECT_EQ(header.lbl_UserDesc->x(), 63);
    EXPECT_EQ(header.shp_mainPanel->fillColor(), clr_Panel_Fill);
    EXPECT_FALSE(header.shp_mainPanel->transparentFill());

    header.Resize_Panel(9000);
    // A 9000-twip panel is 600 pixels wide.
    EXPECT_EQ(header.shp_mainPanel->width(), 600);
    EXPECT_EQ(header.placeOf(header.img_iso).left, 8364);
    // 8364 / 15 = 557.6, which rounds to 558 pixels.
    EXPECT_EQ(header.img_iso->x(), 558); // 557.6
}

TEST_F(ShellScreens, EveryHeaderControlStandsWhereDesigned)
{
    // The design in twips (left, top, width, height), written out here on its
    // own; the load then centres the padlock on the panel (top 352.5, half to
    // even 352) and puts the title and the name 5 pixels right of it (945).
    const struct {
        const char* name;
        TwipsRect place;
    } designed[] = {
        {"shp_mainPanel", {120, 240, 11235, 855}}, {"img_Login", {240, 352, 630, 630}},
        {"lbl_Station", {945, 285, 6135, 495}},    {"lbl_UserDesc", {945, 765, 3015, 255}},
        {"lbl_Status", {4800, 840, 5655, 255}},    {"img_iso", {10560, 360, 630, 630}},
        {"img_qv", {120, 0, 2700, 180}},
    };
    Form_Header& header = Forms::get<Form_Header>();
    const DisplayMetrics& display = DisplayMetrics::current();
    for (const auto& [name, place] : designed) {
        // Controls are found by object name, so a renamed control fails the assertion and stops
        // the test.
        const auto* control = header.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(control, nullptr) << name;
        // placeOf reports the stored design place in twips, which must agree with the widget's
        // pixel geometry.
        EXPECT_EQ(header.placeOf(control), place) << name;
        EXPECT_EQ(control->geometry(), display.toPixels(place.left, place.top, place.width, place.height)) << name;
    }
    EXPECT_EQ(header.height(), display.toPixelsY(1200));
}

TEST_F(ShellScreens, HeaderWithoutANameKeepsItsCaption)
{
    Form_Header& header = Forms::get<Form_Header>();
    // With no employee name the label keeps its design caption, and the station title is an empty
    // station name plus " STATION".
    EXPECT_EQ(header.lbl_UserDesc->text(), "User_Description");
    EXPECT_EQ(header.lbl_Station->text(), " STATION");
}

TEST_F(ShellScreens, SetStatusLoadsTheHeaderAndRoundTrips)
{
    EXPECT_FALSE(Forms::isLoaded<Form_Header>());
    // Set_Status loads the header hidden if needed, shows the text in lower case and returns the
    // previous status text, empty here.
    EXPECT_EQ(Set_Status(QStringLiteral("LOADING RACK")), "");
    ASSERT_TRUE(Forms::isLoaded<Form_Header>());
    EXPECT_FALSE(Forms::get<Form_Header>().isVisible()) << "loaded hidden";
    EXPECT_EQ(Forms::get<Form_Header>().lbl_Status->text(), "loading rack");

    Forms::get<Form_Header>().show();
    // Giving the returned text back to Set_Status restores the earlier status, so a caller can put
    // it back after its own work.
    const QString previous = Set_Status(QStringLiteral("SAVING RESULTS"));
    EXPECT_EQ(previous, "loading rack");
    EXPECT_EQ(Set_Status(previous), "saving results");
    EXPECT_EQ(Forms::get<Form_Header>().lbl_Status->text(), "loading rack");
}

TEST_F(ShellScreens, IsoTouchRefreshesActivityEvenWhenTheLookupFails)
{
    Form_Login& login = Start_Station();
    Form_Header& header = Forms::get<Form_Header>();
    header.show();
    // The activity stamp moves by 120 s so the refresh by the ISO touch can be seen.
    clock->advanceSeconds(120);
    QTest::mouseClick(header.img_iso, Qt::LeftButton);
    EXPECT_EQ(g_Last_Activity, Clock::current().now());
    // The failed lookup is reported once and starts nothing through the launcher.
    EXPECT_EQ(dialogs->messages.size(), 1u) << "the unreachable database is reported, not fatal";
    EXPECT_TRUE(launcher->calls.empty());
    EXPECT_TRUE(login.isHidden() || login.isVisible());
}

// ---------------------------------------------------------------- styling

TEST(SetFontStyle, AppliesEveryStepTheControlSupports)
{
    // Set_Font_Style sets caption, family, size, weight and text colour, skipping any step the
    // control has no use for.
    QLabel label(QStringLiteral("before"));
    Set_Font_Style(&label, QStringLiteral("after"), QStringLiteral("Arial"), 14, true, QColor(1, 2, 3));
    EXPECT_EQ(label.text(), "after");
    EXPECT_EQ(label.font().family(), "Arial");
    EXPECT_EQ(label.font().pointSize(), 14);
    EXPECT_TRUE(label.font().bold());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(1, 2, 3));
    // The design fonts resolve to the metric twins this machine has.
    EXPECT_EQ(QFontInfo(label.font()).family(), "Liberation Sans");

    Set_Font_Style(&label, QString(), QStringLiteral("Arial Narrow"), 26, false, Qt::white);
    // An empty caption is taken as no caption change.
    EXPECT_EQ(label.text(), "after") << "an empty caption leaves the caption";
    EXPECT_FALSE(label.font().bold());
    EXPECT_EQ(QFontInfo(label.font()).family(), "Liberation Sans Narrow");

    // Controls without a caption accept the call; the caption step is skipped.
    QLineEdit box(QStringLiteral("wo"));
    // A line edit has no caption step, so its text stays; its colour goes to the Text role instead
    // of WindowText.
    Set_Font_Style(&box, QStringLiteral("ignored"), QStringLiteral("Eurostile"), 26, true, Qt::black);
    EXPECT_EQ(box.text(), "wo");
    EXPECT_EQ(QFontInfo(box.font()).family(), "Play");
    EXPECT_EQ(box.font().pointSize(), 26);
    EXPECT_EQ(box.palette().color(QPalette::Text), QColor(Qt::black));
    QListWidget list;
    // A list widget likewise keeps its items and takes only the font.
    Set_Font_Style(&list, QStringLiteral("ignored"), QStringLiteral("Eurostile"), 22, true, Qt::yellow);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.font().pointSize(), 22);
    // A null control is accepted and nothing happens.
    Set_Font_Style(nullptr, QStringLiteral("x"), QStringLiteral("Arial"), 8, true, Qt::white);
}

} // namespace

// ---------------------------------------------------------------- session screens hook

namespace {
// Both probe screens append to this one static list, so the tests can read the order of loads,
// unloads and hibernation calls; each test clears it first.
struct Seen {
    static inline QStringList events;
};
class Probe_Test : public QWidget, public StationForm {
public:
    void Form_Load() override { Seen::events << QStringLiteral("test load"); }
    void Form_Unload() override { Seen::events << QStringLiteral("test unload"); }
    void Hibernate() { Seen::events << QStringLiteral("Hibernate"); }
    void ReActivate() { Seen::events << QStringLiteral("ReActivate"); }
};
class Probe_Rack : public QWidget, public StationForm {
public:
    void Form_Load() override { Seen::events << QStringLiteral("rack load"); }
    void Form_Unload() override { Seen::events << QStringLiteral("rack unload"); }
    bool hasUnsavedRatings() const { return false; }
    bool Requires_saving() { return false; }
};
} // namespace

TEST_F(ShellScreens, RegisteredScreensFollowTheSessionFromLoginToExit)
{
    Seen::events.clear();
    // Installing the hook makes the login load, hide, show and unload these two probe types as the
    // session's screens, Testing first.
    SessionScreens::install(std::make_unique<FormsSessionScreens<Probe_Test, Probe_Rack>>());
    Form_Login& login = Start_Station();
    // First_Login loads the Testing screen, then the Rack screen, shows the Rack, hides the login
    // and loads the header.
    login.First_Login();
    EXPECT_EQ(Seen::events, QStringList({"test load", "rack load"}));
    EXPECT_TRUE(Forms::get<Probe_Rack>().isVisible());
    EXPECT_FALSE(login.isVisible());
    EXPECT_TRUE(Forms::isLoaded<Form_Header>());

    Forms::get<Probe_Test>().show();
    Forms::get<Form_Header>().show();
    g_Station_State = QStringLiteral("ACTIVE");
    // Reaching 300 s of inactivity in a session calls Hibernate on the Testing screen and hides
    // both probes.
    clock->advanceSeconds(300);
    login.Timer1_Timer();
    EXPECT_EQ(Seen::events.last(), "Hibernate");
    EXPECT_FALSE(Forms::get<Probe_Test>().isVisible());
    EXPECT_FALSE(Forms::get<Probe_Rack>().isVisible());

    // Wake calls ReActivate and shows both session screens and the header again.
    login.Wake();
    EXPECT_EQ(Seen::events.last(), "ReActivate");
    EXPECT_TRUE(Forms::get<Probe_Test>().isVisible());
    EXPECT_TRUE(Forms::get<Probe_Rack>().isVisible());
    EXPECT_TRUE(Forms::get<Form_Header>().isVisible());

    login.App_Exit();
    // App_Exit unloads the Testing screen, then the Rack screen, so these are the last two events.
    EXPECT_EQ(Seen::events.mid(Seen::events.size() - 2), QStringList({"test unload", "rack unload"}));
    EXPECT_EQ(Forms::loadedCount(), 0);
    EXPECT_EQ(programEnds, 1);
}

// Hibernating with no session open must not create the probes; the wake then has to load them
// itself.
TEST_F(ShellScreens, HibernationBeforeAnySessionCreatesNoScreenAndTheWakeLoadsThem)
{
    Seen::events.clear();
    SessionScreens::install(std::make_unique<FormsSessionScreens<Probe_Test, Probe_Rack>>());
    Form_Login& login = Start_Station();
    // As after a rejected first login: active, but no session screen open.
    g_Station_State = QStringLiteral("ACTIVE");
    clock->advanceSeconds(300);
    login.Timer1_Timer();
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    // No probe was loaded, so hibernation recorded nothing.
    EXPECT_TRUE(Seen::events.isEmpty());
    EXPECT_FALSE(Forms::isLoaded<Probe_Test>());
    EXPECT_FALSE(Forms::isLoaded<Probe_Rack>());

    login.Wake();
    // The wake loads the Testing screen, reactivates it, and only then loads the Rack screen.
    EXPECT_EQ(Seen::events, QStringList({"test load", "ReActivate", "rack load"}));
    EXPECT_TRUE(Forms::get<Probe_Test>().isVisible());
    EXPECT_TRUE(Forms::get<Probe_Rack>().isVisible());
    EXPECT_TRUE(Forms::get<Form_Header>().isVisible());
}
