// The rack screen with the real testing screen beside it, the rack search
// dialog and the priority dialog, against a fresh labsim file reached
// through unixODBC, in a run folder with the station's pictures.

#include "common/camera.h"
#include "common/clock.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/forms.h"
#include "common/launcher.h"
#include "common/settings.h"
#include "racks/form_priority.h"
#include "racks/form_rack.h"
#include "racks/form_search.h"
#include "racks/rack.h"
#include "records/screen.h"
#include "shell/employee.h"
#include "shell/form_alertyesno.h"
#include "shell/form_header.h"
#include "shell/form_login.h"
#include "shell/session_globals.h"
#include "shell/model_labsim.h"
#include "shell/screens_fixture.h" // readable texts in failures
#include "shell/session_screens.h"
#include "support/labsim_file.h"
#include "testing/form_testing.h"
#include "support/screens_teardown.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using ModelTest::scalar;
using ModelTest::sql;

QString pictureName(const Picture* picture)
{
    return QFileInfo(picture->picturePath()).fileName();
}

class RackScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral(RACKS_RUN_FOLDER)));
        SessionGlobals::reset();
        StationSettings settings;
        settings.cameraBackend = QStringLiteral("synthetic");
        settings.imageShare = m_share.path();
        Settings::install(settings);
        lab.useAsStation();
        Set_Palette();
        g_Current_Employee->Emp_Num = 1001;
        g_Current_Employee->Full_name = QStringLiteral("Anna Berg");
        g_Current_Employee->Lab_Code = QStringLiteral("KORVID");
        m_previousScreens = SessionScreens::install(std::make_unique<FormsSessionScreens<Form_Test, Form_Rack>>());
        Forms::setOnLastUnloaded([this] { ++programEnds; });
        dialogs->onExec = [this](QDialog& dialog) { return answer(dialog); };
    }

    void TearDown() override
    {
        Forms::setOnLastUnloaded({});
        destroyAllScreens();
        SessionScreens::install(std::move(m_previousScreens));
        SessionGlobals::reset();
        Settings::install(StationSettings());
        QDir::setCurrent(m_previousDir);
    }

    // The login's first step: the testing screen loads, and with it the rack screen.
    Form_Rack& start()
    {
        Forms::get<Form_Test>();
        return Forms::get<Form_Rack>();
    }

    // What the technician does in a modal dialog.
    int answer(QDialog& dialog)
    {
        if (auto* search = qobject_cast<Form_Search*>(&dialog)) {
            searches << search->strAction;
            if (search->choosesByItself()) {
                // The automatic choice: one second later, nothing shown.
                EXPECT_TRUE(search->Timer1->isActive());
                EXPECT_EQ(search->Timer1->interval(), 1000);
                EXPECT_TRUE(search->testAttribute(Qt::WA_DontShowOnScreen));
                search->Timer1_Timer();
            } else {
                search->show();
                searchShown << search->strAction;
                if (searchAction)
                    searchAction(*search);
                else
                    QTest::mouseClick(search->lbl_exit, Qt::LeftButton);
            }
        } else if (auto* question = qobject_cast<Form_AlertYesNo*>(&dialog)) {
            question->show();
            statusDuringQuestion << Forms::get<Form_Header>().lbl_Status->text();
            TransparentLabel* label = questionAnswer == Form_AlertYesNo::kYes ? question->lbl_Yes
                : questionAnswer == Form_AlertYesNo::kNo                       ? question->lbl_No
                                                                               : question->lbl_Cancel;
            QTest::mouseClick(label, Qt::LeftButton);
        } else if (dialogAction) {
            dialog.show();
            dialogAction(dialog);
        }
        return 0;
    }

    QString holder(int rackId) const
    {
        return scalar(lab, QStringLiteral("select coalesce(curr_user, 'free') || ' ' || coalesce(curr_station, '') "
                                          "from labrack__racks where rack_id = %1")
                               .arg(rackId));
    }
    // PREV, NEXT and FIND shown, as three letters: "-NF" shows NEXT and FIND.
    static QString navShown(const Form_Rack& rack)
    {
        QString s;
        s += rack.bttn_Nav[0]->isVisibleTo(&rack) ? QLatin1Char('P') : QLatin1Char('-');
        s += rack.bttn_Nav[1]->isVisibleTo(&rack) ? QLatin1Char('N') : QLatin1Char('-');
        s += rack.bttn_Nav[2]->isVisibleTo(&rack) ? QLatin1Char('F') : QLatin1Char('-');
        return s;
    }
    // Only the first `count` screening racks stay outstanding for this laboratory.
    void keepRacks(int count)
    {
        sql(lab, QStringLiteral("update labrack__racks set lab_code = 'ELSEWHERE' where rack_id > %1").arg(count));
    }
    void findWorkOrder(bool scanner);
    void typeOnPad(Form_Search& search, const QString& digits)
    {
        for (const QChar c : digits)
            QTest::mouseClick(search.lbl_no[c.digitValue()], Qt::LeftButton);
    }

    ScopedRecordingDialogs dialogs;
    ScopedManualClock clock;
    ScopedFixedMetrics metrics;
    ScopedRecordingLauncher launcher;
    ScopedSyntheticCamera camera;
    LabsimFile lab;

    QStringList searches;     // every search dialog's action
    QStringList searchShown;  // those the technician saw
    std::function<void(Form_Search&)> searchAction;
    std::int16_t questionAnswer = Form_AlertYesNo::kCancel;
    QStringList statusDuringQuestion;
    std::function<void(QDialog&)> dialogAction;
    int programEnds = 0;

private:
    QTemporaryDir m_share;
    QString m_previousDir;
    std::unique_ptr<SessionScreens> m_previousScreens;
};

TEST_F(RackScreen, StartUpLoadsTheFirstOutstandingRackAndAcquiresIt)
{
    Form_Rack& rack = start();

    EXPECT_EQ(searches, QStringList({"NEXT"}));
    EXPECT_TRUE(searchShown.isEmpty());
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(rack.lbl_rackDesc->text(), "SCR-0001");
    EXPECT_TRUE(rack.img_ptr->isVisibleTo(&rack));
    EXPECT_EQ(holder(1), "1001 VISUAL");
    EXPECT_EQ(navShown(rack), "-NF");
    // The testing screen set the cells to 100 x 85 before the load.
    EXPECT_EQ(rack.shp_sample[19]->geometry(), QRect(373, 543, 100, 85));
    EXPECT_EQ(g_Rack_Right, 538);
    // Place 0 of SCR-0001: its work order under a line break, its status as tag.
    EXPECT_EQ(rack.lbl_sample[0]->text(), "\r\n04100021");
    EXPECT_EQ(rack.lbl_sample[0]->Tag, "READY");
    EXPECT_EQ(rack.lbl_sample[0]->font().pointSize(), 10);
    // Place 8 (index 7) of SCR-0001 is empty.
    EXPECT_EQ(rack.lbl_sample[7]->Tag, "");
    EXPECT_FALSE(rack.lbl_sample[7]->isVisibleTo(&rack));
    EXPECT_EQ(rack.shp_sample[7]->fillColor(), clr_Grey);
    // The save button stays hidden until a position opens; no position is open.
    EXPECT_FALSE(rack.img_save->isVisibleTo(&rack));
    EXPECT_EQ(g_Active_Pos, -1);
    EXPECT_EQ(Forms::get<Form_Header>().lbl_Status->text(), "");
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(RackScreen, NavigationButtonsFollowTheChosenRacksPlaceInTheList)
{
    keepRacks(3);
    Form_Rack& rack = start();
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(navShown(rack), "-NF");

    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
    EXPECT_EQ(navShown(rack), "PNF");
    EXPECT_EQ(holder(1), "free ");
    EXPECT_EQ(holder(2), "1001 VISUAL");

    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0003");
    EXPECT_EQ(navShown(rack), "P-F");

    clock->advanceSeconds(90);
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kPrev], Qt::LeftButton);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
    EXPECT_EQ(g_Last_Activity, Clock::current().now());
    EXPECT_EQ(searches, QStringList({"NEXT", "NEXT", "NEXT", "PREV"}));

    // NEXT on the last rack, and NEXT once the results were saved, take
    // the first rack of the list.
    rack.bttn_Nav_Click(Form_Rack::kNext);
    rack.bttn_Nav_Click(Form_Rack::kNext);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    g_Results_Saved = true;
    rack.bttn_Nav_Click(Form_Rack::kNext);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_TRUE(searchShown.isEmpty());
    EXPECT_EQ(Forms::get<Form_Header>().lbl_Status->text(), "");
}

TEST_F(RackScreen, OneOutstandingRackHidesAllThreeButtons)
{
    keepRacks(1);
    Form_Rack& rack = start();
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(navShown(rack), "---");
    // FIND with one rack chooses it by itself, unseen.
    rack.bttn_Nav_Click(Form_Rack::kFind);
    EXPECT_EQ(searches, QStringList({"NEXT", "FIND"}));
    EXPECT_TRUE(searchShown.isEmpty());
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
}

TEST_F(RackScreen, NoOutstandingRackOpensTheSearchAndKeepsTheScreenEmpty)
{
    keepRacks(0);
    Form_Rack& rack = start();
    EXPECT_EQ(searchShown, QStringList({"NEXT"}));
    EXPECT_EQ(g_Current_Rack->Rack_id, "");
    EXPECT_EQ(rack.lbl_rackDesc->text(), "");
    EXPECT_FALSE(rack.img_ptr->isVisibleTo(&rack));
}

// FIND, a work order of SCR-0003 typed on the digit pad or read by the
// barcode scanner (digits, then Enter).
void RackScreen::findWorkOrder(bool scanner)
{
    Form_Rack& rack = start();
    searchAction = [&](Form_Search& search) {
        if (scanner) {
            QTest::keyClicks(&search, QStringLiteral("4100067"));
            QTest::keyClick(&search, Qt::Key_Return);
        } else {
            typeOnPad(search, QStringLiteral("4100067"));
            QTest::mouseClick(search.lbl_Go, Qt::LeftButton);
        }
        EXPECT_EQ(search.txt_wo->text(), "04100067");
        EXPECT_FALSE(search.isVisible());
    };
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kFind], Qt::LeftButton);

    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0003");
    EXPECT_EQ(holder(3), "1001 VISUAL");
    EXPECT_EQ(holder(1), "free ");
    // PREV and NEXT hidden, FIND as it was.
    EXPECT_EQ(navShown(rack), "--F");
    // Place 7 of the rack (index 6) holds it and is open.
    EXPECT_EQ(g_Active_Pos, 6);
    EXPECT_EQ(g_Active_Sample, "04100067");
    EXPECT_EQ(rack.lbl_ActiveWo->text(), "04100067");
    EXPECT_EQ(rack.shp_sample[6]->fillColor(), clr_White);
}

TEST_F(RackScreen, AWorkOrderTypedOnThePadOpensItsPlace)
{
    findWorkOrder(false);
}

TEST_F(RackScreen, AScannedWorkOrderOpensItsPlace)
{
    findWorkOrder(true);
}

TEST_F(RackScreen, SearchPadKeepsEightDigitsAndANumberOfTheCurrentRackLeavesTheDialogOpen)
{
    Form_Rack& rack = start();
    searchAction = [&](Form_Search& search) {
        EXPECT_GT(search.Items, 1);
        typeOnPad(search, QStringLiteral("123456789"));
        EXPECT_EQ(search.txt_wo->text(), "12345678");
        QTest::mouseClick(search.lbl_Clear, Qt::LeftButton);
        EXPECT_EQ(search.txt_wo->text(), "");
        // Place 1 of SCR-0001, the rack on the screen: nothing to go to.
        typeOnPad(search, QStringLiteral("4100021"));
        QTest::mouseClick(search.lbl_Go, Qt::LeftButton);
        EXPECT_TRUE(search.isVisible());
        EXPECT_FALSE(search.bSampleFound);
        // A refresh counts the new list only.
        const int items = search.Items;
        QTest::mouseClick(search.lbl_Refresh, Qt::LeftButton);
        EXPECT_EQ(search.Items, items);
        EXPECT_EQ(search.lst_os->count(), items);
        QTest::mouseClick(search.lbl_exit, Qt::LeftButton);
        EXPECT_EQ(search.strRackDesc, "");
        EXPECT_EQ(search.intRackIndex, -1);
    };
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kFind], Qt::LeftButton);
    // Nothing chosen: the rack stays on the screen, still acquired.
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(holder(1), "1001 VISUAL");
    EXPECT_FALSE(Forms::isLoaded<Form_Search>());
}

// A search that leaves the dialog open keeps its number in the field; the
// next scan replaces it (the field would be full and drop every digit).
TEST_F(RackScreen, GoOnANumberNoRackHoldsSaysSoAndTheNextScanReplacesTheSearchedNumber)
{
    Form_Rack& rack = start();
    searchAction = [&](Form_Search& search) {
        // A sample of the rack on the screen: nothing to go to, nothing said.
        QTest::keyClicks(&search, QStringLiteral("4100021"));
        QTest::keyClick(&search, Qt::Key_Return);
        EXPECT_TRUE(search.isVisible());
        EXPECT_TRUE(dialogs->messages.empty());
        // A number no rack holds, typed on the pad over the searched one.
        typeOnPad(search, QStringLiteral("9"));
        QTest::mouseClick(search.lbl_Go, Qt::LeftButton);
        EXPECT_EQ(search.txt_wo->text(), "00000009");
        EXPECT_TRUE(search.isVisible());
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, "No rack holds work order 00000009.");
        // The scanner reads a sample of SCR-0003.
        QTest::keyClicks(&search, QStringLiteral("4100067"));
        QTest::keyClick(&search, Qt::Key_Return);
        EXPECT_EQ(search.txt_wo->text(), "04100067");
        EXPECT_FALSE(search.isVisible());
    };
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kFind], Qt::LeftButton);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0003");
    EXPECT_EQ(g_Active_Sample, "04100067");
    EXPECT_EQ(dialogs->messages.size(), 1u);
}

// The automatic choice as the station makes it: the dialog runs modally,
// unseen, and its own timer chooses one second later.
TEST_F(RackScreen, TheSearchsOwnTimerMakesTheAutomaticChoiceWhileTheDialogIsModal)
{
    keepRacks(3);
    int runs = 0;
    dialogs->onExec = [&](QDialog& dialog) {
        auto* search = qobject_cast<Form_Search*>(&dialog);
        EXPECT_TRUE(search && search->choosesByItself());
        if (!search)
            return 0;
        ++runs;
        bool modalWhileWaiting = false;
        bool timerWaiting = false;
        QTimer::singleShot(0, search, [&] {
            modalWhileWaiting = QApplication::activeModalWidget() == search;
            timerWaiting = search->Timer1->isActive() && search->Timer1->interval() == 1000;
        });
        // Should the timer never fire, EXIT ends the wait and the checks fail.
        QTimer::singleShot(10000, search, [search] { search->reject(); });
        const int result = QtDialogs().exec(dialog);
        EXPECT_TRUE(modalWhileWaiting);
        EXPECT_TRUE(timerWaiting);
        EXPECT_TRUE(search->testAttribute(Qt::WA_DontShowOnScreen));
        EXPECT_FALSE(search->Timer1->isActive());
        EXPECT_EQ(search->Timer1->interval(), 0);
        return result;
    };
    Form_Rack& rack = start();
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
    EXPECT_EQ(holder(2), "1001 VISUAL");
    EXPECT_EQ(navShown(rack), "PNF");
}

TEST_F(RackScreen, RetrieveRackTakesTheSelectedEntry)
{
    Form_Rack& rack = start();
    searchAction = [&](Form_Search& search) {
        search.lst_os->setCurrentRow(2);
        QTest::mouseClick(search.lbl_getRack, Qt::LeftButton);
    };
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kFind], Qt::LeftButton);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0003");
    EXPECT_EQ(navShown(rack), "PNF");
}

TEST_F(RackScreen, APriorityTouchedTwiceStaysOnAndAnotherPutsItBackOff)
{
    Form_Rack& rack = start();
    // The demo's outstanding racks hold all four priorities, in the
    // answer's order at the designed places.
    for (Picture* button : {rack.img_retest, rack.img_rush, rack.img_urgent, rack.img_critical})
        EXPECT_TRUE(button->isVisibleTo(&rack)) << button->objectName().toStdString();
    EXPECT_EQ(rack.img_retest->x(), 72);
    EXPECT_EQ(rack.img_critical->x(), 240);
    EXPECT_EQ(pictureName(rack.img_rush), "bttn_RUSH_off.gif");

    QTest::mouseClick(rack.img_rush, Qt::LeftButton);
    EXPECT_EQ(g_Priority_Filter, "RUSH");
    EXPECT_EQ(pictureName(rack.img_rush), "bttn_RUSH_on.gif");
    EXPECT_EQ(searches.last(), "FIND");
    QTest::mouseClick(rack.img_rush, Qt::LeftButton);
    EXPECT_EQ(g_Priority_Filter, "RUSH");
    EXPECT_EQ(pictureName(rack.img_rush), "bttn_RUSH_on.gif");

    QTest::mouseClick(rack.img_critical, Qt::LeftButton);
    EXPECT_EQ(g_Priority_Filter, "CRITICAL");
    EXPECT_EQ(pictureName(rack.img_rush), "bttn_RUSH_off.gif");
    EXPECT_EQ(pictureName(rack.img_critical), "bttn_CRITICAL_on.gif");
    // The search listed the racks of that priority only.
    EXPECT_TRUE(lab.journal().filter("outstanding_racks").last().contains("@priority = 'CRITICAL'"));

    // All outstanding racks again: the filter is cleared, PREV searches.
    QTest::mouseClick(rack.img_Priority, Qt::LeftButton);
    EXPECT_EQ(g_Priority_Filter, "");
    EXPECT_EQ(pictureName(rack.img_critical), "bttn_CRITICAL_off.gif");
    EXPECT_EQ(searches.last(), "PREV");
}

// The save question stops a priority's search before any list is shown:
// the priority lit before stays lit and filters.
TEST_F(RackScreen, APrioritySearchStoppedAtTheSaveQuestionLeavesThePriorityAsItWas)
{
    Form_Rack& rack = start();
    QTest::mouseClick(rack.img_rush, Qt::LeftButton); // listed, left with EXIT
    ASSERT_EQ(g_Priority_Filter, "RUSH");
    ASSERT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    rack.lbl_sample_Click(0);
    Forms::get<Form_Test>().img_Visual_Click();
    const QStringList searchesBefore = searches;

    questionAnswer = Form_AlertYesNo::kCancel;
    QTest::mouseClick(rack.img_critical, Qt::LeftButton);
    EXPECT_EQ(statusDuringQuestion.size(), 1);
    EXPECT_EQ(searches, searchesBefore);
    EXPECT_EQ(g_Priority_Filter, "RUSH");
    EXPECT_EQ(rack.Active_Priority_Button, rack.img_rush);
    EXPECT_EQ(pictureName(rack.img_rush), "bttn_RUSH_on.gif");
    EXPECT_EQ(pictureName(rack.img_critical), "bttn_CRITICAL_off.gif");

    // Answered NO, the search runs and the touched priority is the one lit.
    questionAnswer = Form_AlertYesNo::kNo;
    QTest::mouseClick(rack.img_critical, Qt::LeftButton);
    EXPECT_EQ(searches.size(), searchesBefore.size() + 1);
    EXPECT_EQ(g_Priority_Filter, "CRITICAL");
    EXPECT_EQ(pictureName(rack.img_rush), "bttn_RUSH_off.gif");
    EXPECT_EQ(pictureName(rack.img_critical), "bttn_CRITICAL_on.gif");
}

TEST_F(RackScreen, PriorityWordsWithoutAButtonOrAPlaceAreLeftOut)
{
    ModelTest::replaceProcedure(lab, "labrack", "get_rack_priority",
                                QStringLiteral("-- param @lab_code\n-- param @test_group = null\n-- param @spat = 0\n"
                                               "-- param @visual = 0\n-- param @weight_required = 0\n"
                                               "-- param @isWeighed = null\n-- param @test = 0\n"
                                               "select ' rush' as PRIORITY union all select 'NORMAL' "
                                               "union all select 'RUSH' union all select 'critical'"));
    Form_Rack& rack = start();
    // Each word in its own button at the next designed place, trimmed and
    // in any case; an unknown word and a repeated one take no place.
    EXPECT_TRUE(rack.img_rush->isVisibleTo(&rack));
    EXPECT_EQ(rack.img_rush->x(), 72);
    EXPECT_EQ(pictureName(rack.img_rush), "bttn_RUSH_off.gif");
    EXPECT_TRUE(rack.img_critical->isVisibleTo(&rack));
    EXPECT_EQ(rack.img_critical->x(), 128);
    EXPECT_FALSE(rack.img_retest->isVisibleTo(&rack));
    EXPECT_FALSE(rack.img_urgent->isVisibleTo(&rack));
    EXPECT_TRUE(rack.img_Priority->isVisibleTo(&rack));
}

TEST_F(RackScreen, AWorkOrderWithoutAZeroIsItsOwnSampleNumber)
{
    sql(lab, QStringLiteral("update lab__samples set work_order_no = '12345678' where lab_id = 4100021"));
    Form_Rack& rack = start();
    rack.lbl_sample_Click(0);
    EXPECT_EQ(g_Active_Pos, 0);
    EXPECT_EQ(g_Active_Sample, "12345678");
    rack.lbl_sample_Click(1);
    EXPECT_EQ(g_Active_Sample, "04100022");
}

TEST_F(RackScreen, APriorityWithoutRacksSaysNoRecordsFound)
{
    Form_Rack& rack = start();
    sql(lab, QStringLiteral("update lab__lab_tracking set priority = 'NORMAL' where priority = 'URGENT'"));
    const int searchCount = searches.size();
    QTest::mouseClick(rack.img_urgent, Qt::LeftButton);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, "No records found!");
    EXPECT_EQ(g_Priority_Filter, "");
    EXPECT_FALSE(g_Racks_Found);
    EXPECT_EQ(pictureName(rack.img_urgent), "bttn_URGENT_off.gif");
    EXPECT_EQ(searches.size(), searchCount);
}

TEST_F(RackScreen, AnEmptyPlaceDoesNothingAndEveryTargetOfAFilledPlaceOpensIt)
{
    Form_Rack& rack = start();
    lab.clearJournalMark();
    rack.lbl_Info_Click(7); // place 8 of SCR-0001 is empty
    rack.lbl_sample_Click(7);
    EXPECT_EQ(g_Active_Pos, -1);
    EXPECT_TRUE(lab.statementsSinceMark().isEmpty());

    QTest::mouseClick(rack.lbl_Info[2], Qt::LeftButton);
    EXPECT_EQ(g_Active_Pos, 2);
    EXPECT_EQ(g_Active_Sample, "04100023");
    rack.img_sample_status_picture_Click(4);
    EXPECT_EQ(g_Active_Pos, 4);
    // The previous place lost its highlight, the new one has it.
    EXPECT_NE(rack.shp_sample[2]->fillColor(), clr_White);
    EXPECT_EQ(rack.shp_sample[4]->fillColor(), clr_White);
    // The status line shows what it showed before the opening.
    EXPECT_EQ(Forms::get<Form_Header>().lbl_Status->text(), "");
}

TEST_F(RackScreen, TheSaveButtonShowsWithAnOpenPositionAndSaves)
{
    Form_Rack& rack = start();
    rack.img_save_Click(); // no position open: nothing
    EXPECT_FALSE(rack.img_save->isVisibleTo(&rack));

    rack.lbl_sample_Click(0);
    ASSERT_EQ(g_Active_Pos, 0);
    EXPECT_TRUE(rack.img_save->isVisibleTo(&rack));
    EXPECT_EQ(pictureName(rack.img_save), "bttn_save_on.jpg");
    Forms::get<Form_Test>().img_Visual_Click();

    QTest::mouseClick(rack.img_save, Qt::LeftButton);
    EXPECT_EQ(scalar(lab, "select APPEARANCE || ' ' || STATUS_VISUAL from lab__testgroup_screen "
                          "where lab_id = 4100021 and run_no = 1"),
              "NORML 0");
    EXPECT_TRUE(g_Results_Saved);
    // Other samples of the rack are still outstanding, but none is open and
    // nothing is left to send: the save button has nothing to do.
    EXPECT_EQ(pictureName(rack.img_save), "bttn_save_idle.jpg");
    // The finished place is closed and drawn as finished since the load.
    EXPECT_EQ(g_Active_Pos, -1);
    EXPECT_EQ(rack.lbl_sample[0]->Tag, "DONE");
    EXPECT_EQ(rack.shp_sample[0]->borderColor(), QColor(187, 187, 187));
    EXPECT_EQ(rack.lbl_sample[0]->palette().color(QPalette::WindowText), QColor(187, 187, 187));
}

TEST_F(RackScreen, ASaveTheDatabaseRefusesKeepsTheEditsAndTheQuestion)
{
    Form_Rack& rack = start();
    rack.lbl_sample_Click(0);
    Forms::get<Form_Test>().img_Visual_Click();
    ModelTest::replaceProcedure(lab, "lab", "tgrp_Screen_upd", QStringLiteral("select 1 where 0"));

    QTest::mouseClick(rack.img_save, Qt::LeftButton);
    EXPECT_FALSE(g_Results_Saved);
    EXPECT_EQ(scalar(lab, "select APPEARANCE from lab__testgroup_screen where lab_id = 4100021 and run_no = 1"),
              "<null>");

    // YES saves again, which fails again: the rack stays, with its edits.
    questionAnswer = Form_AlertYesNo::kYes;
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    EXPECT_EQ(statusDuringQuestion.size(), 1);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(holder(1), "1001 VISUAL");
    EXPECT_EQ(g_Current_Rack->Pos[0]->Rec->Status, "READY");
}

TEST_F(RackScreen, TheOpenPlacesBorderFollowsTheTestingScreensIndicators)
{
    Form_Rack& rack = start();
    rack.lbl_sample_Click(0);
    const QColor ready(65, 203, 81); // READY, NORMAL, first run
    EXPECT_EQ(rack.shp_sample[0]->borderColor(), ready);
    // The grid's picture icon is hidden at the visual station, so the
    // picture check shows done; the screening check completes the place.
    Form_Test& test = Forms::get<Form_Test>();
    test.lbl_Status_Screen_Click();
    EXPECT_EQ(rack.img_sample_status_screen[0]->Tag, "done");
    EXPECT_EQ(rack.shp_sample[0]->borderColor(), clr_Panel_Fill);
    test.lbl_Status_Screen_Click();
    EXPECT_EQ(rack.shp_sample[0]->borderColor(), ready);
    // Leaving the place for another restores its colours exactly.
    const QColor back = g_Saved_Pos_Colour;
    rack.lbl_sample_Click(1);
    EXPECT_EQ(rack.shp_sample[0]->fillColor(), back);
    EXPECT_EQ(rack.lbl_sample[0]->palette().color(QPalette::WindowText), clr_White);
    EXPECT_EQ(rack.lbl_Info[0]->palette().color(QPalette::WindowText), clr_Gold);
}

TEST_F(RackScreen, ANewRackDoesNotInheritTheStatusIconsOfTheRackBefore)
{
    Form_Rack& rack = start();
    Form_Test& test = Forms::get<Form_Test>();
    rack.lbl_sample_Click(0);
    test.lbl_Status_Screen_Click();
    ASSERT_EQ(rack.img_sample_status_screen[0]->Tag, "done");
    questionAnswer = Form_AlertYesNo::kNo;
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    ASSERT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");

    // Place 0 of the new rack has its visual check outstanding: opening it
    // must neither read the old "done" nor show the place as complete.
    rack.lbl_sample_Click(0);
    const auto& record = static_cast<const Screen&>(*g_Current_Rack->Pos[0]->Rec);
    ASSERT_LT(record.status_Visual, 0);
    EXPECT_NE(rack.img_sample_status_screen[0]->Tag, "done");
    EXPECT_NE(rack.shp_sample[0]->borderColor(), clr_Panel_Fill);
    EXPECT_EQ(test.lbl_Status_Screen->Tag, "ready");
}

TEST_F(RackScreen, ALongRackDescriptionIsCutAfterFifteenCharacters)
{
    sql(lab, QStringLiteral("update labrack__racks set rack_desc = 'SCR-0001-ABCDEFG' where rack_id = 1"));
    sql(lab, QStringLiteral("update labrack__racks set rack_desc = 'SCR-0002-ABCDEF' where rack_id = 2"));
    Form_Rack& rack = start();
    EXPECT_EQ(rack.lbl_rackDesc->text(), "SCR-0001-ABCDEF...");
    EXPECT_EQ(rack.lbl_rackDesc->toolTip(), "SCR-0001-ABCDEFG");
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    EXPECT_EQ(rack.lbl_rackDesc->text(), "SCR-0002-ABCDEF");
}

// Opens place 1 of SCR-0001, rates it all normal on the testing screen and
// touches NEXT; the save question gets `answer`.
class SaveQuestion : public RackScreen {
protected:
    Form_Rack& rateAndGoNext(std::int16_t answerCode)
    {
        Form_Rack& rack = start();
        rack.lbl_sample_Click(0);
        Forms::get<Form_Test>().img_Visual_Click();
        questionAnswer = answerCode;
        QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
        EXPECT_EQ(statusDuringQuestion, QStringList({"save edited results?"}));
        return rack;
    }
    QString storedAppearance() const
    {
        return scalar(lab, "select APPEARANCE from lab__testgroup_screen where lab_id = 4100021 and run_no = 1");
    }
};

TEST_F(SaveQuestion, YesSavesThenMovesOn)
{
    rateAndGoNext(Form_AlertYesNo::kYes);
    EXPECT_EQ(storedAppearance(), "NORML");
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
    EXPECT_EQ(holder(1), "free ");
    EXPECT_EQ(holder(2), "1001 VISUAL");
}

TEST_F(SaveQuestion, NoMovesOnWithoutSaving)
{
    rateAndGoNext(Form_AlertYesNo::kNo);
    EXPECT_EQ(storedAppearance(), "<null>");
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
    EXPECT_EQ(holder(1), "free ");
}

TEST_F(SaveQuestion, RatingsGivenAfterASaveAreAskedAboutAndYesStillMovesOn)
{
    Form_Rack& rack = start();
    Form_Test& test = Forms::get<Form_Test>();
    rack.lbl_sample_Click(0);
    test.img_opt_Click(6); // APPEARANCE
    test.lbl_pic_Click(1);
    rack.img_save_Click(); // the sample stays open: its other fields are unrated
    ASSERT_EQ(storedAppearance(), "LAYRD");
    test.lbl_pic_Click(2);
    questionAnswer = Form_AlertYesNo::kYes;
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    EXPECT_EQ(statusDuringQuestion, QStringList({"save edited results?"}));
    EXPECT_EQ(storedAppearance(), "MILKY");
    // NEXT goes on to the next rack, not back to the first of the list.
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
}

TEST_F(SaveQuestion, CancelStaysOnTheRackStillAcquired)
{
    Form_Rack& rack = rateAndGoNext(Form_AlertYesNo::kCancel);
    EXPECT_EQ(storedAppearance(), "<null>");
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(searches, QStringList({"NEXT"})); // only the start-up's
    EXPECT_EQ(holder(1), "1001 VISUAL");
    EXPECT_EQ(g_Active_Pos, 0);
    EXPECT_EQ(Forms::get<Form_Header>().lbl_Status->text(), "");
    (void)rack;
}

TEST_F(RackScreen, ExitWithAnOpenUnsavedPositionAsksFirstAndReleasesOnlyWhenLeaving)
{
    Forms::get<Form_Login>();
    lab.useAsStation(); // the login screen's load took the settings' data source
    Form_Rack& rack = start();
    rack.lbl_sample_Click(0);
    Forms::get<Form_Test>().img_Visual_Click();

    questionAnswer = Form_AlertYesNo::kCancel;
    QTest::mouseClick(rack.lbl_exit, Qt::LeftButton);
    EXPECT_EQ(programEnds, 0);
    EXPECT_TRUE(Forms::isLoaded<Form_Rack>());
    EXPECT_EQ(holder(1), "1001 VISUAL");

    questionAnswer = Form_AlertYesNo::kYes;
    QTest::mouseClick(rack.lbl_exit, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(scalar(lab, "select APPEARANCE from lab__testgroup_screen where lab_id = 4100021 and run_no = 1"),
              "NORML");
    EXPECT_EQ(holder(1), "free ");
    EXPECT_EQ(lab.journal().filter("@action = 'PUT'").size(), 1);
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(Forms::isLoaded<Form_Rack>());
    EXPECT_FALSE(Forms::isLoaded<Form_Test>());
}

TEST_F(RackScreen, LogoutGivesTheRackBack)
{
    Form_Login& login = Forms::get<Form_Login>();
    lab.useAsStation();
    start();
    EXPECT_EQ(holder(1), "1001 VISUAL");
    lab.clearJournalMark();
    login.Logout();
    EXPECT_EQ(holder(1), "free ");
    EXPECT_EQ(lab.statementsSinceMark().filter("@action = 'PUT'").size(), 1);
    EXPECT_FALSE(Forms::isLoaded<Form_Rack>());
    EXPECT_EQ(g_Test_Group, "");
}

// Tom Hill holds SCR-0001 and SCR-0002 at the water spot station, on his
// own connection. The station still shows and works on a rack he holds,
// but says so at once and while the rack is shown, and never gives back a
// rack it does not hold: only SCR-0003, which it takes, is put back.
TEST_F(RackScreen, ARackHeldElsewhereIsSaidAtOnceShownWhileOnTheScreenAndNeverPutBack)
{
    for (int id : {1, 2})
        lab.exec(QStringLiteral("exec labrack.dbo.rack_acquisition_upd @rack_id = %1, @emp_num = 1002, "
                                "@station = 'SPAT', @action = 'GET'")
                     .arg(id));
    const auto inUse = [](int n) {
        return QStringLiteral("Rack SCR-000%1 is in use by Tom Hill (1002) at SPAT").arg(n);
    };
    const auto shown = [](const Form_Rack& rack) {
        return rack.lbl_RackHolder->isVisibleTo(&rack) ? rack.lbl_RackHolder->text() : QStringLiteral("<hidden>");
    };
    const auto said = [this] {
        QStringList texts;
        for (const auto& message : dialogs->messages)
            texts << message.text;
        dialogs->messages.clear();
        return texts;
    };
    Forms::get<Form_Login>();
    lab.useAsStation(); // the login screen's load took the settings' data source
    Form_Rack& rack = start();
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(said(), QStringList({inUse(1)}));
    EXPECT_EQ(shown(rack), inUse(1));

    rack.lbl_sample_Click(0);
    EXPECT_EQ(g_Active_Pos, 0); // the work goes on
    EXPECT_EQ(shown(rack), inUse(1));
    EXPECT_EQ(Forms::get<Form_Header>().lbl_Status->text(), inUse(1).toLower());

    questionAnswer = Form_AlertYesNo::kNo; // the open sample holds no rating
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
    EXPECT_EQ(said(), QStringList({inUse(2)}));
    EXPECT_EQ(shown(rack), inUse(2));

    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0003");
    EXPECT_EQ(holder(3), "1001 VISUAL");
    EXPECT_TRUE(said().isEmpty());
    EXPECT_EQ(shown(rack), "<hidden>");

    QTest::mouseClick(rack.lbl_exit, Qt::LeftButton);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(lab.journal().filter("@emp_num = 1001").filter("@action = 'PUT'"),
              QStringList({"exec labrack.dbo.rack_acquisition_upd @rack_id = 3, @emp_num = 1001, "
                           "@station = 'VISUAL', @action = 'PUT'"}));
    EXPECT_EQ(holder(1), "1002 SPAT");
    EXPECT_EQ(holder(2), "1002 SPAT");
    EXPECT_EQ(holder(3), "free ");
}

// A rack that cannot be read after another was on the screen: nothing of
// the rack before stays, neither its samples, its date nor its place in
// the list; FIND is left to search again.
TEST_F(RackScreen, ARackThatCannotBeReadLeavesNothingOfTheRackBefore)
{
    keepRacks(3);
    Form_Rack& rack = start();
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    ASSERT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
    ASSERT_EQ(navShown(rack), "PNF");
    ASSERT_FALSE(rack.lbl_RackDate->text().isEmpty());

    // The search is statement 1 of the touch, the release 2, the load 3.
    lab.useAsStation(QStringLiteral("FailStatement=%1").arg(lab.journal().size() + 3));
    QTest::mouseClick(rack.bttn_Nav[Form_Rack::kNext], Qt::LeftButton);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text,
              "Rack SCR-0003 could not be read from the laboratory database. Please try again.");
    EXPECT_EQ(rack.lbl_RackDate->text(), "");
    EXPECT_EQ(navShown(rack), "--F");
    EXPECT_FALSE(rack.lbl_sample[0]->isVisibleTo(&rack));
    EXPECT_EQ(holder(2), "free ");
    EXPECT_EQ(holder(3), "free ");
}

TEST_F(RackScreen, PriorityDialogChoosesForgetsNothingOnTheCrossAndRemembersItsPlace)
{
    Form_Priority::intPriorityWin_Left = 0;
    Form_Priority::intPriorityWin_Top = 0;
    Form_Priority& dialog = Forms::get<Form_Priority>();
    EXPECT_EQ(dialog.strPriority_desc, "Default\r\nAll Samples");
    EXPECT_EQ(dialog.pos(), QPoint(0, 0));
    QTest::mouseClick(dialog.lbl_opt[1], Qt::LeftButton);
    EXPECT_TRUE(dialog.bSelected);
    EXPECT_EQ(dialog.strPriority, "RUSH");
    EXPECT_EQ(dialog.strPriority_desc.split("\r\n").value(1), "All rush samples");

    QTest::mouseClick(dialog.lbl_Exit, Qt::LeftButton);
    EXPECT_FALSE(dialog.bSelected);
    EXPECT_EQ(dialog.strPriority, "RUSH");

    QTest::mouseClick(dialog.lbl_opt[0], Qt::LeftButton);
    EXPECT_EQ(dialog.strPriority, "");
    EXPECT_EQ(dialog.strPriority_desc, "Default\r\nAll Samples");

    dialog.move(150, 200);
    Forms::unload<Form_Priority>();
    EXPECT_EQ(Form_Priority::intPriorityWin_Left, 2250);
    EXPECT_EQ(Form_Priority::intPriorityWin_Top, 3000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Forms::get<Form_Priority>().pos(), QPoint(150, 200));
}

} // namespace
