// The testing screen beside the real rack screen on a labsim file: the
// indicators, the rating panel, saving, the cameras and the photographs.

#include "screens_fixture.h"

#include "fed_qt_camera.h"

#include "common/station_error.h"
#include "shell/model_labsim.h"
#include "testing/form_camconfig.h"

#include <QImage>
#include <QCameraDevice>
#include <QMediaDevices>
#include <cmath>
#include <QTest>

namespace {

// SCR-0001: every place outstanding; places 8 and 17 (indexes 7, 16) empty.
// Place index i holds sample 041000(21 + i), work order "0" + that number.
constexpr int kFirst = 0;
constexpr int kSecond = 1;

TEST_F(TestingScreen, StartUpPreparesTheStationAndTheRackBesideIt)
{
    start();
    EXPECT_EQ(g_Current_Employee->Station, "VISUAL");
    EXPECT_EQ(g_Test_Group, "SCREEN");
    EXPECT_EQ(g_Images_Dir, QDir::current().absolutePath() + "/images/");
    EXPECT_EQ(rack->rack_width, 100);
    EXPECT_EQ(rack->rack_height, 85);
    EXPECT_TRUE(rack->img_save->isHidden());
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    // Beside the rack: g_Rack_Right x 14.181 twips, in pixels.
    EXPECT_EQ(test->x(), qRound(std::nearbyint(g_Rack_Right * 14.181) / 15.0));
    EXPECT_EQ(rack->y(), 80);
    // Idle: every indicator "done", the field buttons in their idle look,
    // the camera started with camera 1 selected and no message.
    EXPECT_EQ(tags(), QStringList({"done", "done", "done"}));
    EXPECT_EQ(pictureName(test->img_opt[7]), "bttn_ScrnField_7_idle.jpg");
    EXPECT_EQ(camera->calls, QStringList({"select 0", "select 1"}));
    EXPECT_EQ(camera->selectedCamera(), 1);
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_TRUE(test->img_water_opt->isHidden());
    EXPECT_FALSE(test->img_5->isHidden());
    // The panels behind the field buttons and around the camera.
    EXPECT_EQ(pictureName(test->img_scrn_opt), "panel_scrn_opt.jpg");
    EXPECT_EQ(pictureName(test->img_water_opt), "panel_water_opt.jpg");
    EXPECT_EQ(pictureName(test->img_5), "panel_camera.jpg");
    for (const Picture* panel : {test->img_scrn_opt, test->img_water_opt, test->img_5})
        EXPECT_TRUE(panel->hasPicture()) << panel->objectName().toStdString();
    // The rating texts are gold from the start: black is not read on the
    // field buttons' dark strip.
    for (TransparentLabel* value : test->lbl_Scrn_Value) {
        EXPECT_EQ(value->palette().color(QPalette::WindowText), clr_Gold) << value->objectName().toStdString();
        EXPECT_TRUE(value->font().bold());
    }

    // No sample open: the status labels and field buttons do nothing.
    QTest::mouseClick(test->lbl_Status_Screen, Qt::LeftButton);
    test->img_opt_Click(3);
    EXPECT_EQ(tags(), QStringList({"done", "done", "done"}));
    EXPECT_TRUE(test->frame_cat_pics->isHidden());
}

TEST_F(TestingScreen, FirstOpeningReadsTheChecksSecondOpeningKeepsTheRecord)
{
    // Sample 04100022: visual check done, water check outstanding.
    ModelTest::sql(lab, "update lab__testgroup_screen set STATUS_VISUAL = 0 where lab_id = 4100022");
    start();
    lab.clearJournalMark();
    open(kSecond);
    EXPECT_EQ(g_Active_Pos, kSecond);
    EXPECT_EQ(lab.statementsSinceMark().filter("tgrp_query").size(), 1);
    // The visual station leaves the grid's icons hidden: the picture
    // indicator counts as done and is hidden too.
    EXPECT_EQ(tags(), QStringList({"done", "ready", "done"}));
    EXPECT_EQ(pictureName(test->img_Status_Screen), "cs_s_done.jpg");
    EXPECT_EQ(pictureName(test->img_Status_Water), "cs_w_ready.jpg");
    EXPECT_TRUE(test->img_status_picture->isHidden());
    EXPECT_EQ(rack->img_sample_status_screen[kSecond]->Tag, "done");
    EXPECT_EQ(pictureName(test->img_opt[0]), "bttn_ScrnField_0_off.jpg");

    open(kFirst);
    lab.clearJournalMark();
    open(kSecond);
    EXPECT_TRUE(lab.statementsSinceMark().filter("tgrp_query").isEmpty());
    EXPECT_EQ(tags(), QStringList({"ready", "ready", "ready"}));
    EXPECT_EQ(pictureName(test->img_Status_Screen), "cs_s_done.jpg"); // the grid's picture

    // Touching the screen indicator twice returns it to where it was.
    QTest::mouseClick(test->lbl_Status_Screen, Qt::LeftButton);
    EXPECT_EQ(rack->img_sample_status_screen[kSecond]->Tag, "done");
    QTest::mouseClick(test->lbl_Status_Screen, Qt::LeftButton);
    EXPECT_EQ(test->lbl_Status_Screen->Tag, "ready");
    EXPECT_EQ(rack->img_sample_status_screen[kSecond]->Tag, "ready");
    EXPECT_EQ(pictureName(rack->img_sample_status_screen[kSecond]), "cs_s_ready.jpg");
}

TEST_F(TestingScreen, PanelShowsTheFieldsPicturesAndStoresTheTouchedRating)
{
    start();
    open(kFirst);
    struct Case {
        int button;
        int shown;
    };
    for (const Case& c : {Case{6, 5}, Case{7, 6}, Case{3, 7}}) {
        test->img_opt_Click(static_cast<std::int16_t>(c.button));
        EXPECT_FALSE(test->frame_cat_pics->isHidden());
        for (int k = 0; k < Form_Test::kSlots; ++k) {
            EXPECT_EQ(!test->img_sub_opt[k]->isHidden(), k < c.shown) << "button " << c.button << " slot " << k;
            EXPECT_EQ(!test->shp_pic[k]->isHidden(), k < c.shown) << "button " << c.button << " slot " << k;
        }
        // An unrated field marks its first picture and takes the normal rating.
        EXPECT_EQ(test->shp_pic[0]->fillColor(), clr_Gold);
        EXPECT_EQ(test->shp_pic[1]->fillColor(), QColor(192, 192, 192));
        EXPECT_TRUE(record(kFirst).Edited);
    }
    EXPECT_EQ(test->img_sub_opt[3]->Tag, g_Images_Dir + "BTM_SILT_LTMOD.jpg");
    EXPECT_FALSE(test->img_sub_opt[3]->pixmap().isNull());
    EXPECT_EQ(pictureName(test->img_opt[3]), "bttn_ScrnField_3_on.jpg");
    EXPECT_EQ(pictureName(test->img_opt[7]), "bttn_ScrnField_7_off.jpg");

    QTest::mouseClick(test->lbl_pic[4], Qt::LeftButton);
    EXPECT_EQ(record(kFirst).Silt, "MODER");
    EXPECT_EQ(test->lbl_Scrn_Value[3]->text(), "MODER");
    EXPECT_EQ(test->shp_pic[4]->fillColor(), clr_Gold);
    EXPECT_EQ(test->shp_pic[0]->fillColor(), QColor(192, 192, 192));

    // Reopening the field marks the stored rating again.
    test->img_opt_Click(5);
    test->img_opt_Click(3);
    EXPECT_EQ(test->shp_pic[4]->fillColor(), clr_Gold);

    // Saved through the rack screen's save button and read back.
    rack->img_save_Click();
    EXPECT_EQ(ModelTest::scalar(lab, "select SILT from lab__testgroup_screen where lab_id = 4100021 and run_no = 1"),
              "MODER");
    EXPECT_EQ(ModelTest::scalar(lab, "select APPEARANCE from lab__testgroup_screen where lab_id = 4100021 and run_no = 1"),
              "NORML");
    EXPECT_EQ(ModelTest::scalar(lab, "select BABBITT from lab__testgroup_screen where lab_id = 4100021 and run_no = 1"),
              "<null>");
}

// Each field button rates, stores and shows its own field: touched, rated
// on one of its pictures, saved and read back from its own column; and a
// sample's stored ratings shown each under its own button. Every field gets
// a rating of its own, so a button tagged with another field's name is seen.
TEST_F(TestingScreen, EveryFieldButtonRatesStoresAndShowsItsOwnField)
{
    struct Case {
        int button;
        const char* column;
        int slot;
        const char* picture;
        const char* code;
    };
    const Case cases[] = {
        {0, "WHITE_METAL", 1, "BTM_WHITE_METAL_VLITE.jpg", "VLITE"},
        {1, "BABBITT", 2, "BTM_BABBITT_LIGHT.jpg", "LIGHT"},
        {2, "PRECIPITATE", 3, "BTM_PRECIP_LTMOD.jpg", "LTMOD"},
        {3, "SILT", 4, "BTM_SILT_MODER.jpg", "MODER"},
        {4, "DEBRIS", 5, "mat_5.jpg", "MDHVY"},
        {5, "DIRT", 6, "mat_6.jpg", "HEAVY"},
        {6, "APPEARANCE", 2, "BTM_APPEAR_MILKY.JPG", "MILKY"},
        {7, "ODOR", 3, "BTM_ODOR_FREON.JPG", "FREON"},
        {8, "H2O_FREE", 1, "BTM_WATER_.1.JPG", "0.1%"},
        {9, "H2O_EMUL", 5, "BTM_WATER_5.JPG", "5.0%"},
    };
    // A combined station shows all ten buttons.
    start();
    g_Current_Employee->Station = QStringLiteral("SCREENING");
    test->Resize_Interface();
    open(kFirst);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        ASSERT_FALSE(test->img_opt[c.button]->isHidden());
        QTest::mouseClick(test->img_opt[c.button], Qt::LeftButton);
        ASSERT_FALSE(test->frame_cat_pics->isHidden());
        EXPECT_EQ(test->img_sub_opt[c.slot]->Tag, g_Images_Dir + c.picture);
        QTest::mouseClick(test->lbl_pic[c.slot], Qt::LeftButton);
    }
    for (const Case& c : cases)
        EXPECT_EQ(test->lbl_Scrn_Value[c.button]->text(), c.code) << c.column;

    rack->img_save_Click();
    const QString stored = QStringLiteral("select %1 from lab__testgroup_screen where lab_id = %2 and run_no = 1");
    for (const Case& c : cases)
        EXPECT_EQ(ModelTest::scalar(lab, stored.arg(c.column).arg(4100021)), c.code) << c.column;

    // The other way: ratings stored by the database, each shown under its
    // own button when the sample opens.
    for (const Case& c : cases)
        ModelTest::sql(lab, QStringLiteral("update lab__testgroup_screen set %1 = '%2' where lab_id = 4100022")
                                .arg(c.column, c.code));
    open(kSecond);
    for (const Case& c : cases)
        EXPECT_EQ(test->lbl_Scrn_Value[c.button]->text(), c.code) << c.column;
}

TEST_F(TestingScreen, AllNormalButtonsRateTheirGroupAndMarkTheCheckDone)
{
    start();
    open(kFirst);
    QTest::mouseClick(test->img_Visual, Qt::LeftButton);
    EXPECT_EQ(record(kFirst).Silt, "NONE");
    EXPECT_EQ(record(kFirst).Appearance, "NORML");
    EXPECT_EQ(record(kFirst).H2O_Free, "");
    EXPECT_EQ(test->lbl_Scrn_Value[6]->text(), "NORML");
    EXPECT_EQ(test->lbl_Status_Screen->Tag, "done");
    EXPECT_EQ(rack->img_sample_status_screen[kFirst]->Tag, "done");
    // Again, with the grid showing done: still done (reset to ready first).
    test->img_Visual_Click();
    EXPECT_EQ(test->lbl_Status_Screen->Tag, "done");

    test->img_Spat_Click();
    EXPECT_EQ(record(kFirst).H2O_Free, "NEG");
    EXPECT_EQ(record(kFirst).H2O_Emul, "NEG");
    EXPECT_EQ(test->lbl_Status_Water->Tag, "done");
}

TEST_F(TestingScreen, SaveCountsAFailingSampleGoesOnAndNamesIt)
{
    start();
    for (int place : {kFirst, kSecond, 2}) {
        open(place);
        test->img_Visual_Click();
    }
    EXPECT_FALSE(test->AllSaved());
    // The answer to the second of the three saves is lost on the wire; each
    // save comes after the read of its sample's stored ratings.
    const int sent = lab.journal().size();
    lab.useAsStation(QStringLiteral("FailStatement=%1").arg(sent + 4));
    lab.clearJournalMark();
    const std::int16_t failures = test->Save_Results();

    EXPECT_EQ(ModelTest::scalar(lab, "select SILT from lab__testgroup_screen where lab_id = 4100021 and run_no = 1"), "NONE");
    EXPECT_EQ(ModelTest::scalar(lab, "select SILT from lab__testgroup_screen where lab_id = 4100023 and run_no = 1"), "NONE");
    // Every other sample had nothing to save and counts as not saved too:
    // 18 samples (places 8 and 17 are empty), 2 saved. Only the one whose
    // answer was lost is named: whether the server stored it is not known,
    // so it keeps its ratings.
    EXPECT_EQ(failures, 16);
    ASSERT_FALSE(dialogs->messages.empty());
    EXPECT_EQ(dialogs->messages.back().text,
              "The link to the laboratory database broke while the results of place 2 (04100022) were being saved; "
              "whether they were stored is not known, so their ratings are kept and go again with the next save.");
    EXPECT_EQ(record(kSecond).Silt, "NONE");
    EXPECT_TRUE(record(kSecond).isChanged());
    EXPECT_EQ(position(kFirst).Status, "DONE");
    EXPECT_EQ(g_Active_Pos, -1); // the open sample (place 3) is done
    EXPECT_FALSE(test->AllSaved());

    // Saved again once the database answers.
    lab.useAsStation();
    open(kSecond);
    test->Save_Results();
    EXPECT_EQ(ModelTest::scalar(lab, "select SILT from lab__testgroup_screen where lab_id = 4100022 and run_no = 1"), "NONE");
}

TEST_F(TestingScreen, AllSavedScansUntilTheFirstUnfinishedRecord)
{
    start();
    EXPECT_FALSE(test->AllSaved());
    for (auto& p : g_Current_Rack->Pos)
        p->Rec->Status = QStringLiteral("DONE");
    EXPECT_TRUE(test->AllSaved());
    g_Current_Rack->Pos[2]->Rec->Status = QStringLiteral("READY");
    EXPECT_FALSE(test->AllSaved());
    g_Current_Rack->Pos[2]->Rec->isEmpty = true;
    EXPECT_TRUE(test->AllSaved());
    g_Current_Rack->Pos.clear();
    EXPECT_TRUE(test->AllSaved());
}

// On a 1024 x 768 display the technician reaches every button: the rack's
// cells shrink so save and exit stand below the grid, the rating panel and
// the photographs fit beside it.
TEST_F(TestingScreen, ASmallDisplayKeepsSaveExitRatingPanelAndPhotographsOnIt)
{
    ScopedFixedMetrics small(QSize(1024, 768));
    start();
    open(kFirst);
    test->img_opt_Click(3);
    const QRect display(0, 0, 1024, 768);
    auto onDisplay = [&](const QWidget* control) {
        return display.contains(QRect(control->mapTo(control->window(), QPoint(0, 0)) + control->window()->pos(),
                                      control->size()));
    };
    EXPECT_EQ(QSize(rack->rack_width, rack->rack_height), QSize(84, 71));
    for (const QWidget* control : {static_cast<QWidget*>(rack->img_save), static_cast<QWidget*>(rack->img_Exit),
                                   static_cast<QWidget*>(rack->lbl_exit)}) {
        EXPECT_FALSE(control->isHidden()) << control->objectName().toStdString();
        EXPECT_TRUE(onDisplay(control)) << control->objectName().toStdString();
        EXPECT_FALSE(control->geometry().intersects(rack->shp_rackPanel->geometry()))
            << control->objectName().toStdString();
    }
    for (const QWidget* control : {static_cast<QWidget*>(test->frame_cat_pics), static_cast<QWidget*>(test->img_color),
                                   static_cast<QWidget*>(test->img_bottom)}) {
        EXPECT_FALSE(control->isHidden()) << control->objectName().toStdString();
        EXPECT_TRUE(onDisplay(control)) << control->objectName().toStdString();
    }
    EXPECT_TRUE(test->frame_cat_pics->rect().contains(test->shp_pic[6]->geometry()));
    EXPECT_TRUE(test->frame_cat_pics->rect().contains(test->img_sub_opt[6]->geometry()));
    EXPECT_EQ(test->img_bottom->size(), QSize(test->img_bottom->width(), qRound(test->img_bottom->width() * 0.75)));
}

TEST_F(TestingScreen, RackRefreshRestylesTheValueLabelsAndProcessSampleAsksForAStatus)
{
    start();
    open(kFirst);
    test->img_Visual_Click();
    const QRect touch = test->lbl_pic[2]->geometry();
    test->Rack_Refresh(false);
    for (TransparentLabel* value : test->lbl_Scrn_Value)
        EXPECT_EQ(value->text(), "");
    EXPECT_EQ(test->lbl_Scrn_Value[0]->palette().color(QPalette::WindowText), clr_Gold);
    EXPECT_TRUE(test->lbl_Scrn_Value[0]->font().bold());
    EXPECT_EQ(test->lbl_pic[2]->geometry(), touch);
    // At start-up the touch labels frame their pictures, 35 twips around.
    test->Rack_Refresh(true);
    const QRect picture = test->img_sub_opt[2]->geometry();
    EXPECT_EQ(test->lbl_pic[2]->geometry(), picture.adjusted(-2, -2, 2, 2)); // 35 twips left and above, 60 larger

    for (const char* status : {"READY", "DONE", "PENDING", " "})
        EXPECT_TRUE(test->Process_Sample(0, QString(), QLatin1String(status))) << status;
    EXPECT_FALSE(test->Process_Sample(0, QString(), QString()));
}

TEST_F(TestingScreen, CameraViewDialogClosesOnOk)
{
    Form_CamConfig& dialog = Forms::get<Form_CamConfig>();
    dialog.show();
    QTest::mouseClick(dialog.lbl_ok, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Forms::isLoaded<Form_CamConfig>());
}

TEST_F(TestingScreen, CaptureTakesBothViewsRestoresTheCameraAndTheShareGetsTheJpegs)
{
    start();
    open(kFirst);
    camera->calls.clear();
    QTest::mouseClick(test->lbl_Capture, Qt::LeftButton);
    // Camera 1 (colour) first, then camera 0 (bottom), camera 1 again.
    EXPECT_EQ(camera->calls, QStringList({"still CLR_04100021_01.bmp", "select 0", "still BTM_04100021_01.bmp", "select 1"}));
    EXPECT_EQ(camera->selectedCamera(), 1);
    ASSERT_EQ(launcher->calls.size(), 2u);
    const QString s = share.path() + "/";
    EXPECT_EQ(launcher->calls[0].program, QStringLiteral(CONVERT_EXE));
    EXPECT_EQ(launcher->calls[0].arguments,
              QStringList({s + "BTM_04100021_01.bmp", "-j", "--o", s + "BTM_04100021_01.jpg"}));
    EXPECT_EQ(launcher->calls[1].arguments,
              QStringList({s + "CLR_04100021_01.bmp", "-j", "--o", s + "CLR_04100021_01.jpg"}));
    EXPECT_EQ(launcher->calls[0].window, Launcher::Window::Minimized);
    // The converter has run to its end: the photographs are stored and
    // shown at once.
    EXPECT_EQ(QImage(s + "CLR_04100021_01.jpg").size(), QSize(640, 480));
    EXPECT_EQ(QImage(s + "BTM_04100021_01.jpg").size(), QSize(640, 480));
    EXPECT_TRUE(test->img_color->hasPicture());
    EXPECT_TRUE(test->img_bottom->hasPicture());
    EXPECT_TRUE(dialogs->messages.empty());

    EXPECT_EQ(record(kFirst).status_Image, 0);
    EXPECT_EQ(rack->img_sample_status_picture[kFirst]->Tag, "done");
    EXPECT_EQ(pictureName(test->img_status_picture), "cs_p_done.jpg");
    // A second capture keeps the check done.
    QTest::mouseClick(test->lbl_Capture, Qt::LeftButton);
    EXPECT_EQ(test->lbl_Status_Picture->Tag, "done");
    EXPECT_EQ(rack->img_sample_status_picture[kFirst]->Tag, "done");

    // With camera 0 selected the order is bottom, colour, and camera 0 stays.
    test->lbl_SwapView_Click(); // 1
    test->lbl_SwapView_Click(); // 0
    camera->calls.clear();
    test->lbl_Capture_Click();
    EXPECT_EQ(camera->calls, QStringList({"still BTM_04100021_01.bmp", "select 1", "still CLR_04100021_01.bmp", "select 0"}));

    // The photographs show when the sample is opened again.
    open(kSecond);
    open(kFirst);
    EXPECT_TRUE(test->img_color->hasPicture());
    EXPECT_TRUE(test->img_bottom->hasPicture());
    EXPECT_EQ(test->img_color->size(), QSize(240, 180));
    open(kSecond);
    EXPECT_FALSE(test->img_color->hasPicture()); // none on the share: empty, no message
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(TestingScreen, AFailedCaptureMarksNothingAndStillConverts)
{
    start();
    open(kFirst);
    camera->failStill = true;
    test->lbl_Capture_Click();
    EXPECT_EQ(test->lbl_Status_Picture->Tag, "done"); // as the opening left it
    EXPECT_EQ(record(kFirst).status_Image, -1);
    EXPECT_EQ(camera->selectedCamera(), 1);
    EXPECT_EQ(launcher->calls.size(), 2u);
}

TEST_F(TestingScreen, TheQtCameraStoresBothViewsOfOneTake)
{
    auto* qtCamera = new FedQtCamera;
    std::unique_ptr<Camera> synthetic = Camera::install(std::unique_ptr<Camera>(qtCamera));
    start();
    EXPECT_TRUE(dialogs->messages.empty());
    qtCamera->feed(0, QColor(30, 30, 200)); // the bottom view
    qtCamera->feed(1, QColor(200, 30, 30)); // the colour view
    open(kFirst);
    QTest::mouseClick(test->lbl_Capture, Qt::LeftButton);
    EXPECT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().text.toStdString();
    const QImage colour(share.path() + "/CLR_04100021_01.jpg");
    const QImage bottom(share.path() + "/BTM_04100021_01.jpg");
    ASSERT_FALSE(colour.isNull());
    ASSERT_FALSE(bottom.isNull());
    EXPECT_GT(colour.pixelColor(10, 10).red(), 150);
    EXPECT_GT(bottom.pixelColor(10, 10).blue(), 150);
    EXPECT_EQ(qtCamera->selectedCamera(), 1);
    EXPECT_EQ(record(kFirst).status_Image, 0);
    EXPECT_EQ(rack->img_sample_status_picture[kFirst]->Tag, "done");
    destroyAllScreens();
    Camera::install(std::move(synthetic));
}

TEST_F(TestingScreen, ThePhotographsAreNamedAfterThePlacesSampleAndCountOnlyOnceStored)
{
    start();
    open(kFirst);
    // The rack screen's sample number may differ from the place's
    // description: the bitmaps, the converter and the photographs all take
    // the description.
    g_Active_Sample = QStringLiteral("09999999");
    QTest::mouseClick(test->lbl_Capture, Qt::LeftButton);
    const QString s = share.path() + "/";
    ASSERT_EQ(launcher->calls.size(), 2u);
    EXPECT_EQ(launcher->calls[0].arguments, QStringList({s + "BTM_04100021_01.bmp", "-j", "--o", s + "BTM_04100021_01.jpg"}));
    EXPECT_EQ(QImage(s + "CLR_04100021_01.jpg").size(), QSize(640, 480));
    EXPECT_EQ(record(kFirst).status_Image, 0);
    EXPECT_TRUE(dialogs->messages.empty());

    // A converter that leaves no new photograph marks nothing done, also
    // where an earlier photograph lies under the name.
    const QString noNew = "the image converter " CONVERT_EXE " left no new photograph BTM_04100022_01.jpg.";
    struct Case {
        const char* name;
        bool earlier; // a photograph of an earlier capture under the name
        bool runs;
        const char* program;
        QString said;
    } cases[] = {
        {"no JPEG", false, false, CONVERT_EXE, noNew},
        {"only the earlier JPEG", true, false, CONVERT_EXE, noNew},
        {"fails", true, true, "/bin/false", "the image converter /bin/false could not store BTM_04100022_01.jpg: exit code 1"},
    };
    for (const Case& c : cases) {
        if (c.earlier && !QFile::exists(s + "BTM_04100022_01.jpg"))
            ASSERT_TRUE(QFile::copy(s + "BTM_04100021_01.jpg", s + "BTM_04100022_01.jpg"));
        open(kSecond);
        dialogs->messages.clear();
        const QStringList tagsBefore = {test->lbl_Status_Picture->Tag, rack->img_sample_status_picture[kSecond]->Tag};
        launcher->runsPrograms = c.runs;
        StationSettings settings = Settings::current();
        settings.converter = QString::fromUtf8(c.program);
        Settings::install(settings);
        test->lbl_Capture_Click();
        ASSERT_EQ(dialogs->messages.size(), 1u) << c.name;
        EXPECT_EQ(dialogs->messages[0].text, "The photographs of sample 04100022 were not taken: " + c.said) << c.name;
        EXPECT_EQ(record(kSecond).status_Image, -1) << c.name;
        EXPECT_EQ(QStringList({test->lbl_Status_Picture->Tag, rack->img_sample_status_picture[kSecond]->Tag}), tagsBefore)
            << c.name;
    }
}

TEST_F(TestingScreen, SwapViewAlternatesTheCameras)
{
    start();
    camera->calls.clear();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(test->lbl_SwapView, Qt::LeftButton);
    EXPECT_EQ(camera->calls, QStringList({"select 1", "select 0", "select 1"}));
}

TEST_F(TestingScreen, ASampleIdentifierThatIsAPathIsRefused)
{
    start();
    open(kFirst);
    position(kFirst).Sample_Desc = QStringLiteral("../../etc/04100021");
    g_Active_Sample = QStringLiteral("0/../x");
    camera->calls.clear();
    test->lbl_Capture_Click();
    EXPECT_TRUE(camera->calls.isEmpty());
    EXPECT_TRUE(launcher->calls.empty());
    EXPECT_EQ(record(kFirst).status_Image, -1);
    // Said, not only logged.
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, "The photographs of sample ../../etc/04100021 were not taken: its identifier "
                                         "cannot name a file on the image share.");
    EXPECT_EQ(test->Image_File_Name("COLOR", "../x"), "");
    EXPECT_EQ(test->Image_File_Name("BOTTOM", "a\\b"), "");
    EXPECT_EQ(test->Image_File_Name("COLOR", "  04100021 "), share.path() + "/CLR_04100021_01.jpg");
    EXPECT_EQ(test->Image_File_Name("SIDE", "04100021"), "");
    test->Show_Sample_Images();
    EXPECT_FALSE(test->img_color->hasPicture());
    EXPECT_TRUE(QDir(share.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(TestingScreen, MissingReferencePicturesLeaveEmptySlots)
{
    start();
    open(kFirst);
    QTemporaryDir empty;
    g_Images_Dir = empty.path() + "/";
    test->img_opt_Click(3);
    EXPECT_FALSE(test->frame_cat_pics->isHidden());
    EXPECT_TRUE(test->img_sub_opt[0]->pixmap().isNull());
    test->lbl_pic_Click(2);
    EXPECT_EQ(record(kFirst).Silt, "LIGHT");
}

TEST(TestingScreenAlone, NoCameraGivesOneMessageAndTheStationCarriesOn)
{
    ScopedRecordingDialogs dialogs;
    ScopedFixedMetrics metrics;
    ScopedSyntheticCamera camera(0);
    SessionGlobals::reset();
    g_Current_Employee->Station = QStringLiteral("VISUAL");
    Form_Test test;
    test.Init_Camera();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, "Unable to connect to any QuickCam camera");
    // A water-spot station never opens the camera.
    g_Current_Employee->Station = QStringLiteral("SPAT");
    camera->calls.clear();
    test.Init_Camera();
    EXPECT_TRUE(camera->calls.isEmpty());
    EXPECT_EQ(dialogs->messages.size(), 1u);
    Forms::destroyAll();
    SessionGlobals::reset();
}

TEST(TestingScreenAlone, TheQtCameraOnAMachineWithoutCamerasTakesTheMessagePath)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has cameras";
    ScopedRecordingDialogs dialogs;
    ScopedFixedMetrics metrics;
    std::unique_ptr<Camera> previous = Camera::install(nullptr);
    StationSettings settings;
    settings.cameraBackend = QStringLiteral("qt");
    Settings::install(settings);
    SessionGlobals::reset();
    g_Current_Employee->Station = QStringLiteral("VISUAL");
    {
        Form_Test test;
        test.Init_Camera();
        ASSERT_NE(Camera::installed(), nullptr);
        EXPECT_EQ(dialogs->messages.size(), 1u);
        QTemporaryDir dir;
        EXPECT_THROW(Camera::installed()->writeStill(dir.filePath("CLR_1_01.bmp")), StationError);
        test.Form_Unload();
    }
    Camera::install(std::move(previous));
    Settings::install(StationSettings());
    SessionGlobals::reset();
}

} // namespace
