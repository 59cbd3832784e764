// Values that statements write bare, outside quotes: whatever record or rack
// writes them, text that is not a whole number is refused before anything
// reaches the database.
#include "batches/batch.h"
#include "common/station_error.h"
#include "racks/rack.h"
#include "records/prt_count.h"
#include "records/screen.h"
#include "records/weights.h"
#include "shell/employee.h"
#include "shell/model_labsim.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs calls on batch, particle-count, screening, rack and weight records, each passing a
// non-integer value into a parameter the statement writes without quotes, and checks that each
// call throws a StationError naming that parameter. The journal mark is cleared before each call,
// so an empty journal afterwards proves the value was refused before any statement went out. A
// count of one batch position, read before and after all cases, confirms the table is untouched.
class NumberSlots : public ModelTest::DatabaseTest {};

// A screening record of a demo sample with a rating changed.
Screen changedScreen(const QString& labId)
{
    Screen rec;
    rec.Lab_Id = labId;
    rec.Lab_Code = "KORVID";
    rec.Run_no = 1;
    // Filling the visual ratings makes the record changed, so a save goes on to build its
    // statement instead of returning early as an unchanged record.
    rec.SetValues("VISUAL", true);
    return rec;
}

TEST_F(NumberSlots, TextThatIsNoWholeNumberIsRefusedBeforeAnythingIsSent)
{
    g_Current_Employee->Emp_Num = 1001;
    g_Current_Employee->Station = "VISUAL";
    const QString batchTwoPlaceThree =
        "select count(*) from labrack__instrument_batch_samples where batch_id = 2 and position = 3";
    const QString placeThreeBefore = ModelTest::scalar(lab, batchTwoPlaceThree);

    // Each case pairs the parameter name the error must mention with a call that puts non-integer
    // text into that slot: text followed by further parameters, a condition, a decimal, an
    // exponent or a null variant.
    const struct {
        const char* slot;
        std::function<void()> send;
    } cases[] = {
        {"@batch_id", [] { Batch().Del_Sample_Position("2, @position = 3 --", "9"); }},
        {"@position", [] { Batch().Del_Sample_Position(2, "3 or 1=1"); }},
        {"@batch_id", [] { Batch().Set_Batch_Closed("1.5", "KF01_1.txt"); }},
        {"@empnum", [] { PrtCount().Remove_Sample("04200522", "REMOVE", "1004, @labcode = 'X' --"); }},
        {"@empnum", [] { PrtCount().Remove_Sample("04200522", "REMOVE", QVariant()); }},
        {"@empnum",
         [] {
             Screen rec = changedScreen("4100021");
             // With a test action set, the save sends the action statement, whose @empnum slot is
             // the one under test here.
             rec.Test_Action = "CANCEL";
             rec.Save_Screen("1001, @testAction = 'X' --", "VISUAL");
         }},
        {"@labid", [] { changedScreen("4100021, @status_image = 0 --").Save_Screen(1001, "VISUAL"); }},
        {"@labid", [] { changedScreen("1e3").Get_Current_Results(); }},
        {"@rack_id",
         [] {
             Rack rack;
             rack.Rack_id = "1, @emp_num = 1005 --";
             rack.Rack_Status_Update("GET");
         }},
        {"lab_id",
         [] {
             // The weight record needs a test group with a weight table before it builds any
             // statement.
             g_Test_Group = "TBN";
             Weights rec;
             rec.Lab_Id = "4200425 or 1=1";
             rec.Weight_Assigned("12");
             rec.Save_Weight();
         }},
    };
    for (const auto& c : cases) {
        lab.clearJournalMark();
        try {
            c.send();
            // Reaching this line means the call returned normally, which counts as a failure for
            // that slot.
            ADD_FAILURE() << c.slot << ": no error";
        } catch (const StationError& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.slot) + " must be a whole number"))
                << c.slot << ": " << error.what();
        }
        // An empty list since the mark shows the refusal happened before anything was sent.
        EXPECT_EQ(lab.statementsSinceMark(), QStringList()) << c.slot;
    }
    // The batch position count matches its starting value, so no case deleted anything.
    EXPECT_EQ(ModelTest::scalar(lab, batchTwoPlaceThree), placeThreeBefore);
}

} // namespace
