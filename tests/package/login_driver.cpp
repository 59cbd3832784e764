// A Qt generic plugin that drives an unmodified station binary from the
// inside, as a technician would: it touches Login on the splash, types the
// password on a keyboard into the password dialog, ends with Enter, and
// waits for the rack screen. Loaded through Qt's own plugin hook
// (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS=stationlogindriver), so the
// program under test is exactly the one the package installs.
//
// The password comes from STATION_DRIVER_PASSWORD. The driver prints one
// line per step on stderr, "driver: rack screen shown" when the rack screen
// is up, and then ends the program with status 0. When a message comes
// instead (a refused password, a database error) or the rack screen does not
// come within STATION_DRIVER_SECONDS (default 60), it lists the windows and
// texts on the screen and ends the program with status 70.
//
// With STATION_DRIVER_MODE=window it only watches the login screen instead
// (the kiosk): once the window is shown it says "driver: login window
// WxH+X+Y on screen WxH (platform P): full screen" (or "not full screen"
// when it does not cover its screen within STATION_DRIVER_SECONDS) and
// leaves the program running, to be stopped from outside.

#include <QApplication>
#include <QElapsedTimer>
#include <QGenericPlugin>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {

constexpr int kFailed = 70;
constexpr int kPollMs = 100;

QWidget* shownWindow(const char* name)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == QLatin1String(name))
            return window;
    return nullptr;
}

// One of the station's messages, or a message box of Qt's own.
bool shownMessage()
{
    for (const char* name : {"Form_Alert", "Form_AlertYesNo", "Form_AlertOverwrite"})
        if (shownWindow(name))
            return true;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<QMessageBox*>(window))
            return true;
    return false;
}

void say(const QString& line)
{
    std::fprintf(stderr, "driver: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// What is on the screen: each shown window, and the text of its labels (a
// message the station shows).
QString onScreen()
{
    QStringList shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        QString line = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                      : window->objectName();
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().trimmed().isEmpty())
                line += QStringLiteral(" \"%1\"").arg(label->text().simplified());
        shown << line;
    }
    return shown.isEmpty() ? QStringLiteral("no window") : shown.join(QStringLiteral("; "));
}

class LoginDriver : public QObject {
public:
    LoginDriver()
    {
        m_password = qEnvironmentVariable("STATION_DRIVER_PASSWORD");
        m_windowOnly = qEnvironmentVariable("STATION_DRIVER_MODE") == QLatin1String("window");
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("STATION_DRIVER_SECONDS", &ok);
        m_limitMs = (ok && seconds > 0 ? seconds : 60) * 1000;
        m_timer.setInterval(kPollMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start();
        m_clock.start();
        say(QStringLiteral("started"));
    }

private:
    enum class Stage { Splash, Password, Rack };

    // One look at the screen per tick. The password dialog runs its own
    // event loop; the timer ticks inside it as well.
    void step()
    {
        if (m_windowOnly) {
            watchWindow();
            return;
        }
        if (m_clock.hasExpired(m_limitMs)) {
            finish(kFailed, QStringLiteral("no rack screen after %1 s; on the screen: %2").arg(m_limitMs / 1000).arg(onScreen()));
            return;
        }
        switch (m_stage) {
        case Stage::Splash:
            if (QWidget* login = shownWindow("Form_Login")) {
                auto* button = login->findChild<QPushButton*>(QStringLiteral("cmd_Login"));
                if (!button || !button->isVisible() || !login->windowHandle() || !login->windowHandle()->isExposed())
                    return;
                m_stage = Stage::Password;
                say(QStringLiteral("touching Login"));
                later([button = QPointer<QWidget>(button)] {
                    if (button)
                        touch(button);
                });
            }
            return;
        case Stage::Password:
            if (QWidget* keyboard = shownWindow("Form_KeyInput")) {
                if (!keyboard->windowHandle() || !keyboard->windowHandle()->isExposed())
                    return;
                m_stage = Stage::Rack;
                say(QStringLiteral("typing the password and Enter"));
                // Keys go to the window as a keyboard's do; the dialog
                // decides which of its fields takes them.
                later([window = QPointer<QWindow>(keyboard->windowHandle()), password = m_password] {
                    for (const QChar character : password)
                        if (window)
                            QTest::keyClick(window, character.toLatin1());
                    if (window)
                        QTest::keyClick(window, Qt::Key_Return);
                });
            }
            return;
        case Stage::Rack:
            // A message instead of the rack: the login was refused or failed.
            // (The rack search that opens on the way closes by itself.)
            if (shownMessage())
                finish(kFailed, QStringLiteral("a message instead of the rack screen; on the screen: %1").arg(onScreen()));
            else if (shownWindow("Form_Rack") && !shownWindow("Form_Login") && !shownWindow("Form_KeyInput"))
                finish(0, QStringLiteral("rack screen shown; on the screen: %1").arg(onScreen()));
            return;
        }
    }

    // The login screen's window against its screen, said once.
    void watchWindow()
    {
        QWidget* login = shownWindow("Form_Login");
        if (!login || !login->windowHandle() || !login->windowHandle()->isExposed() || !login->windowHandle()->screen())
            return;
        const QRect window = login->windowHandle()->geometry();
        const QRect screen = login->windowHandle()->screen()->geometry();
        const bool full = window == screen;
        if (!full && !m_clock.hasExpired(m_limitMs))
            return; // the compositor's answer to the full-screen request may follow
        m_timer.stop();
        say(QStringLiteral("login window %1x%2+%3+%4 on screen %5x%6 (platform %7): %8")
                .arg(window.width()).arg(window.height()).arg(window.x()).arg(window.y())
                .arg(screen.width()).arg(screen.height()).arg(QGuiApplication::platformName(),
                                                              full ? QStringLiteral("full screen") : QStringLiteral("not full screen")));
    }

    // What a step sets off (a touch that opens a dialog, keys that close
    // it) runs after the tick: a dialog's own event loop runs inside it, and
    // the ticks that watch the screen must go on meanwhile.
    void later(std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); }

    // A press and release in the middle of `control`, delivered to its
    // window as the touch screen's are.
    static void touch(QWidget* control)
    {
        QWidget* window = control->window();
        const QPoint centre = control->mapTo(window, control->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    void finish(int code, const QString& line)
    {
        m_timer.stop();
        say(line);
        // Out of any dialog's own loop first, then out of the program's.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->hide();
        QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
    }

    QString m_password;
    bool m_windowOnly = false;
    int m_limitMs = 60000;
    Stage m_stage = Stage::Splash;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

class LoginDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "login_driver.json")
public:
    QObject* create(const QString& name, const QString&) override
    {
        return name.compare(QLatin1String("stationlogindriver"), Qt::CaseInsensitive) == 0 ? new LoginDriver : nullptr;
    }
};

} // namespace

#include "login_driver.moc"
