#pragma once

// A whole station in this process, offscreen, and the hands of the
// technician at it: the real login, header, rack and testing screens on the
// labsim database named by g_Conn_String, in a run folder whose images/ the
// artwork tool drew, a given image share with the real converter, the
// synthetic camera, a clock the test moves and a fixed display (1280 x 1024
// unless a test gives another size).
//
// Dialogs are answered as a person would: the keyboard gets the password
// key by key and Enter, a message is closed with OK (its text is kept in
// `said`), the save question gets the next of `nextAnswers`, else
// `questionAnswer`, a rack search makes its
// automatic choice. The station runs the real converter through a recording
// launcher, which keeps the commands; runConversions() runs them once more.
//
// Used by the end-to-end tests and by the second station's own process, so
// it reports through return values and `said`, not through test macros.

#include "common/camera.h"
#include "common/clock.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/forms.h"
#include "common/launcher.h"
#include "common/settings.h"
#include "db/connection_pool.h"
#include "racks/form_rack.h"
#include "racks/form_search.h"
#include "racks/rack.h"
#include "records/screen.h"
#include "shell/employee.h"
#include "shell/form_alert.h"
#include "shell/form_alertoverwrite.h"
#include "shell/form_alertyesno.h"
#include "shell/form_header.h"
#include "shell/form_keyinput.h"
#include "shell/form_login.h"
#include "shell/session_globals.h"
#include "shell/session_screens.h"
#include "testing/form_testing.h"
#include "support/screens_teardown.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <functional>
#include <utility>
#include <vector>

class StationHands {
public:
    StationHands(const QString& runFolder, const QString& shareFolder, const QString& converter, int cameras = 2,
                 QSize display = QSize(1280, 1024))
        : metrics(display)
        , camera(cameras)
    {
        // The database is the one g_Conn_String names when the station starts.
        const QString connection = g_Conn_String;
        SessionGlobals::reset();
        Set_Palette();
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(runFolder);
        StationSettings settings;
        settings.imageShare = shareFolder;
        settings.converter = converter;
        settings.cameraBackend = QStringLiteral("synthetic");
        Settings::install(settings);
        m_previousScreens = SessionScreens::install(std::make_unique<FormsSessionScreens<Form_Test, Form_Rack>>());
        Forms::setOnLastUnloaded([this] { ++programEnds; });
        dialogs->onExec = [this](QDialog& dialog) { return answer(dialog); };
        login = &Start_Station();
        // The login screen's load built it from the settings.
        g_Conn_String = connection;
    }

    ~StationHands()
    {
        Forms::setOnLastUnloaded({});
        destroyAllScreens();
        SessionScreens::install(std::move(m_previousScreens));
        Settings::install(StationSettings());
        SessionGlobals::reset();
        ConnectionPool::clear();
        QDir::setCurrent(m_previousFolder);
    }

    StationHands(const StationHands&) = delete;
    StationHands& operator=(const StationHands&) = delete;

    // Touches Login, types the password key by key and presses Enter.
    void logIn(const QString& password)
    {
        typed = password;
        QTest::mouseClick(login->cmd_Login, Qt::LeftButton);
    }

    Form_Rack* rack() const { return Forms::find<Form_Rack>(); }
    Form_Test* test() const { return Forms::find<Form_Test>(); }
    Form_Header* header() const { return Forms::find<Form_Header>(); }

    void touch(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
    // Place `index` (0..19) of the rack grid.
    void touchPlace(int index) { touch(rack()->lbl_sample.at(index)); }
    // The field button `field`, then its reference picture `picture` (0 first).
    void rate(int field, int picture)
    {
        touch(test()->img_opt.at(field));
        touch(test()->lbl_pic.at(picture));
    }
    void save() { touch(rack()->img_save); }

    // The record of place `index`, or nullptr.
    Screen* record(int index) const
    {
        if (index < 0 || index >= static_cast<int>(g_Current_Rack->Pos.size()))
            return nullptr;
        return dynamic_cast<Screen*>(g_Current_Rack->Pos.at(index)->Rec.get());
    }

    // Runs the converter commands the station started, as the share would;
    // false when one did not run or failed.
    bool runConversions()
    {
        bool ok = true;
        for (const RecordingLauncher::Call& call : launcher->calls) {
            QProcess process;
            process.start(call.program, call.arguments);
            ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                && process.exitCode() == 0 && ok;
        }
        launcher->calls.clear();
        return ok;
    }

    // Everything the station said to the technician, oldest first: its
    // message dialogs and the database gateway's messages.
    QStringList said()
    {
        QStringList texts = m_alerts;
        for (const RecordingDialogs::Message& message : dialogs->messages)
            texts << message.text;
        return texts;
    }
    void forgetSaid()
    {
        m_alerts.clear();
        dialogs->messages.clear();
    }

    ScopedRecordingDialogs dialogs;
    ScopedManualClock clock;
    ScopedFixedMetrics metrics;
    ScopedRecordingLauncher launcher;
    ScopedSyntheticCamera camera;
    Form_Login* login = nullptr;
    int programEnds = 0;
    QString typed;
    std::int16_t questionAnswer = Form_AlertYesNo::kCancel;
    // Answers for the next questions, one each, before questionAnswer holds again.
    std::vector<std::int16_t> nextAnswers;
    int questionsAsked = 0;
    // Runs once, when the next yes/no question is shown and before the hands
    // answer it (what happens while a question waits).
    std::function<void(QDialog&)> whileShown;
    // The question before overwriting another station's stored ratings:
    // the answer given, and the message of each one asked.
    std::int16_t overwriteAnswer = Form_AlertOverwrite::kCancel;
    QStringList overwriteQuestions;

private:
    int answer(QDialog& dialog)
    {
        if (auto* keyboard = qobject_cast<Form_KeyInput*>(&dialog)) {
            dialog.show();
            typeOn(*keyboard, typed);
            keyboard->lbl_Key_Click(52); // Enter
        } else if (auto* alert = qobject_cast<Form_Alert*>(&dialog)) {
            dialog.show();
            m_alerts << alert->Message;
            QTest::mouseClick(alert->lbl_ok, Qt::LeftButton);
        } else if (auto* question = qobject_cast<Form_AlertYesNo*>(&dialog)) {
            dialog.show();
            ++questionsAsked;
            if (whileShown)
                std::exchange(whileShown, {})(dialog);
            std::int16_t given = questionAnswer;
            if (!nextAnswers.empty()) {
                given = nextAnswers.front();
                nextAnswers.erase(nextAnswers.begin());
            }
            TransparentLabel* label = given == Form_AlertYesNo::kYes ? question->lbl_Yes
                : given == Form_AlertYesNo::kNo                       ? question->lbl_No
                                                                      : question->lbl_Cancel;
            QTest::mouseClick(label, Qt::LeftButton);
        } else if (auto* overwrite = qobject_cast<Form_AlertOverwrite*>(&dialog)) {
            dialog.show();
            overwriteQuestions << overwrite->Message;
            TransparentLabel* label = overwriteAnswer == Form_AlertOverwrite::kOverwrite ? overwrite->lbl_Overwrite
                : overwriteAnswer == Form_AlertOverwrite::kKeepStored                    ? overwrite->lbl_Keep
                                                                                         : overwrite->lbl_Cancel;
            QTest::mouseClick(label, Qt::LeftButton);
        } else if (auto* search = qobject_cast<Form_Search*>(&dialog)) {
            if (search->choosesByItself())
                search->Timer1_Timer();
        }
        return 0;
    }

    // Touches the keys that type `text` (caps off: small letters, digits, signs).
    static void typeOn(Form_KeyInput& keyboard, const QString& text)
    {
        const auto& keys = Keyboard::keys();
        for (const QChar c : text) {
            for (int i = 0; i < Keyboard::kKeyCount; ++i) {
                const QString tag = QString::fromUtf8(keys[i].tag);
                if (tag.size() == 1 && tag.at(0) == c.toUpper()) {
                    QTest::mouseClick(keyboard.lbl_Key[i], Qt::LeftButton);
                    break;
                }
            }
        }
    }

    QString m_previousFolder;
    std::unique_ptr<SessionScreens> m_previousScreens;
    QStringList m_alerts;
};
