#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"

#include <QPushButton>
#include <QTimer>
#include <QWidget>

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

private:
    // The placement of the splash and the two buttons, in twips.
    void placeControls();
};

// The startup of the whole station: loads the login screen and shows it.
Form_Login& Start_Station();
