// Instrument batches: statement texts, the lists of a batch save, and the
// batch procedures of labsim.
#include "batches/batch.h"
#include "common/dialogs.h"
#include "common/station_error.h"
#include "shell/employee.h"
#include "shell/model_labsim.h"

#include <gtest/gtest.h>

namespace {

using ModelTest::DatabaseTest;

TEST(BatchStatements, Texts)
{
    // The statement builders trim their arguments, and the active-batch query always carries lab
    // code KORVID.
    EXPECT_EQ(Batch::activeBatchStatement(" KF "),
              "select  ibl.* from    labrack.dbo.instrument_batch_log ibl (nolock) "
              "Where   ibl.Date_Completed is null and     ibl.[fileName] is null and     test_group = 'KF' "
              "and     lab_code = 'KORVID' ");
    EXPECT_EQ(Batch::availableRacksStatement(" KF01 ", "KF"),
              "exec labrack.dbo.get_BatchRacks_Available @instrument_id = 'KF01', @test_group = 'KF'");
    EXPECT_EQ(Batch::batchSamplesStatement(QVariant(" 2 "), " KF01", "KORVID ", "KF"),
              "exec labrack.dbo.get_batch_samples @batch_id = 2, @lab_code = 'KORVID', @instrument_id = 'KF01', "
              "@test_group = 'KF'");
    // A batch id that is null, empty, blank or not a number is sent as null.
    for (const QVariant& none : {QVariant(), QVariant(""), QVariant("abc"), QVariant("  ")})
        EXPECT_TRUE(Batch::batchSamplesStatement(none, "KF01", "KORVID", "KF")
                        .startsWith("exec labrack.dbo.get_batch_samples @batch_id = null, "));
    EXPECT_EQ(Batch::deleteSampleStatement(3, " 2"), "exec labrack.dbo.set_Batch_Sample_del @batch_id = 3, @position =  2");
    EXPECT_EQ(Batch::closeBatchStatement(" 3 ", "KF01_1.txt"),
              "exec labrack.dbo.Set_Batch_Closed @batch_id = 3, @file_name = 'KF01_1.txt'");
}

TEST(BatchStatements, AddedSamplesAreTrimmedAndTolerant)
{
    Batch batch;
    // Sample fields are trimmed when added. Employee 1004 is kept because the sample has a weight.
    batch.Add_New_Batch_Sample(2, 1, " 4200442 ", " SAMPLE ", " 0.55 ", 1004);
    batch.Add_New_Batch_Sample(2, "x", QVariant(), QVariant(), QVariant(), 1004);
    ASSERT_EQ(batch.sample.size(), 2u);
    EXPECT_EQ(batch.sample[0].Position, 1);
    EXPECT_EQ(batch.sample[0].Sample_ID, QVariant("4200442"));
    EXPECT_EQ(batch.sample[0].Sample_Type, "SAMPLE");
    EXPECT_EQ(batch.sample[0].Weight, QVariant("0.55"));
    EXPECT_EQ(batch.sample[0].Emp_Num.toInt(), 1004);
    // A position that is no number is skipped; no weight means no employee.
    EXPECT_EQ(batch.sample[1].Position, 0);
    EXPECT_TRUE(batch.sample[1].Sample_ID.isNull());
    EXPECT_TRUE(batch.sample[1].Emp_Num.isNull());
    EXPECT_EQ(batch.sample[1].Batch_Id.toInt(), 2);

    // A default Instrument has no device: setting its status and resetting it both return false,
    // it is off, and its status is empty.
    Instrument instrument;
    EXPECT_FALSE(instrument.Set_DeviceStatus());
    EXPECT_FALSE(instrument.Reset());
    EXPECT_FALSE(instrument.is_On);
    EXPECT_EQ(instrument.Status, "");
}

class BatchDb : public DatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, then the current employee becomes 1004.
        DatabaseTest::SetUp();
        g_Current_Employee->Emp_Num = 1004;
    }
};

TEST_F(BatchDb, SaveRefusedWithoutAnInstrumentGroupOrSamples)
{
    Batch batch;
    batch.Add_New_Batch_Sample(QVariant(), 1, "4200445", "SAMPLE", "0.5", 1004);
    for (const char* group : {"TAN AUTO", "kf", "", "TBN"})
        EXPECT_FALSE(batch.Save_Batch(QVariant(), "B", "KF01", group)) << group;
    EXPECT_FALSE(batch.Save_Batch(QVariant(), "B", QVariant(), "KF"));
    Batch empty;
    empty.is_RackFull = true;
    // An empty batch is refused, and Save_Batch clears the rack-full flag it was given.
    EXPECT_FALSE(empty.Save_Batch(QVariant(), "B", "KF01", "KF"));
    EXPECT_FALSE(empty.is_RackFull);
    EXPECT_TRUE(lab.statementsSinceMark().isEmpty());
}

TEST_F(BatchDb, SaveSendsTheFourLists)
{
    ScopedRecordingDialogs dialogs;
    Batch batch;
    batch.Add_New_Batch_Sample(QVariant(), 1, "4200445", "SAMPLE", "0.52", 1004);
    batch.Add_New_Batch_Sample(QVariant(), 2, "4200446", "SAMPLE", QVariant(), 1004);
    // An empty batch id is sent as null, and the name and instrument are trimmed. Each list begins
    // with a comma and ends with two, so two samples give ',4200445,4200446,,'. The unweighed
    // sample sends an empty weight and an empty employee.
    ASSERT_TRUE(batch.Save_Batch("", " New batch ", " KF02 ", "KF")) << (dialogs->messages.empty()
                                                                         ? std::string()
                                                                         : dialogs->messages[0].text.toStdString());
    EXPECT_EQ(lab.statementsSinceMark(),
              QStringList{"exec labrack.dbo.set_batch_samples    @batch_id = null, @batch_name = 'New batch', "
                          "@sample_id = ',4200445,4200446,,', @sample_type = ',SAMPLE,SAMPLE,,', "
                          "@weight = ',0.52,,,', @emp_num = ',1004,,,', @instrument_id = 'KF02', "
                          "@test_group = 'KF', @lab_code = 'KORVID'"});
    EXPECT_FALSE(batch.Batch_Id.isNull());
    EXPECT_FALSE(batch.Batch.isEmpty());
    EXPECT_FALSE(batch.is_RackFull);
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(BatchDb, RackFullCountsSamplesWithoutIdentifier)
{
    // The header declares the procedure's parameters for labsim. The replacement body answers
    // error 0 with batch 9 and name B9 whatever it is sent.
    const QString header = "-- param @batch_id = null\n-- param @batch_name = null\n-- param @sample_id\n"
                           "-- param @sample_type\n-- param @weight = null\n-- param @emp_num = null\n"
                           "-- param @instrument_id\n-- param @test_group\n-- param @lab_code = 'KORVID'\n";
    ModelTest::replaceProcedure(lab, "labrack", "set_batch_samples",
                                header + "SELECT 0 AS ERROR, 9 AS BATCH_ID, 'B9' AS BATCH_NAME, '' AS MESSAGE;");
    struct Case {
        QList<QVariant> ids;
        bool full;
    };
    // One identified sample next to one with a null or blank identifier makes the rack full. Two
    // identified samples, or none identified, do not.
    const Case cases[] = {
        {{"1", "2"}, false},
        {{"1", QVariant()}, true},
        {{"1", "  "}, true},
        {{QVariant(), ""}, false},
    };
    for (const Case& c : cases) {
        Batch batch;
        for (const QVariant& id : c.ids)
            batch.Add_New_Batch_Sample(9, 1, id, "SAMPLE", QVariant(), QVariant());
        EXPECT_TRUE(batch.Save_Batch(9, "B9", "KF01", "TAN Auto"));
        EXPECT_EQ(batch.is_RackFull, c.full);
        EXPECT_EQ(batch.Batch_Id.toInt(), 9);
        EXPECT_EQ(batch.Batch, "B9");
    }

    // A weighed sample without employee gets an empty one in the list.
    Batch weighed;
    // The apostrophe in the type must come out doubled in the statement. The employee is cleared
    // afterwards to see how a weighed sample without one is sent.
    weighed.Add_New_Batch_Sample(9, 1, "1", "S'X", "0.5", 1004);
    weighed.sample[0].Emp_Num = QVariant();
    // Clearing the mark makes statementsSinceMark hold only the save that follows.
    lab.clearJournalMark();
    EXPECT_TRUE(weighed.Save_Batch(9, QVariant(), "KF01", "KF"));
    ASSERT_EQ(lab.statementsSinceMark().size(), 1);
    EXPECT_TRUE(lab.statementsSinceMark()[0].contains("@batch_id = 9, @batch_name = null, "));
    EXPECT_TRUE(lab.statementsSinceMark()[0].contains("@sample_type = ',S''X,,', "));
    EXPECT_TRUE(lab.statementsSinceMark()[0].contains("@emp_num = ',,,', "));
    EXPECT_EQ(weighed.sample[0].Emp_Num, QVariant(QString("")));

    // Error 5 with a message padded by spaces. The save must fail, show a single dialog with the
    // trimmed message, and leave the batch id null.
    ModelTest::replaceProcedure(lab, "labrack", "set_batch_samples",
                                header + "SELECT 5 AS ERROR, NULL AS BATCH_ID, NULL AS BATCH_NAME, "
                                         "' Batch is closed ' AS MESSAGE;");
    ScopedRecordingDialogs dialogs;
    Batch refused;
    refused.Add_New_Batch_Sample(9, 1, "1", "SAMPLE", QVariant(), QVariant());
    EXPECT_FALSE(refused.Save_Batch(9, "B9", "KF01", "KF"));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, "Error occured during save:\r\n\r\nBatch is closed");
    EXPECT_TRUE(refused.Batch_Id.isNull());
}

TEST_F(BatchDb, BatchSamplesReloadTheCollection)
{
    Batch batch;
    batch.Add_New_Batch_Sample(0, 9, "old", "X", QVariant(), QVariant());
    // The earlier sample at position 9 is dropped: the collection is rebuilt from the three rows
    // of batch 2.
    RecordSet rs = batch.Get_Batch_Samples(2, "KF01", "KORVID", "KF");
    ASSERT_EQ(batch.sample.size(), 3u);
    EXPECT_EQ(batch.sample[0].Sample_ID, QVariant("BLANK"));
    EXPECT_TRUE(batch.sample[0].Emp_Num.isNull()); // no weight
    EXPECT_EQ(batch.sample[1].Sample_ID, QVariant("4200442"));
    EXPECT_EQ(batch.sample[1].Emp_Num.toInt(), 1004);
    EXPECT_EQ(batch.sample[2].Position, 3);
    // The caller reads the answer from its first row.
    int rows = 0;
    for (; !rs.Eof(); rs.MoveNext())
        EXPECT_EQ(rs.Field("POSITION").toInt(), ++rows);
    EXPECT_EQ(rows, 3);
    rs.Close();
    // Exactly one statement was sent, the sample listing, with the same text the builder makes.
    const QString sent = Batch::batchSamplesStatement(2, "KF01", "KORVID", "KF");
    EXPECT_EQ(lab.statementsSinceMark(), (QStringList{sent}));

    // An unknown batch answers an error row: it is skipped.
    RecordSet none = batch.Get_Batch_Samples(77, "KF01", "KORVID", "KF");
    // Batch 77 is unknown, and the collection is emptied rather than keeping batch 2's samples.
    EXPECT_TRUE(batch.sample.empty());
    none.Close();

    RecordSet active = batch.get_active_batch("KF");
    ASSERT_FALSE(active.Eof());
    EXPECT_EQ(active.Field("batch_id").toInt(), 2);
    active.Close();
    RecordSet racks = batch.Get_Available_Racks("KF01", "KF");
    EXPECT_TRUE(racks.isOpen());
}

TEST_F(BatchDb, CloseAndDelete)
{
    ScopedRecordingDialogs dialogs;
    Batch batch;
    // A blank or null file name, or a batch id that is no number, is refused before any statement
    // is sent.
    EXPECT_FALSE(batch.Set_Batch_Closed(3, "   "));
    EXPECT_FALSE(batch.Set_Batch_Closed(3, QVariant()));
    EXPECT_FALSE(batch.Set_Batch_Closed("x", "f.txt"));
    EXPECT_TRUE(lab.statementsSinceMark().isEmpty());

    EXPECT_TRUE(batch.Set_Batch_Closed(" 3 ", " TAN01_1.txt "));
    EXPECT_EQ(lab.lastStatement(), "exec labrack.dbo.Set_Batch_Closed @batch_id = 3, @file_name = 'TAN01_1.txt'");
    // Closing batch 3 a second time fails and puts up one message.
    EXPECT_FALSE(batch.Set_Batch_Closed(3, "again.txt"));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_FALSE(dialogs->messages[0].text.isEmpty());

    EXPECT_TRUE(batch.Del_Sample_Position(2, 3));
    EXPECT_EQ(lab.lastStatement(), "exec labrack.dbo.set_Batch_Sample_del @batch_id = 2, @position = 3");
    // Deleting the same position again fails and adds a second message.
    EXPECT_FALSE(batch.Del_Sample_Position(2, 3));
    EXPECT_EQ(dialogs->messages.size(), 2u);

    // A failed statement answers no columns: false, and no row message.
    LabsimFile broken;
    // Switches the station's connection to a labsim whose every statement fails.
    broken.useAsStation("FailStatement=1");
    EXPECT_FALSE(batch.Del_Sample_Position(2, 1));
    EXPECT_EQ(dialogs->messages.size(), 2u);
}

} // namespace
