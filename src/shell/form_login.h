#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"
#include "common/twips_rect.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

class Employee;

// The login screen's arithmetic, without a window.
namespace LoginLayout {
struct Placement {
    TwipsRect picture; // the splash, centred, shrunk to fit the display
    TwipsRect login;
    TwipsRect exit;
};
// The splash keeps its own size where the display holds it; on a smaller
// display it shrinks, keeping its proportions, until it fits, so its top (and
// the buttons placed there) stays on the screen. The buttons keep their
// designed offsets from the splash's left edge. All values in twips.
Placement place(double screenWidth, double screenHeight, double pictureWidth, double pictureHeight);
} // namespace LoginLayout

// The login screen: splash, lock screen and the start of the process. It
// lives as long as the process, runs the idle check once a second and
// drives the session sequences (first login, hibernate, wake, logout, exit).
class Form_Login : public QWidget, public StationForm {
    Q_OBJECT
public:
    // Design values, twips.
    static constexpr double kLoginLeft = 240;
    static constexpr double kExitLeft = 2280;
    static constexpr double kButtonWidth = 1695;
    static constexpr double kButtonHeight = 735;
    // The splash's place when its picture is missing.
    static constexpr double kNoPictureWidth = 9000;
    static constexpr double kNoPictureHeight = 6000;
    static constexpr int kTimerIntervalMs = 1000;
    static constexpr qint64 kHibernateSeconds = 300;

    Form_Login();

    void Form_Load() override;

    Picture* img_Login_;
    QPushButton* cmd_Login;
    QPushButton* cmd_Exit;
    QTimer* Timer1;

    // The result of the last password check.
    bool LoginResult = false;

    // How long after a logout the buttons take no touch: the second half of
    // a quick double touch on the header's logout picture lands here.
    static int quietAfterLogoutMs();

    // Event handlers.
    void cmd_Login_Click();
    void cmd_Exit_Click();
    void Timer1_Timer();

    // State "IDLE" and the login screen shown (after logout).
    void showSplash();
    // What the exit button does; the rack screen's exit calls it.
    void App_Exit();
    // Unloads the header, testing and rack screens, in this order.
    void Unload_Forms();
    // Clears the session's test group and active work order.
    void Reset_Globals();

    // The session sequences.
    void Hibernate_Station();
    void First_Login();
    void Wake();
    void Logout();

protected:
    // The login screen lives as long as the process: a window manager's
    // close request (Alt+F4) would leave a process without a window.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The placement of the splash and the two buttons, in twips.
    void placeControls();
    // The keyboard's password entry; "" when nothing (or only blanks) was
    // entered.
    QString enterPassword();
    // An exit from the lock screen may end the locked session: it holds no
    // unsaved ratings, or its own technician's password was entered and
    // the save question let the session end.
    bool lockedSessionMayEnd();
    // A session is locked (not merely a lock after a rejected first login).
    bool sessionIsLocked() const;
    // A password entered on the locked station: the locked technician's
    // opens the session where it stopped; another technician's asks
    // whether to end the locked session and log in instead.
    void unlock(const QString& input);
    // Asks whether the locked session ends for `next`; YES keeps its unsaved
    // work in the journal as its technician's and unloads the session's
    // screens (the rack is given back).
    bool endLockedSessionFor(const Employee& next);
    // The lock screen goes; the dialogs it held take touches again.
    void releaseLock();

    QDeadlineTimer m_quietUntil;
    // The session's dialogs waiting for an answer when the station locked.
    QList<QPointer<QWidget>> m_heldDialogs;
};

// The startup of the whole station: loads the login screen and shows it.
Form_Login& Start_Station();
