// The test records against labsim: loading and saving screening results,
// writing weights, the particle-count statements.
#include "common/dialogs.h"
#include "common/station_error.h"
#include "records/prt_count.h"
#include "records/screen.h"
#include "records/weights.h"
#include "shell/model_labsim.h"

#include <gtest/gtest.h>

namespace {

using ModelTest::DatabaseTest;

// Drives the screening, weight and particle-count records against the labsim database, checking
// both the statement text each sends and what the record and tables hold afterwards. Tests replace
// stored procedures with scripts whose header lines declare the parameters, so the rows they
// answer can be shaped, and make fresh LabsimFile stations with failure options so statements or
// connections fail. statementsSinceMark lists what was sent after the last clearJournalMark. This
// header lists the save procedure's parameters; answerSaveWith appends a SELECT giving the status
// and priority the save reads back.
const char* const kUpdHeader =
    "-- param @labid\n-- param @saveaction\n-- param @testgroup\n-- param @white_metal = null\n"
    "-- param @babbitt = null\n-- param @precipitate = null\n-- param @silt = null\n-- param @debris = null\n"
    "-- param @dirt = null\n-- param @appearance = null\n-- param @odor = null\n-- param @h2o_emul = null\n"
    "-- param @h2o_free = null\n-- param @completed = 'N'\n-- param @runno = null\n"
    "-- param @status_visual = null\n-- param @status_spat = null\n-- param @status_image = null\n";

// A screening record of the first sample of the first demo rack (READY).
std::shared_ptr<Screen> demoSample()
{
    auto rec = std::make_shared<Screen>();
    rec->Lab_Id = "4100021";
    rec->Lab_Code = "KORVID";
    rec->Run_no = 1;
    // READY is also the status the failed-save cases expect to survive unchanged.
    rec->Status = "READY";
    rec->Priority = "NORMAL";
    return rec;
}

class ScreenDb : public DatabaseTest {
protected:
    // The default priority is padded with spaces, yet every status case expects plain RUSH, so the
    // record trims what the save answers.
    void answerSaveWith(const QString& status, const QString& priority = "' RUSH '")
    {
        ModelTest::replaceProcedure(lab, "lab", "tgrp_Screen_upd",
                                    kUpdHeader + QString("SELECT %1 AS LAB_STATUS, %2 AS SAMPLE_PRIORITY;")
                                                     .arg(status, priority));
    }
};

TEST_F(ScreenDb, CurrentResultsTakeTheNonNullColumns)
{
    // The replaced query answers one row; H2O_FREE and STATUS_SPAT are null so the test can see
    // that nulls leave the record's values alone.
    ModelTest::replaceProcedure(
        lab, "lab", "tgrp_query",
        "-- param @testgroup\n-- param @labid\n-- param @labcode\n-- param @status = null\n-- param @histories\n"
        "SELECT 'NORML' AS APPEARANCE, 'BURNT' AS ODOR, NULL AS H2O_FREE, '0.1%' AS H2O_EMUL, 'NONE ' AS DIRT, "
        "'LIGHT' AS DEBRIS, 'HEAVY' AS SILT, 'NONE' AS PRECIPITATE, 'VLITE' AS BABBITT, 'NONE' AS WHITE_METAL, "
        "-1 AS STATUS_IMAGE, 0 AS STATUS_VISUAL, NULL AS STATUS_SPAT;");
    auto rec = demoSample();
    // Set beforehand so a null column can be told apart from one that overwrote the value.
    rec->H2O_Free = "NEG";
    rec->status_Spat = -1;
    rec->Get_Current_Results();
    // The lab id goes out unquoted and the text values quoted, with @histories fixed to N.
    EXPECT_EQ(lab.statementsSinceMark(),
              QStringList{"exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100021, @labcode = 'KORVID', "
                          "@status = 'READY', @histories = 'N'"});
    EXPECT_TRUE(rec->wasViewed);
    EXPECT_EQ(rec->Appearance, "NORML");
    EXPECT_EQ(rec->Odor, "BURNT");
    EXPECT_EQ(rec->H2O_Free, "NEG"); // null: kept
    EXPECT_EQ(rec->H2O_Emul, "0.1%");
    EXPECT_EQ(rec->Dirt, "NONE "); // untrimmed
    EXPECT_EQ(rec->Silt, "HEAVY");
    EXPECT_EQ(rec->status_Image, -1);
    EXPECT_EQ(rec->status_Visual, 0);
    EXPECT_EQ(rec->status_Spat, -1);
    // Loaded values are not saved values yet.
    EXPECT_TRUE(rec->isChanged());
    // The saved copies stay empty after a read, which is why the record is changed without any
    // edit.
    EXPECT_EQ(rec->dflt_Silt, "");

    // Sent on the first save with the codes trimmed, though nothing was edited.
    ASSERT_TRUE(rec->Save_Screen(1001, "VISUAL"));
    // DIRT was read as 'NONE ' with a trailing space; the save sends it as 'NONE'.
    EXPECT_TRUE(lab.lastStatement().contains("@dirt = 'NONE' , "));
    EXPECT_FALSE(rec->isChanged());
}

TEST_F(ScreenDb, NothingStoredLeavesTheRecord)
{
    auto rec = demoSample();
    // The unreplaced query answers nothing for this sample, so the read only marks the record
    // viewed.
    rec->Get_Current_Results();
    EXPECT_TRUE(rec->wasViewed);
    EXPECT_FALSE(rec->isChanged());
}

TEST_F(ScreenDb, FailedReadIsAnErrorAndLeavesTheRecordNotViewed)
{
    // A statement that fails, a connection that cannot be opened, and a row
    // that lacks a column (read after the ratings it would have changed).
    const QString lacking = "-- param @testgroup\n-- param @labid\n-- param @labcode\n-- param @status = null\n"
                            "-- param @histories\nSELECT 'HEAVY' AS SILT, 'HAZY' AS APPEARANCE, 0 AS STATUS_IMAGE;";
    // Each kind of failure gets its own LabsimFile as the station: one with a failing statement,
    // one with a failing connection, and one whose query row lacks columns.
    for (const char* failure : {"FailStatement=1", "FailConnect=1", "lacking"}) {
        LabsimFile fresh;
        if (QString(failure) == "lacking") {
            ModelTest::replaceProcedure(fresh, "lab", "tgrp_query", lacking);
            fresh.useAsStation();
        } else {
            fresh.useAsStation(failure);
        }
        auto rec = demoSample();
        rec->Silt = "LIGHT";
        rec->status_Image = -1;
        EXPECT_THROW(rec->Get_Current_Results(), StationError) << failure;
        EXPECT_FALSE(rec->wasViewed) << failure << ": the next opening reads again";
        // Silt, Appearance and status_Image keep their prior values, so nothing from the partial
        // row was applied.
        EXPECT_EQ(rec->Silt, "LIGHT") << failure;
        EXPECT_EQ(rec->Appearance, "") << failure;
        EXPECT_EQ(rec->status_Image, -1) << failure;
    }
    // The database answers again: the next opening reads the stored results.
    auto rec = demoSample();
    // The new record still reads successfully and is marked viewed.
    rec->Get_Current_Results();
    EXPECT_TRUE(rec->wasViewed);
}

TEST_F(ScreenDb, SavedResultsReachTheDatabase)
{
    auto rec = demoSample();
    rec->status_Image = -1;
    rec->SetValues("VISUAL", true);
    // Index 3 on the default scale NONE~VLITE~LIGHT~LTMOD~... is LTMOD, which the stored SILT and
    // dflt_Silt must read after the save.
    rec->Field_Value_Set("SILT", 3);
    rec->wasViewed = true;
    // Built before saving, so the journal must hold exactly the text saveStatement makes for this
    // employee.
    const QString expected = rec->saveStatement(1001);
    ASSERT_TRUE(rec->Save_Screen(1001, "VISUAL"));
    EXPECT_EQ(lab.statementsSinceMark(), QStringList{expected});
    // Not completed (no water, no photograph): the database answers READY;
    // the visual station's own check is done, so the record shows DONE.
    EXPECT_EQ(rec->Status, "DONE");
    // A successful save copies the values into the dflt_ fields and clears Edited and wasViewed.
    EXPECT_FALSE(rec->isChanged());
    EXPECT_EQ(rec->dflt_Silt, "LTMOD");
    EXPECT_FALSE(rec->Edited);
    EXPECT_FALSE(rec->wasViewed);
    EXPECT_EQ(ModelTest::scalar(lab, "select SILT from lab__testgroup_screen where lab_id = 4100021 and run_no = 1"),
              "LTMOD");
    EXPECT_EQ(ModelTest::scalar(lab, "select status from lab__lab_tracking where lab_id = 4100021 "
                                     "and test_group = 'SCREEN'"),
              "READY");

    // Unchanged now: a second save sends nothing.
    lab.clearJournalMark();
    // With every value equal to its saved copy, Save_Screen returns false and sends nothing.
    EXPECT_FALSE(rec->Save_Screen(1001, "VISUAL"));
    EXPECT_TRUE(lab.statementsSinceMark().isEmpty());
}

TEST_F(ScreenDb, StationRuleAndAnsweredStatus)
{
    struct Case {
        const char* answer;
        QVariant station;
        bool visualRated;
        bool waterRated;
        const char* expect;
    };
    // Each case gives the status the save answers, the station passed in, which rating groups were
    // filled and the Status expected. In these cases a PENDING answer becomes DONE; READY becomes
    // DONE only for exactly VISUAL with visual ratings filled or exactly SPAT with water ratings
    // filled; lower case, empty, null or numeric stations leave READY.
    const Case cases[] = {
        {"'PENDING'", "SCREENING", false, true, "DONE"},
        {"'PENDING '", QVariant(), true, false, "DONE"},
        {"'READY'", "VISUAL", true, false, "DONE"},
        {"'READY'", "VISUAL", false, true, "READY"},
        {"'READY'", "SCREENING", true, true, "READY"},
        {"'READY'", QVariant(), true, true, "READY"},
        {"'READY'", "", true, true, "READY"},
        {"'READY'", 12, true, true, "READY"},
        {"'READY'", "SPAT", false, true, "DONE"},
        {"'READY'", "SPAT", true, false, "READY"},
        {"' READY '", "visual", true, false, "READY"},
    };
    for (const Case& c : cases) {
        answerSaveWith(c.answer);
        auto rec = demoSample();
        if (c.visualRated)
            rec->SetValues("VISUAL", true);
        if (c.waterRated)
            rec->SetValues("SPAT", true);
        // The station goes in as a QVariant, so null and numeric values are tried alongside text.
        ASSERT_TRUE(rec->Save_Screen(1001, c.station)) << c.answer << " " << c.station.toString().toStdString();
        EXPECT_EQ(rec->Status, c.expect) << c.answer << " " << c.station.toString().toStdString();
        // Each case answers the padded default priority, which arrives trimmed.
        EXPECT_EQ(rec->Priority, "RUSH");
    }
}

TEST_F(ScreenDb, FailedSaveKeepsTheRecordChangedAndIsSentAgain)
{
    // A failed statement, no row, and rows that do not say the new status or
    // priority: no save, whatever the database did.
    const struct {
        const char* failure;
        const char* answer;
    } cases[] = {
        {"fail", nullptr},
        {"no row", "SELECT 'DONE' AS LAB_STATUS, 'NORMAL' AS SAMPLE_PRIORITY WHERE 0;"},
        {"null status", "SELECT NULL AS LAB_STATUS, 'NORMAL' AS SAMPLE_PRIORITY;"},
        {"null priority", "SELECT 'DONE' AS LAB_STATUS, NULL AS SAMPLE_PRIORITY;"},
    };
    for (const auto& [failure, answer] : cases) {
        LabsimFile fresh;
        if (!answer) {
            fresh.useAsStation("FailStatement=1");
        } else {
            fresh.useAsStation();
            ModelTest::replaceProcedure(fresh, "lab", "tgrp_Screen_upd", kUpdHeader + QString(answer));
        }
        auto rec = demoSample();
        rec->SetValues("VISUAL", true);
        rec->wasViewed = true;
        // Every case throws and leaves the record as it was before the save: changed, with no
        // saved copies, Edited and viewed, and its status and priority unchanged.
        EXPECT_THROW(rec->Save_Screen(1001, "VISUAL"), StationError) << failure;
        EXPECT_TRUE(rec->isChanged()) << failure;
        EXPECT_EQ(rec->dflt_Appearance, "") << failure;
        EXPECT_TRUE(rec->Edited) << failure;
        EXPECT_TRUE(rec->wasViewed) << failure;
        EXPECT_EQ(rec->Status, "READY") << failure;
        EXPECT_EQ(rec->Priority, "NORMAL") << failure;

        // The database answers again: the same record goes out once more.
        lab.useAsStation();
        lab.clearJournalMark();
        EXPECT_TRUE(rec->Save_Screen(1001, "VISUAL")) << failure;
        // Exactly one statement shows the record is sent again in full rather than remembered as
        // saved.
        EXPECT_EQ(lab.statementsSinceMark().size(), 1) << failure;
        EXPECT_FALSE(rec->isChanged()) << failure;
    }
}

TEST_F(ScreenDb, TestActionIsSentInsteadOfTheResults)
{
    auto rec = demoSample();
    rec->SetValues("VISUAL", true);
    rec->Test_Action = "CANCEL";
    const bool sent = rec->Save_Screen(QVariant(1001), "VISUAL");
    // Only the test-action statement goes out; the ratings set above are not sent.
    ASSERT_EQ(lab.statementsSinceMark().size(), 1);
    EXPECT_EQ(lab.statementsSinceMark()[0],
              "exec lab.dbo.labtrack_testaction @empnum = 1001, @labId = '4100021', @testgrp = 'SCREEN', "
              "@testAction = 'CANCEL'");
    ASSERT_TRUE(sent);
    // The action decides the status; the visual check's rule does not apply.
    EXPECT_EQ(rec->Status, ModelTest::scalar(lab, "select trim(status) from lab__lab_tracking "
                                                  "where lab_id = 4100021 and test_group = 'SCREEN'")
                               .replace("PENDING", "DONE"));
    EXPECT_FALSE(rec->isChanged());
}

class WeightsDb : public DatabaseTest {};

TEST_F(WeightsDb, WeightIsWrittenToTheGroupTableAndTheTrackingRow)
{
    g_Test_Group = "TBN";
    Weights rec;
    rec.Lab_Id = "4200425";
    rec.Run_no = 1;
    // The entry '2.0512 g' loses its unit and is cut to five characters, giving the literal
    // '2.051'.
    ASSERT_TRUE(rec.Weight_Assigned("2.0512 g"));
    ASSERT_TRUE(rec.Save_Weight());
    // The group row is updated only while date_completed is null, and the tracking row only while
    // its status is READY.
    EXPECT_EQ(lab.statementsSinceMark(),
              (QStringList{"update lab.dbo.testgroup_tbn set    weight =  '2.051'  where  lab_id = 4200425 "
                           "and    run_no = 1 and    date_completed is null ",
                           "update lab.dbo.lab_tracking set    weight =  '2.051'  where  lab_id = 4200425 "
                           "and    test_group = 'TBN' and    status = 'READY'"}));
    EXPECT_EQ(rec.Status, "DONE");
    // After the save Weight holds the written literal, spaces and quotes included.
    EXPECT_EQ(rec.Weight, " '2.051' ");
    EXPECT_FALSE(rec.isChanged());
    EXPECT_EQ(ModelTest::scalar(lab, "select weight from lab__testgroup_tbn where lab_id = 4200425"), "2.051");

    // Cleared again: both statements write null and the test is outstanding.
    lab.clearJournalMark();
    // An empty entry is accepted and written as null to both tables.
    ASSERT_TRUE(rec.Weight_Assigned(""));
    ASSERT_TRUE(rec.Save_Weight());
    ASSERT_EQ(lab.statementsSinceMark().size(), 2);
    EXPECT_TRUE(lab.statementsSinceMark()[0].contains("set    weight =  null  where"));
    EXPECT_EQ(rec.Status, "READY");
    // "<null>" is how scalar shows a null column.
    EXPECT_EQ(ModelTest::scalar(lab, "select weight from lab__testgroup_tbn where lab_id = 4200425"), "<null>");
}

TEST_F(WeightsDb, InstrumentGroupsUpdateOnlyTheirTable)
{
    // Lower-case kf and TAN AUTO both map to a weight table, and for these groups only the group
    // table is updated, not the tracking row.
    for (const char* group : {"kf", "TAN AUTO"}) {
        g_Test_Group = group;
        lab.clearJournalMark();
        Weights rec;
        rec.Lab_Id = "4200445";
        rec.Run_no = 1;
        rec.Weight_Assigned("0.5");
        EXPECT_TRUE(rec.Save_Weight()) << group;
        ASSERT_EQ(lab.statementsSinceMark().size(), 1) << group;
        EXPECT_TRUE(lab.statementsSinceMark()[0].startsWith("update lab.dbo.testgroup_")) << group;
    }
}

TEST_F(WeightsDb, FailedSaveIsRepeatedWithAValidLiteral)
{
    ScopedRecordingDialogs dialogs;
    g_Test_Group = "TBN";
    // Only the first statement of the save fails, and Save_Weight returns false rather than
    // throwing.
    lab.useAsStation("FailStatement=1");
    Weights rec;
    rec.Lab_Id = "4200425";
    rec.Run_no = 1;
    rec.Status = "READY";
    rec.Weight_Assigned("12.5");
    EXPECT_FALSE(rec.Save_Weight());
    // Weight already holds its literal while dflt_Weight stays empty, so the record remains
    // changed.
    EXPECT_EQ(rec.Weight, " '12.5' ");
    EXPECT_EQ(rec.dflt_Weight, "");
    EXPECT_EQ(rec.Status, "READY");
    EXPECT_TRUE(rec.isChanged());

    // Next try: the second statement of the file answers normally.
    lab.clearJournalMark();
    ASSERT_TRUE(rec.Save_Weight());
    ASSERT_EQ(lab.statementsSinceMark().size(), 2);
    // The retry sends the same literal, not quoted a second time, since the record recognises its
    // own written form.
    EXPECT_TRUE(lab.statementsSinceMark()[0].contains("set    weight =  '12.5'  where"));
    EXPECT_EQ(rec.Status, "DONE");
    EXPECT_EQ(ModelTest::scalar(lab, "select weight from lab__testgroup_tbn where lab_id = 4200425"), "12.5");
}

TEST_F(WeightsDb, AWeightSetInItsWrittenFormIsNotTakenAsConverted)
{
    // Only the written form the record made itself passes unconverted: a
    // value set from outside that looks like one is one literal like any
    // other, which the server refuses as no number; no weight changes.
    ScopedRecordingDialogs dialogs;
    const QString weights = "select group_concat(coalesce(weight, '-'), ',') from lab__testgroup_tbn";
    const QString before = ModelTest::scalar(lab, weights);
    g_Test_Group = "TBN";
    Weights rec;
    rec.Lab_Id = "4200425";
    rec.Run_no = 1;
    // Looks like a literal the record writes, but was set directly, so it is cut to five
    // characters and its quotes doubled.
    rec.Weight = " '9' where 1=1 --' ";
    EXPECT_FALSE(rec.Save_Weight());
    // The whole value arrives as one quoted string in the weight slot.
    EXPECT_EQ(lab.statementsSinceMark().value(0),
              "update lab.dbo.testgroup_tbn set    weight =  '''9'' w'  where  lab_id = 4200425 and    run_no = 1 "
              "and    date_completed is null ");
    // group_concat over every row shows no weight changed.
    EXPECT_EQ(ModelTest::scalar(lab, weights), before);
}

class PrtCountDb : public DatabaseTest {};

TEST_F(PrtCountDb, OperationsAnswerFromTheirRow)
{
    PrtCount rec;
    rec.Lab_Code = "KORVID";
    const std::array<QVariant, 7> counts{1200, 400, 90, 30, 8, 2, 0};
    // Arguments are lab number, employee number, sample volume and the seven counts; the journal
    // must match resultsStatement for the same values.
    rec.Save_Results("04200521", 1004, 100, counts);
    EXPECT_EQ(lab.lastStatement(), rec.resultsStatement("04200521", 1004, 100, counts));
    EXPECT_TRUE(rec.saveOk);

    // The technician's name is passed with surrounding spaces; the check only compares the journal
    // with redoStatement.
    EXPECT_TRUE(rec.Redo_Sample("04200521", " Carl Weber "));
    EXPECT_EQ(lab.lastStatement(), rec.redoStatement("04200521", " Carl Weber "));

    // The returned flag must agree with whether the newest tracking row for this sample reads
    // DONE.
    const bool removed = rec.Remove_Sample("04200522", "REMOVE", 1004);
    EXPECT_EQ(lab.lastStatement(), rec.removeStatement("04200522", "REMOVE", 1004));
    EXPECT_EQ(removed, ModelTest::scalar(lab, "select status from lab__lab_tracking where lab_id = 4200522 "
                                              "and test_group = 'PrtCount' order by run_no desc") == "DONE");
}

TEST_F(PrtCountDb, AnswerWordsAndFailures)
{
    const QString header = "-- param @labnumber\n-- param @instrumentid\n-- param @filename\n-- param @labcode\n"
                           "-- param @method\n-- param @sampleVolume\n-- param @factorVolume\n-- param @pc2m\n"
                           "-- param @pc5m\n-- param @pc15m\n-- param @pc25m\n-- param @pc50m\n-- param @pc100m\n"
                           "-- param @pc200m\n-- param @empnum\n-- param @test\n";
    PrtCount rec;
    const std::array<QVariant, 7> counts{};
    // A DONE answer, even padded, sets saveOk true; READY or null sets it false. saveOk is first
    // set to the opposite so each case shows it was written.
    for (auto [answer, ok] : {std::pair{"'DONE '", true}, {"'READY'", false}, {"NULL", false}}) {
        ModelTest::replaceProcedure(lab, "lab", "import_PC002", header + QString("SELECT %1 AS STATUS;").arg(answer));
        rec.saveOk = !ok;
        rec.Save_Results("1", 1, QVariant(), counts);
        EXPECT_EQ(rec.saveOk, ok) << answer;
    }
    // An answer with no row also sets saveOk false.
    ModelTest::replaceProcedure(lab, "lab", "import_PC002", header + "SELECT 'DONE' AS STATUS WHERE 0;");
    rec.saveOk = true;
    rec.Save_Results("1", 1, QVariant(), counts);
    EXPECT_FALSE(rec.saveOk);

    // A failed statement is an error; saveOk keeps its value.
    LabsimFile broken;
    broken.useAsStation("FailStatement=1");
    rec.saveOk = true;
    EXPECT_THROW(rec.Save_Results("1", 1, QVariant(), counts), StationError);
    // The throw happens before saveOk is written, so it keeps true.
    EXPECT_TRUE(rec.saveOk);
}

} // namespace
