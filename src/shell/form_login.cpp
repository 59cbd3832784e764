#include "shell/form_login.h"

#include "shell/idle_activity.h"

#include "common/clock.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "common/interface_wait.h"
#include "common/settings.h"
#include "common/station_error.h"
#include "common/textrules.h"
#include "db/connection_string.h"
#include "work/work_journalling.h"
#include "db/login_refused.h"
#include "shell/employee.h"
#include "shell/font_style.h"
#include "shell/idle_activity.h"
#include "shell/form_alert.h"
#include "shell/form_alertyesno.h"
#include "shell/form_header.h"
#include "shell/form_keyinput.h"
#include "shell/session_globals.h"
#include "shell/session_screens.h"
#include "shell/shell_pictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLoggingCategory>
#include <QStyleHints>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcLogin, "station.login")

namespace {
const QString kIdle = QStringLiteral("IDLE");
const QString kActive = QStringLiteral("ACTIVE");
const QString kHibernate = QStringLiteral("HIBERNATE");

using Screen = SessionScreens::Screen;

void sessionLoad(Screen screen)
{
    if (SessionScreens* screens = SessionScreens::installed())
        screens->load(screen);
}
void sessionShow(Screen screen, QWidget* owner)
{
    if (SessionScreens* screens = SessionScreens::installed())
        screens->show(screen, owner);
}
void sessionHide(Screen screen)
{
    if (SessionScreens* screens = SessionScreens::installed())
        screens->hide(screen);
}
void sessionUnload(Screen screen)
{
    if (SessionScreens* screens = SessionScreens::installed())
        screens->unload(screen);
}
} // namespace

namespace LoginLayout {

Placement place(double screenWidth, double screenHeight, double pictureWidth, double pictureHeight)
{
    double scale = 1;
    if (pictureWidth > 0 && pictureHeight > 0)
        scale = std::min({1.0, screenWidth / pictureWidth, screenHeight / pictureHeight});
    Placement p;
    p.picture.width = pictureWidth * scale;
    p.picture.height = pictureHeight * scale;
    p.picture.top = screenHeight / 2 - p.picture.height / 2;
    p.picture.left = screenWidth / 2 - p.picture.width / 2;
    // The buttons belong to the splash: the designed offsets from its left
    // edge, wherever the splash is centred (over black on a wide display
    // otherwise).
    p.login = {p.picture.left + Form_Login::kLoginLeft, p.picture.top, Form_Login::kButtonWidth, Form_Login::kButtonHeight};
    p.exit = {p.picture.left + Form_Login::kExitLeft, p.login.top, Form_Login::kButtonWidth, Form_Login::kButtonHeight};
    return p;
}

} // namespace LoginLayout

Form_Login::Form_Login()
    : QWidget(nullptr, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Login"));
    // Stretched: the layout decides its size, which is its own unless the
    // display is smaller.
    img_Login_ = new Picture(this, true);
    img_Login_->setObjectName(QStringLiteral("img_Login_"));
    cmd_Login = new QPushButton(QStringLiteral("Login"), this);
    cmd_Login->setObjectName(QStringLiteral("cmd_Login"));
    cmd_Exit = new QPushButton(QStringLiteral("Exit"), this);
    cmd_Exit->setObjectName(QStringLiteral("cmd_Exit"));
    for (QPushButton* button : {cmd_Login, cmd_Exit}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->installEventFilter(this);
    }
    // Every touch and key on any screen keeps the session awake.
    new IdleActivity(this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerIntervalMs);

    EventGuard::connect(cmd_Login, &QPushButton::clicked, this, "cmd_Login_Click", [this] { cmd_Login_Click(); });
    EventGuard::connect(cmd_Exit, &QPushButton::clicked, this, "cmd_Exit_Click", [this] { cmd_Exit_Click(); });
    EventGuard::connect(Timer1, &QTimer::timeout, this, "Timer1_Timer", [this] { Timer1_Timer(); });
}

void Form_Login::Form_Load()
{
    const StationSettings& settings = Settings::current();
    g_Conn_String = ConnectionString::build(settings.dataSource, settings.user, settings.password);
    Set_Palette();
    g_Station_State = kIdle;
    g_Last_Activity = Clock::current().now();

    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, QColor(0, 0, 0));
    setPalette(back);

    img_Login_->loadPicture(ShellPictures::path(ShellPictures::kSplash));
    placeControls();

    for (QPushButton* button : {cmd_Login, cmd_Exit})
        Set_Font_Style(button, button->text(), QStringLiteral("Eurostile"), 16, true, clr_Gold);
    // A flat button draws no frame: the splash shows through, the caption
    // in gold on it.
    const QString buttonStyle = QStringLiteral("QPushButton { background: transparent; border: none; color: %1; }")
                                    .arg(clr_Gold.name());
    cmd_Login->setStyleSheet(buttonStyle);
    cmd_Exit->setStyleSheet(buttonStyle);

    Timer1->start();
}

void Form_Login::placeControls()
{
    const DisplayMetrics& metrics = DisplayMetrics::current();
    const double screenWidth = metrics.widthTwips();
    const double screenHeight = metrics.heightTwips();
    setGeometry(metrics.toPixels(0, 0, screenWidth, screenHeight));

    // Without its picture the splash keeps a place of its own size.
    double pictureWidth = kNoPictureWidth;
    double pictureHeight = kNoPictureHeight;
    if (img_Login_->hasPicture()) {
        pictureWidth = metrics.toTwipsX(img_Login_->pixmap().width());
        pictureHeight = metrics.toTwipsY(img_Login_->pixmap().height());
    }
    const LoginLayout::Placement place = LoginLayout::place(screenWidth, screenHeight, pictureWidth, pictureHeight);
    for (const auto& [control, rect] : {std::pair<QWidget*, TwipsRect>{img_Login_, place.picture},
                                        {cmd_Login, place.login}, {cmd_Exit, place.exit}})
        placeTwips(control, rect.left, rect.top, rect.width, rect.height);
    cmd_Login->raise();
    cmd_Exit->raise();
}

void Form_Login::Timer1_Timer()
{
    if (g_Station_State != kActive)
        return;
    if (wholeSecondsBetween(g_Last_Activity, Clock::current().now()) >= kHibernateSeconds)
        Hibernate_Station();
}

QString Form_Login::enterPassword()
{
    Form_KeyInput& keyboard = Forms::get<Form_KeyInput>();
    keyboard.txt_Input->setPasswordChar(QStringLiteral("*"));
    keyboard.lbl_Desc->setText(QStringLiteral("Enter Password"));
    centreOver(&keyboard, this);
    Dialogs::current().exec(keyboard);
    const QString input = keyboard.UserInput;
    Forms::unload<Form_KeyInput>();
    return TextRules::trimBlanks(input).isEmpty() ? QString() : input;
}

void Form_Login::cmd_Login_Click()
{
    const QString input = enterPassword();
    if (input.isEmpty())
        return;
    // A password typed is the technician at the station: the idle time of
    // whatever this login shows and asks (ending a locked session, a
    // restore offer) counts from now, not from the last touch of a session
    // locked or ended long ago, which a message's closing would otherwise
    // make the lock take at its next tick.
    g_Last_Activity = Clock::current().now();

    // Read before the check: a message shown during it (the station's
    // message dialog) leaves the state "ACTIVE" when it closes.
    const bool hibernating = g_Station_State == kHibernate;
    if (hibernating && sessionIsLocked()) {
        unlock(input);
        return;
    }
    // A password checked with the station's own login refused is not called
    // wrong.
    bool checked = true;
    try {
        LoginResult = g_Current_Employee->Login(input);
    } catch (const LoginRefused& error) {
        // The station's own database login was refused: its settings are
        // wrong, not the technician's password.
        qCWarning(lcLogin).noquote() << "the database refused the station's login:" << error.message();
        Dialogs::current().message(QStringLiteral("The laboratory database refused the station's own login, so your "
                                                  "password could not be checked. The station's settings need the IT "
                                                  "person.\r\n\r\n%1").arg(error.message()),
                                   QStringLiteral("Laboratory database"), this);
        LoginResult = false;
        checked = false;
    } catch (const StationError& error) {
        // The database could not be reached: the password could not be
        // checked, which the technician sees as a rejected login.
        qCWarning(lcLogin).noquote() << "password check failed:" << error.message();
        Dialogs::current().message(error.message(), QStringLiteral("Laboratory database"), this);
        LoginResult = false;
    }

    if (hibernating && LoginResult) {
        Wake();
    } else if (!hibernating && LoginResult) {
        First_Login();
    } else if (!hibernating) {
        if (checked)
            Show_Message(QStringLiteral("Invalid login provided, please try again."), this);
    } else {
        // A password rejected while the station is locked keeps it locked:
        // the session's screens stay hidden until an accepted password.
        if (checked)
            Show_Message(QStringLiteral("Invalid login provided, please try again."), this);
        g_Station_State = kHibernate;
        g_Last_Activity = Clock::current().now();
        return;
    }
    g_Station_State = kActive;
    g_Last_Activity = Clock::current().now();
}

bool Form_Login::sessionIsLocked() const
{
    return Forms::find<Form_Header>() != nullptr;
}

void Form_Login::unlock(const QString& input)
{
    // Whatever is said or asked on the way (a message sets the state while
    // it is open), the station stays locked unless it is opened.
    QString endState = kHibernate;
    struct EndState {
        const QString& state;
        ~EndState()
        {
            g_Station_State = state;
            g_Last_Activity = Clock::current().now();
        }
    } atEnd{endState};

    // Checked without touching the locked session's employee.
    Employee check;
    check.Lab_Code = g_Current_Employee->Lab_Code;
    try {
        LoginResult = check.Login(input);
    } catch (const StationError& error) {
        qCWarning(lcLogin).noquote() << "password check failed:" << error.message();
        Dialogs::current().message(error.message(), QStringLiteral("Laboratory database"), this);
        LoginResult = false;
    }
    if (!LoginResult) {
        Show_Message(QStringLiteral("Invalid login provided, please try again."), this);
        return;
    }
    // Only the locked technician's password opens the session where it
    // stopped; another technician's may end it, when asked.
    if (check.Emp_Num == g_Current_Employee->Emp_Num) {
        Wake();
        endState = kActive;
        return;
    }
    if (!endLockedSessionFor(check))
        return;
    try {
        LoginResult = g_Current_Employee->Login(input);
    } catch (const StationError& error) {
        qCWarning(lcLogin).noquote() << "password check failed:" << error.message();
        Dialogs::current().message(error.message(), QStringLiteral("Laboratory database"), this);
        LoginResult = false;
    }
    if (!LoginResult) {
        // The locked session is gone: the station is back at its splash.
        showSplash();
        endState = kIdle;
        return;
    }
    releaseLock();
    First_Login();
    endState = kActive;
}

bool Form_Login::endLockedSessionFor(const Employee& next)
{
    const QString locked = TextRules::trimBlanks(g_Current_Employee->Full_name);
    const QString nextName = TextRules::trimBlanks(next.Full_name);
    // A question of the session waits for its own technician's answer; the
    // session cannot end under it.
    if (!m_heldDialogs.isEmpty()) {
        Show_Message(QStringLiteral("A question is waiting for %1's answer: only %1 can open the station now.")
                         .arg(locked),
                     this);
        return false;
    }
    SessionScreens* screens = SessionScreens::installed();
    const bool unsaved = screens && screens->holdsUnsavedRatings();
    Dialogs::current().message(
        QStringLiteral("The station is locked in the session of %1 (%2). End it and log in as %3?\n\n"
                       "YES gives the rack back and keeps %1's unsaved ratings in the work journal as %1's, "
                       "offered at the next login; NO keeps the station locked.")
            .arg(locked)
            .arg(g_Current_Employee->Emp_Num)
            .arg(nextName),
        EventGuard::title(), this);
    if (Ask_Save_Results(this) != Form_AlertYesNo::kYes)
        return false;
    if (unsaved && !WorkJournalling::handOverUnsaved()) {
        Show_Message(QStringLiteral("The locked session holds ratings that are not saved and the work journal "
                                    "cannot keep them: only %1 can end it.")
                         .arg(locked),
                     this);
        return false;
    }
    if (!unsaved)
        WorkJournalling::nothingUnsaved();
    // The rack screen's unload gives the rack back.
    Unload_Forms();
    return true;
}

void Form_Login::Hibernate_Station()
{
    // A dialog of the session still waiting for its answer (a question, a
    // message) is held: the lock screen covers it and takes the touches,
    // and the dialog takes none until the technician opens the station
    // again, where it is still waiting.
    m_heldDialogs.clear();
    if (sessionIsLocked()) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != this && window->isVisible() && qobject_cast<QDialog*>(window))
                m_heldDialogs << QPointer<QWidget>(window);
        }
    }
    if (!m_heldDialogs.isEmpty()) {
        qApp->installEventFilter(this);
        // Modal over the held dialog, so the lock screen takes the touches.
        hide();
        setWindowModality(Qt::ApplicationModal);
    }
    show();
    raise();
    activateWindow();
    // Without a session (a lock after a rejected first login) a keyboard
    // still open is the lock screen's own: it stays above.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this && m_heldDialogs.isEmpty())
        modal->raise();
    g_Station_State = kHibernate;
    if (SessionScreens* screens = SessionScreens::installed())
        screens->Hibernate();
    sessionHide(Screen::Testing);
    sessionHide(Screen::Rack);
    if (Form_Header* header = Forms::find<Form_Header>())
        header->hide();
}

void Form_Login::releaseLock()
{
    hide();
    if (windowModality() != Qt::NonModal)
        setWindowModality(Qt::NonModal);
    qApp->removeEventFilter(this);
    const QList<QPointer<QWidget>> held = std::exchange(m_heldDialogs, {});
    for (const QPointer<QWidget>& dialog : held) {
        if (dialog) {
            dialog->raise();
            dialog->activateWindow();
        }
    }
}

void Form_Login::First_Login()
{
    sessionLoad(Screen::Testing);
    Forms::get<Form_Header>();
    sessionLoad(Screen::Rack);
    sessionShow(Screen::Rack, this);
    // The rack screen's load shows the header. Without the session's other
    // screens the header is shown here, so a session always has a window
    // whose padlock logs out.
    if (!SessionScreens::installed())
        Forms::get<Form_Header>().show();
    hide();
}

void Form_Login::Wake()
{
    hide();
    if (SessionScreens* screens = SessionScreens::installed())
        screens->ReActivate();
    sessionShow(Screen::Testing, nullptr);
    sessionShow(Screen::Rack, nullptr);
    Forms::get<Form_Header>().show();
    // A question the lock held is the technician's again, above the screens.
    releaseLock();
}

void Form_Login::Logout()
{
    // Ratings the database has not received are asked about first.
    if (SessionScreens* screens = SessionScreens::installed(); screens && !screens->mayEnd())
        return;
    Unload_Forms();
    showSplash();
}

void Form_Login::showSplash()
{
    g_Station_State = kIdle;
    m_quietUntil = QDeadlineTimer(quietAfterLogoutMs());
    show();
    raise();
}

int Form_Login::quietAfterLogoutMs()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool Form_Login::eventFilter(QObject* watched, QEvent* event)
{
    // While locked, a held dialog takes nothing a person does (touch, key,
    // input-method text, the window system's close), however it is reached.
    if (!m_heldDialogs.isEmpty() && InterfaceWait::isUserInput(*event) && watched->isWidgetType()) {
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        for (const QPointer<QWidget>& dialog : std::as_const(m_heldDialogs)) {
            if (dialog.data() == window)
                return true;
        }
    }
    if (watched != cmd_Login && watched != cmd_Exit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        // A touch that began while the splash had only just appeared is the
        // end of the touch that logged out: it does not reach the buttons.
        if (!m_quietUntil.hasExpired())
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Form_Login::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void Form_Login::cmd_Exit_Click()
{
    if (g_Station_State == kHibernate && !m_heldDialogs.isEmpty()) {
        // The session cannot end under a question still waiting for its answer.
        Show_Message(QStringLiteral("A question is waiting for %1's answer: open the station and answer it first.")
                         .arg(TextRules::trimBlanks(g_Current_Employee->Full_name)),
                     this);
        g_Station_State = kHibernate;
        return;
    }
    if (g_Station_State == kHibernate && !lockedSessionMayEnd())
        return;
    Unload_Forms();
    Forms::unload<Form_Login>();
}

bool Form_Login::lockedSessionMayEnd()
{
    SessionScreens* screens = SessionScreens::installed();
    if (!screens || !screens->holdsUnsavedRatings())
        return true;
    // Whatever is said or asked on the way, the station stays locked
    // unless it ends.
    struct StayLocked {
        ~StayLocked() { g_Station_State = kHibernate; }
    } stayLocked;

    // Only the technician whose work it is may let it go: his password,
    // checked without touching the locked session's employee.
    const QString input = enterPassword();
    if (input.isEmpty())
        return false;
    Employee check;
    check.Lab_Code = g_Current_Employee->Lab_Code;
    bool same = false;
    try {
        same = check.Login(input) && check.Emp_Num == g_Current_Employee->Emp_Num;
    } catch (const StationError& error) {
        qCWarning(lcLogin).noquote() << "password check failed:" << error.message();
        Dialogs::current().message(error.message(), QStringLiteral("Laboratory database"), this);
        return false;
    }
    if (!same) {
        Show_Message(QStringLiteral("The locked session holds ratings that are not saved: only %1 can end it.")
                         .arg(TextRules::trimBlanks(g_Current_Employee->Full_name)),
                     this);
        return false;
    }
    return screens->mayEnd();
}

void Form_Login::App_Exit()
{
    cmd_Exit_Click();
}

void Form_Login::Unload_Forms()
{
    Forms::unload<Form_Header>();
    sessionUnload(Screen::Testing);
    sessionUnload(Screen::Rack);
}

void Form_Login::Reset_Globals()
{
    g_Test_Group = QString();
    g_Active_Wo = QString();
}

Form_Login& Start_Station()
{
    Form_Login& login = Forms::get<Form_Login>();
    login.show();
    return login;
}
