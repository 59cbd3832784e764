#pragma once

// What every screen test of the shell needs: recorded dialogs, a clock the
// test moves, a fixed 1280 x 1024 display, settings built here, a recording
// stand-in for the testing and rack screens, and a clean registry.

#include "common/clock.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/forms.h"
#include "common/launcher.h"
#include "common/settings.h"
#include "shell/alert_dialogs.h"
#include "shell/form_alert.h"
#include "shell/form_alertyesno.h"
#include "shell/form_header.h"
#include "shell/form_keyinput.h"
#include "shell/form_login.h"
#include "shell/session_globals.h"
#include "shell/session_screens.h"
#include "support/screens_teardown.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '{' << texts.join(QStringLiteral(" | ")).toStdString() << '}';
}

// Records the sequences' calls on the testing and rack screens.
class RecordingSessionScreens : public SessionScreens {
public:
    static QString name(Screen s) { return s == Screen::Testing ? QStringLiteral("Testing") : QStringLiteral("Rack"); }
    void load(Screen s) override { calls << QStringLiteral("load ") + name(s); }
    void show(Screen s, QWidget* owner) override
    {
        calls << QStringLiteral("show ") + name(s) + (owner ? QStringLiteral(" owned") : QString());
    }
    void hide(Screen s) override { calls << QStringLiteral("hide ") + name(s); }
    void unload(Screen s) override { calls << QStringLiteral("unload ") + name(s); }
    void Hibernate() override { calls << QStringLiteral("Hibernate"); }
    void ReActivate() override { calls << QStringLiteral("ReActivate"); }

    QStringList calls;
};

class ShellScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        SessionGlobals::reset();
        g_Conn_String.clear();
        StationSettings settings;
        settings.dataSource = QStringLiteral("no_such_station_dsn");
        settings.user = QStringLiteral("station");
        settings.password = QStringLiteral("pw");
        Settings::install(settings);
        auto screens = std::make_unique<RecordingSessionScreens>();
        session = screens.get();
        previousScreens = SessionScreens::install(std::move(screens));
        Forms::setOnLastUnloaded([this] { ++programEnds; });
        // Dialogs run through the test's hands; by default nothing is touched.
        dialogs->onExec = [this](QDialog& dialog) { return answer(dialog); };
    }

    void TearDown() override
    {
        Forms::setOnLastUnloaded({});
        destroyAllScreens();
        SessionScreens::install(std::move(previousScreens));
        Settings::install(StationSettings());
        SessionGlobals::reset();
        g_Conn_String.clear();
    }

    // What the technician does in a modal dialog: the keyboard types
    // `typed` and presses Enter (or Cancel when `cancel`), the message
    // dialog is closed with OK, the question gets `questionAnswer`.
    int answer(QDialog& dialog)
    {
        dialog.show();
        if (auto* keyboard = qobject_cast<Form_KeyInput*>(&dialog)) {
            ++keyboardShown;
            typeOn(*keyboard, typed);
            keyboard->lbl_Key_Click(cancel ? 46 : 52);
        } else if (auto* alert = qobject_cast<Form_Alert*>(&dialog)) {
            alertTexts << alert->Message;
            alertTitles << alert->windowTitle();
            stateDuringAlert << g_Station_State;
            QTest::mouseClick(alert->lbl_ok, Qt::LeftButton);
        } else if (auto* question = qobject_cast<Form_AlertYesNo*>(&dialog)) {
            if (questionAction)
                questionAction(*question);
        }
        return 0;
    }

    // Messages go to the station's message dialog, as in the program; the
    // recording instance still runs every dialog.
    void useAlertDialogs()
    {
        std::unique_ptr<Dialogs> recording = Dialogs::install(nullptr);
        Dialogs::install(std::make_unique<AlertDialogs>(std::move(recording)));
    }

    // Touches the keys that type `text` (caps off: small letters, digits, signs).
    static void typeOn(Form_KeyInput& keyboard, const QString& text)
    {
        const auto& keys = Keyboard::keys();
        for (const QChar c : text) {
            int index = -1;
            for (int i = 0; i < Keyboard::kKeyCount; ++i) {
                const QString tag = QString::fromUtf8(keys[i].tag);
                if ((c == QLatin1Char(' ') && tag == QLatin1String("CMD_SPACE")) || (tag.size() == 1 && tag.at(0) == c.toUpper()))
                    index = i;
            }
            ASSERT_GE(index, 0) << "no key for " << c.toLatin1();
            QTest::mouseClick(keyboard.lbl_Key[index], Qt::LeftButton);
        }
    }

    ScopedRecordingDialogs dialogs;
    ScopedManualClock clock;
    ScopedFixedMetrics metrics;
    ScopedRecordingLauncher launcher;
    RecordingSessionScreens* session = nullptr;
    std::unique_ptr<SessionScreens> previousScreens;
    int programEnds = 0;

    QString typed;
    bool cancel = false;
    int keyboardShown = 0;
    QStringList alertTexts;
    QStringList alertTitles;
    QStringList stateDuringAlert;
    std::function<void(Form_AlertYesNo&)> questionAction;
};
