#pragma once

// The testing screen beside the real rack screen: a technician logged in on
// a fresh labsim file, a run folder whose images/ the artwork tool drew, a
// temporary image share with the real converter, the synthetic camera, a
// fixed 1280 x 1024 display, recorded dialogs and launcher.

#include "common/camera.h"
#include "common/clock.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/forms.h"
#include "common/launcher.h"
#include "common/settings.h"
#include "racks/form_rack.h"
#include "racks/form_search.h"
#include "racks/rack.h"
#include "records/screen.h"
#include "shell/employee.h"
#include "shell/session_globals.h"
#include "support/labsim_file.h"
#include "testing/form_testing.h"
#include "support/screens_teardown.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '{' << texts.join(QStringLiteral(" | ")).toStdString() << '}';
}

class TestingScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        SessionGlobals::reset();
        Set_Palette();
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral(TESTING_RUN_FOLDER)));
        lab.useAsStation();
        StationSettings settings;
        settings.imageShare = share.path();
        settings.converter = QStringLiteral(CONVERT_EXE);
        settings.cameraBackend = QStringLiteral("synthetic");
        Settings::install(settings);
        // The search dialog makes its automatic choice at once; a listed
        // FIND is left without a choice.
        dialogs->onExec = [](QDialog& dialog) {
            if (auto* search = qobject_cast<Form_Search*>(&dialog); search && search->choosesByItself())
                search->Timer1_Timer();
            return 0;
        };
        ASSERT_TRUE(g_Current_Employee->Login(QStringLiteral("anna1001")));
    }

    void TearDown() override
    {
        destroyAllScreens();
        Settings::install(StationSettings());
        SessionGlobals::reset();
        QDir::setCurrent(previousFolder);
    }

    // The login's load of the testing screen, which loads the rack screen
    // and the first outstanding rack.
    void start()
    {
        test = &Forms::get<Form_Test>();
        rack = &Forms::get<Form_Rack>();
    }

    // Touches place `index` of the grid, as the technician opens a sample.
    void open(int index) { rack->lbl_sample_Click(static_cast<std::int16_t>(index)); }

    Screen& record(int index) { return dynamic_cast<Screen&>(*g_Current_Rack->Pos.at(index)->Rec); }
    RackPositions& position(int index) { return *g_Current_Rack->Pos.at(index); }

    QStringList tags() const
    {
        return {test->lbl_Status_Screen->Tag, test->lbl_Status_Water->Tag, test->lbl_Status_Picture->Tag};
    }
    static QString pictureName(const Picture* picture) { return QFileInfo(picture->picturePath()).fileName(); }

    QString previousFolder;
    LabsimFile lab;
    QTemporaryDir share;
    ScopedRecordingDialogs dialogs;
    ScopedManualClock clock;
    ScopedFixedMetrics metrics;
    ScopedRecordingLauncher launcher;
    ScopedSyntheticCamera camera;
    Form_Test* test = nullptr;
    Form_Rack* rack = nullptr;
};
