// The rack model against labsim: loading shapes, acquisition, rack queries.
#include "common/clock.h"
#include "common/station_error.h"
#include "racks/rack.h"
#include "records/screen.h"
#include "shell/employee.h"
#include "shell/model_labsim.h"

#include <gtest/gtest.h>

namespace {

using ModelTest::DatabaseTest;

// Parameter header shared by every replacement body of outstanding_rackTests. Each parameter the
// load statement may send is declared here, and the optional ones have defaults, so a statement
// that leaves them out still matches.
const char* const kRackTestsHeader =
    "-- param @rack_desc\n-- param @test_group = null\n-- param @weight_required = 0\n"
    "-- param @showWeighed = null\n";

// One answer row of the rack load; values are SQL text ("NULL" for null).
struct Row {
    // The position is put into the SELECT as raw SQL and is also parsed with toInt to derive the
    // lab id. It must therefore be a number or the text NULL.
    QString position;
    // The defaults make a row that loads: READY status, null weight, picture flag 1, a receipt
    // time and run 1. Tests change only the column they examine.
    QString status = "'READY'";
    QString weight = "NULL";
    QString dopicture = "1";
    QString received = "'2026-11-21 07:43:00'";
    QString runNo = "1";
};

// Builds a procedure body that answers with one SELECT per row, joined by UNION ALL so the rows
// arrive in list order. Every row repeats the same rack columns: id 7, IN USE, user 1002, and a
// station with a trailing space that tests use to see what is trimmed.
QString rowsProcedure(const QList<Row>& rows)
{
    QString text = kRackTestsHeader;
    QStringList selects;
    for (const Row& r : rows) {
        // For example, position "3" gives lab id 4200003. The work order column then becomes '
        // 04200003', with its leading space kept in the SQL text.
        const QString lab = QString::number(4200000 + r.position.toInt());
        // The placeholders are filled in order: %1 position, %2 received, %3 weight, %4 status, %5
        // run number, %6 lab id and %7 picture flag. %6 appears twice, so the work order and the
        // lab id share one number.
        selects << QStringLiteral("SELECT 7 AS RACK_ID, 'IN USE' AS CURRENT_RACK_STATUS, 1002 AS CURR_USER, "
                                  "'SPAT ' AS CURR_STATION, %1 AS POSITION, %2 AS RECEIVED_DATETIME, "
                                  "%3 AS DESIRED_WEIGHT, %4 AS STATUS, ' RUSH ' AS PRIORITY, %5 AS RUN_NO, "
                                  "' 0%6' AS WORK_ORDER_NO, %6 AS LAB_ID, 'KORVID' AS LAB_CODE, ' HYD ' AS "
                                  "COMPONENT_CODE, %7 AS DOPICTURE")
                       .arg(r.position, r.received, r.weight, r.status, r.runNo, lab, r.dopicture);
    }
    // An empty list gets a SELECT filtered by WHERE 0. The answer then has columns but no row,
    // rather than an empty UNION that would not parse.
    if (selects.isEmpty())
        selects << "SELECT 7 AS RACK_ID, 1 AS POSITION WHERE 0";
    // The header lines come first, then the joined SELECTs, closed by one semicolon.
    return text + selects.join(" UNION ALL ") + ";";
}

// Fixture on the labsim database. SetUp sets station VISUAL and employee 1001, and statement texts
// and acquisitions below expect exactly those values.
class RackDb : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        g_Current_Employee->Station = "VISUAL";
        g_Current_Employee->Emp_Num = 1001;
    }
    void useRows(const QList<Row>& rows)
    {
        // Swaps the procedure inside the labrack database of this lab file, so the next Rack_Load
        // reads the given rows instead of the demo rack's.
        ModelTest::replaceProcedure(lab, "labrack", "outstanding_rackTests", rowsProcedure(rows));
    }
    // A manual clock, so the load time can be compared with clock->now() and moved with set().
    ScopedManualClock clock;
};

// The state Rack_Load gives a place that no usable row filled. The streamed place index names the
// place in failures. The ASSERT ends only this helper, so the Rec lines after it never run on a
// null or non-Screen record. Screen is expected because the station is VISUAL.
void expectEmptyPlace(const RackPositions& p, int place)
{
    EXPECT_EQ(p.Pos, place);
    EXPECT_EQ(p.Status, "") << place;
    EXPECT_EQ(p.Lab_Id, "0") << place;
    EXPECT_EQ(p.Run_no, 0) << place;
    EXPECT_FALSE(p.Active) << place;
    ASSERT_NE(std::dynamic_pointer_cast<Screen>(p.Rec), nullptr) << place;
    EXPECT_TRUE(p.Rec->isEmpty) << place;
    EXPECT_EQ(p.Rec->Lab_Id, "0") << place;
}

// No useRows here: the demo database's own procedure answers.
TEST_F(RackDb, DemoRackLoadsTwentyPlaces)
{
    Rack rack;
    rack.Rack_Desc = "SCR-0001";
    rack.Rack_Load(rack.Rack_Desc, " SCREEN ");
    // The description is quoted and the test group " SCREEN " is trimmed before it is sent.
    EXPECT_EQ(lab.statementsSinceMark(),
              QStringList{"exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0001', @test_group = 'SCREEN'"});
    ASSERT_EQ(rack.Pos.size(), 20u);
    EXPECT_EQ(rack.Rack_id, "1");
    EXPECT_EQ(rack.Rack_Desc, "SCR-0001");
    // Pos indexes count from 0, and each place's Pos equals its index.
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(rack.Pos[n]->Pos, n);
    // Places 8 and 17 (counted from 1) of the first demo rack hold no sample.
    expectEmptyPlace(*rack.Pos[7], 7);
    expectEmptyPlace(*rack.Pos[16], 16);
    const RackPositions& first = *rack.Pos[0];
    EXPECT_EQ(first.Lab_Id, "4100021");
    EXPECT_EQ(first.Sample_Desc, "04100021");
    EXPECT_EQ(first.Status, "READY");
    EXPECT_EQ(first.Init_Status, "READY");
    EXPECT_TRUE(first.Active);
    auto rec = std::dynamic_pointer_cast<Screen>(first.Rec);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Lab_Id, "4100021");
    EXPECT_EQ(rec->Lab_Code, "KORVID");
    EXPECT_EQ(rec->Run_no, 1);
    EXPECT_EQ(rec->Status, "READY");
    EXPECT_FALSE(rec->isEmpty);
    // Each record knows where it stands, for whatever it keeps of its work.
    EXPECT_EQ(rec->where.rack, "SCR-0001");
    EXPECT_EQ(rec->where.workOrder, "04100021");
    // The first, a middle and the last place each carry their own index as where.place.
    for (int n : {0, 7, 19})
        EXPECT_EQ(rack.Pos[n]->Rec->where.place, n);
    // The clock stands before every receipt: the rack date is the load time.
    EXPECT_EQ(rack.Rack_Date, clock->now());

    // With the clock moved past every receipt, the rack date becomes the earliest receipt. The
    // date is the smaller of the load time and the earliest receipt time.
    clock->set(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    rack.Rack_Load("SCR-0001", "SCREEN");
    EXPECT_EQ(rack.Rack_Date, QDateTime(QDate(2026, 11, 21), QTime(7, 43)));
}

// Positions in the answer count from 1 and indexes from 0: rows 1 and 3 fill indexes 0 and 2.
// Every place missing from the answer is still created, empty.
TEST_F(RackDb, RowsForPlacesOneAndThreeOnly)
{
    Row a;
    a.position = "1";
    Row b;
    b.position = "3";
    useRows({a, b});
    Rack rack;
    rack.Rack_Load("X", "SCREEN");
    ASSERT_EQ(rack.Pos.size(), 20u);
    EXPECT_EQ(rack.Pos[0]->Lab_Id, "4200001");
    expectEmptyPlace(*rack.Pos[1], 1);
    EXPECT_EQ(rack.Pos[2]->Lab_Id, "4200003");
    for (int n = 3; n < 20; ++n)
        expectEmptyPlace(*rack.Pos[n], n);
    // The rack-level fields come from the answer's rack columns, not from the description passed
    // in.
    EXPECT_EQ(rack.Rack_id, "7");
    EXPECT_EQ(rack.Rack_Status, "IN USE");
    EXPECT_EQ(rack.Curr_User.toInt(), 1002);
    EXPECT_EQ(rack.Curr_Station, "SPAT "); // not trimmed
    const RackPositions& p = *rack.Pos[2];
    // Priority and Component_Code are trimmed, and the record gets the same trimmed priority.
    EXPECT_EQ(p.Priority, "RUSH");
    EXPECT_EQ(p.Component_Code, "HYD");
    EXPECT_EQ(p.Sample_Desc, " 04200003"); // not trimmed
    EXPECT_EQ(p.Rec->Priority, "RUSH");
}

// The preset id, status and user show that an empty answer clears the rack fields rather than
// keeping old ones.
TEST_F(RackDb, NoRowGivesTwentyEmptyPlaces)
{
    useRows({});
    Rack rack;
    rack.Rack_id = "99";
    rack.Rack_Status = "old";
    rack.Curr_User = 5;
    rack.Rack_Load("NOTHING", "SCREEN");
    ASSERT_EQ(rack.Pos.size(), 20u);
    for (int n = 0; n < 20; ++n)
        expectEmptyPlace(*rack.Pos[n], n);
    EXPECT_EQ(rack.Rack_id, "");
    EXPECT_EQ(rack.Rack_Status, "");
    // Curr_User becomes a QVariant holding an empty string, which differs from a null QVariant.
    EXPECT_EQ(rack.Curr_User, QVariant(QString("")));
    EXPECT_EQ(rack.Rack_Date, clock->now());
}

// More rows than 20 widen the rack: the place count follows the answer, here 24, and the last
// place is index 23.
TEST_F(RackDb, TwentyFourRowsGiveTwentyFourPlaces)
{
    QList<Row> rows;
    for (int p = 1; p <= 24; ++p) {
        Row r;
        r.position = QString::number(p);
        rows << r;
    }
    useRows(rows);
    Rack rack;
    rack.Rack_Load("BIG", "SCREEN");
    ASSERT_EQ(rack.Pos.size(), 24u);
    EXPECT_EQ(rack.Pos[23]->Pos, 23);
    EXPECT_EQ(rack.Pos[23]->Lab_Id, "4200024");
}

TEST_F(RackDb, RowValuesBecomePositionValues)
{
    struct Case {
        const char* status;
        const char* weight;
        const char* dopicture;
        const char* received;
        QString expectStatus;
        QString expectWeight;
        bool expectPicture;
    };
    // PENDING is stored as DONE, and ' DONE ' is trimmed to DONE. A null weight becomes "", and '
    // 25 ' becomes "25". The picture flag is true only for 1, so both 0 and 2 give false. A null
    // receipt time does not stop the row from loading.
    const Case cases[] = {
        {"'PENDING'", "NULL", "1", "'2026-11-21 07:43:00'", "DONE", "", true},
        {"' DONE '", "' 25 '", "0", "NULL", "DONE", "25", false},
        {"'READY'", "22.5", "2", "'2026-11-21 07:43:00'", "READY", "22.5", false},
    };
    for (const Case& c : cases) {
        Row r;
        r.position = "1";
        r.status = c.status;
        r.weight = c.weight;
        r.dopicture = c.dopicture;
        r.received = c.received;
        useRows({r});
        Rack rack;
        rack.Rack_Load("X", "SCREEN");
        ASSERT_EQ(rack.Pos.size(), 20u);
        const RackPositions& p = *rack.Pos[0];
        // Status, Init_Status and the record's Status all receive the same mapped value.
        EXPECT_EQ(p.Status, c.expectStatus) << c.status;
        EXPECT_EQ(p.Init_Status, c.expectStatus) << c.status;
        EXPECT_EQ(p.Rec->Status, c.expectStatus) << c.status;
        EXPECT_EQ(p.TargetWeight, c.expectWeight) << c.weight;
        EXPECT_EQ(p.doPicture, c.expectPicture) << c.dopicture;
    }
}

TEST_F(RackDb, ReceiptTimesSetTheRackDate)
{
    // The clock is set between the two receipt times.
    clock->set(QDateTime(QDate(2026, 11, 25), QTime(12, 0)));
    Row later;
    later.position = "1";
    later.received = "'2026-12-01 08:00:00'";
    Row earlier;
    earlier.position = "2";
    earlier.received = "'2026-11-24 06:15:30'";
    useRows({later});
    Rack rack;
    rack.Rack_Load("X", "SCREEN");
    // The only receipt is later than the clock, so the load time wins.
    EXPECT_EQ(rack.Rack_Date, clock->now());
    useRows({later, earlier});
    rack.Rack_Load("X", "SCREEN");
    // The earlier receipt now lies before the clock and becomes the date, although its row comes
    // second.
    EXPECT_EQ(rack.Rack_Date, QDateTime(QDate(2026, 11, 24), QTime(6, 15, 30)));
}

TEST_F(RackDb, UnusableRowsAreLeftOutAndTheOthersKept)
{
    Row good1;
    good1.position = "1";
    Row nullStatus;
    nullStatus.position = "2";
    nullStatus.status = "NULL";
    Row nullRun;
    nullRun.position = "3";
    nullRun.runNo = "NULL";
    Row nullPosition;
    nullPosition.position = "NULL";
    Row good4;
    good4.position = "4";
    Row nullPicture;
    nullPicture.position = "5";
    nullPicture.dopicture = "NULL";
    // A null status, run number, position or picture flag drops that row alone. Rows after a
    // dropped one, like position 4, still load.
    useRows({good1, nullStatus, nullRun, nullPosition, good4, nullPicture});
    Rack rack;
    rack.Rack_Load("X", "SCREEN");
    ASSERT_EQ(rack.Pos.size(), 20u);
    EXPECT_EQ(rack.Pos[0]->Lab_Id, "4200001");
    expectEmptyPlace(*rack.Pos[1], 1);
    expectEmptyPlace(*rack.Pos[2], 2);
    EXPECT_EQ(rack.Pos[3]->Lab_Id, "4200004");
    expectEmptyPlace(*rack.Pos[4], 4);
}

TEST_F(RackDb, UnreadableValueFailsTheLoadOnlyInTheFirstRow)
{
    // A run number that does not fit or is not a number: in the first row
    // the load fails to the caller; in a later row that row is left out. A
    // null (first row or not) only leaves its row out.
    struct Case {
        const char* runNo;
        bool inFirstRow;
        bool throws;
    };
    const Case cases[] = {
        {"40000", true, true},   {"'abc'", true, true},   {"NULL", true, false},
        {"40000", false, false}, {"'abc'", false, false}, {"NULL", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.runNo).arg(c.inFirstRow ? "first" : "later").toStdString());
        Row bad;
        bad.position = c.inFirstRow ? "1" : "2";
        bad.runNo = c.runNo;
        Row good;
        good.position = c.inFirstRow ? "2" : "1";
        useRows(c.inFirstRow ? QList<Row>{bad, good} : QList<Row>{good, bad});
        Rack rack;
        // Preset values make the reset after a failed load visible.
        rack.Rack_Status = "old";
        rack.Rack_Date = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        if (c.throws) {
            EXPECT_THROW(rack.Rack_Load("X", "SCREEN"), StationError);
            // After the throw the rack is not left half loaded. It holds 20 empty places, no id,
            // no status and no user, and its date is the load time.
            ASSERT_EQ(rack.Pos.size(), 20u);
            for (int n = 0; n < 20; ++n)
                expectEmptyPlace(*rack.Pos[n], n);
            EXPECT_EQ(rack.Rack_id, "");
            EXPECT_EQ(rack.Rack_Status, "");
            EXPECT_EQ(rack.Curr_User, QVariant(QString("")));
            EXPECT_EQ(rack.Rack_Date, clock->now());
            continue;
        }
        rack.Rack_Load("X", "SCREEN");
        ASSERT_EQ(rack.Pos.size(), 20u);
        EXPECT_EQ(rack.Rack_id, "7");
        // The good row's lab id is 4200000 plus its position. With badPlace 0 the good row is
        // position 2, giving 4200002; with badPlace 1 it is 4200001.
        const int badPlace = c.inFirstRow ? 0 : 1;
        expectEmptyPlace(*rack.Pos[badPlace], badPlace);
        EXPECT_EQ(rack.Pos[1 - badPlace]->Lab_Id, QString::number(4200000 + 2 - badPlace));
    }

    // An answer that lacks a column of the rack itself fails the same way.
    ModelTest::replaceProcedure(lab, "labrack", "outstanding_rackTests",
                                QString(kRackTestsHeader) + "SELECT 7 AS RACK_ID, 1 AS POSITION;");
    // The answer here has only RACK_ID and POSITION. Even after the throw the rack still holds its
    // 20 places.
    Rack rack;
    EXPECT_THROW(rack.Rack_Load("X", "SCREEN"), StationError);
    EXPECT_EQ(rack.Pos.size(), 20u);
    EXPECT_EQ(rack.Rack_id, "");
}

TEST_F(RackDb, AnswerBreakingOffKeepsWhatWasRead)
{
    QList<Row> rows;
    for (int p = 1; p <= 5; ++p) {
        Row r;
        r.position = QString::number(p);
        rows << r;
    }
    useRows(rows);
    // The answer breaks off after two rows. The load keeps those two, throws nothing, and fills
    // the remaining places empty.
    lab.useAsStation("DropAfterRows=2");
    Rack rack;
    rack.Rack_Load("X", "SCREEN");
    ASSERT_EQ(rack.Pos.size(), 20u);
    EXPECT_EQ(rack.Pos[0]->Lab_Id, "4200001");
    EXPECT_EQ(rack.Pos[1]->Lab_Id, "4200002");
    for (int n = 2; n < 20; ++n)
        expectEmptyPlace(*rack.Pos[n], n);
}

TEST_F(RackDb, FailedLoadGivesEmptyPlacesAndNoIdentifier)
{
    // A statement that fails, and a connection that cannot be opened, after
    // a rack that did load: the caller hears of both (an answer that never
    // came must not pass for a rack without samples).
    for (const char* failure : {"FailStatement=1", "FailConnect=1"}) {
        Rack rack;
        rack.Rack_Load("SCR-0001", "SCREEN");
        ASSERT_EQ(rack.Rack_id, "1") << failure;
        // Set by hand so that its clearing by the failed load shows.
        rack.Rack_Status = "IN USE";
        // A second lab file put in use as the station's data source with the failure option. The
        // rack was loaded from the working file just before.
        LabsimFile broken;
        broken.useAsStation(failure);
        EXPECT_THROW(rack.Rack_Load("SCR-0002", "SCREEN"), StationError) << failure;
        ASSERT_EQ(rack.Pos.size(), 20u) << failure;
        for (int n = 0; n < 20; ++n)
            expectEmptyPlace(*rack.Pos[n], n);
        EXPECT_EQ(rack.Rack_id, "") << failure;
        EXPECT_EQ(rack.Rack_Status, "") << failure;
        EXPECT_EQ(rack.Curr_Station, "") << failure;
    }
}

TEST_F(RackDb, ARackWithoutAnIdentifierIsNeitherAcquiredNorReleased)
{
    Rack rack;
    for (const char* id : {"", "  "}) {
        rack.Rack_id = id;
        // A blank or all-space id refuses both GET and PUT before anything is sent.
        EXPECT_FALSE(rack.Rack_Status_Update("GET"));
        EXPECT_FALSE(rack.Rack_Status_Update("PUT"));
    }
    EXPECT_EQ(lab.statementsSinceMark(), QStringList()) << "no statement with an empty @rack_id";
}

TEST_F(RackDb, AcquisitionGrantedRefusedAndReleased)
{
    Rack rack;
    rack.Rack_Load("SCR-0001", "SCREEN");
    // Moves the mark so that only the acquisition statement is compared.
    lab.clearJournalMark();
    ASSERT_TRUE(rack.Rack_Status_Update("GET"));
    // The rack id goes unquoted, and the employee and station come from SetUp.
    EXPECT_EQ(lab.statementsSinceMark(),
              QStringList{"exec labrack.dbo.rack_acquisition_upd @rack_id = 1, @emp_num = 1001, "
                          "@station = 'VISUAL', @action = 'GET'"});
    // A granted GET records this station's user and station on the rack.
    EXPECT_EQ(rack.Curr_User.toInt(), 1001);
    EXPECT_EQ(rack.Curr_Station, "VISUAL");
    EXPECT_TRUE(rack.Rack_Status_Update("PUT"));

    // The fifth demo rack is held by 1002 at the water station.
    rack.Rack_Load("SCR-0005", "SCREEN");
    // A rack held elsewhere refuses GET. The holder is taken from the answer, and Rack_Status
    // receives its message.
    EXPECT_FALSE(rack.Rack_Status_Update("GET"));
    EXPECT_EQ(rack.Curr_User.toInt(), 1002);
    EXPECT_EQ(rack.Curr_Station, "SPAT");
    EXPECT_FALSE(rack.Rack_Status.isEmpty());
}

TEST_F(RackDb, AcquisitionAnswersWithNullsOrNoRow)
{
    // Parameters of the replacement acquisition procedure; only @station has a default.
    const QString header = "-- param @rack_id\n-- param @emp_num\n-- param @station = null\n-- param @action\n";
    Rack rack;
    rack.Rack_id = "7";
    rack.Rack_Status = "before";
    ModelTest::replaceProcedure(lab, "labrack", "rack_acquisition_upd",
                                header + "SELECT 1 AS ERROR, NULL AS CURR_USER, NULL AS CURR_STATION, "
                                         "NULL AS MESSAGE;");
    // ERROR 1 refuses, and its null user, station and message all become empty strings.
    EXPECT_FALSE(rack.Rack_Status_Update("GET"));
    EXPECT_EQ(rack.Curr_User, QVariant(QString("")));
    EXPECT_EQ(rack.Curr_Station, "");
    EXPECT_EQ(rack.Rack_Status, "");

    ModelTest::replaceProcedure(lab, "labrack", "rack_acquisition_upd",
                                header + "SELECT NULL AS ERROR, 1005 AS CURR_USER, ' SCALE ' AS CURR_STATION, "
                                         "'Held' AS MESSAGE;");
    // A null ERROR also refuses. The holder is still taken over, the station trimmed, and the
    // message becomes the status.
    EXPECT_FALSE(rack.Rack_Status_Update("GET"));
    EXPECT_EQ(rack.Curr_User.toInt(), 1005);
    EXPECT_EQ(rack.Curr_Station, "SCALE");
    EXPECT_EQ(rack.Rack_Status, "Held");

    ModelTest::replaceProcedure(lab, "labrack", "rack_acquisition_upd",
                                header + "SELECT 0 AS ERROR, NULL AS CURR_USER, NULL AS CURR_STATION, "
                                         "'Yours' AS MESSAGE;");
    // ERROR 0 grants. With the user column null, Curr_User becomes the current employee, 1001.
    EXPECT_TRUE(rack.Rack_Status_Update("PUT"));
    EXPECT_EQ(rack.Curr_User.toInt(), 1001);
    EXPECT_EQ(rack.Rack_Status, "Yours");

    ModelTest::replaceProcedure(lab, "labrack", "rack_acquisition_upd",
                                header + "SELECT 0 AS ERROR WHERE 0;");
    rack.Rack_Status = "kept";
    EXPECT_FALSE(rack.Rack_Status_Update("GET"));
    EXPECT_EQ(rack.Rack_Status, "kept");
    EXPECT_EQ(rack.Curr_User.toInt(), 1001);
}

TEST_F(RackDb, RackQueries)
{
    Rack rack;
    RecordSet racks = rack.Get_Samples("SCREEN", "");
    ASSERT_FALSE(racks.Eof());
    EXPECT_FALSE(racks.Field("RACK_DESC").toString().isEmpty());
    racks.Close();

    // The priority query for a lab code and test group answers with at least one priority.
    RecordSet priorities = rack.Get_Rack_Priority("KORVID", "SCREEN");
    ASSERT_FALSE(priorities.Eof());
    EXPECT_FALSE(priorities.Field("PRIORITY").isNull());
    priorities.Close();

    rack.Rack_Desc = "current";
    // A found sample gives its rack's description. An unknown one gives the current Rack_Desc,
    // which stays unchanged.
    EXPECT_EQ(rack.Sample_Found("04100021", "SCREEN"), "SCR-0001");
    EXPECT_EQ(rack.Sample_Found("99999999", "SCREEN"), "current");
    EXPECT_EQ(rack.Rack_Desc, "current");

    // Each query sent exactly the text its statement builder returns, so the builders' own tests
    // cover these texts.
    EXPECT_EQ(lab.statementsSinceMark(),
              (QStringList{rack.getSamplesStatement("SCREEN", ""), rack.rackPriorityStatement("KORVID", "SCREEN"),
                           rack.sampleFoundStatement("04100021", "SCREEN"),
                           rack.sampleFoundStatement("99999999", "SCREEN")}));
    // The count query opens a set even with the weighed filter off.
    RecordSet counts = rack.Rack_Outstanding_Tests(false);
    EXPECT_TRUE(counts.isOpen());
}

TEST_F(RackDb, RackHoldingTellsNoRackFromAFailedQuestion)
{
    Rack rack;
    rack.Rack_Desc = "current";
    EXPECT_EQ(rack.Rack_Holding("04100021", "SCREEN"), "SCR-0001");
    // Unlike Sample_Found, an unknown sample gives "" rather than the current description.
    EXPECT_EQ(rack.Rack_Holding("99999999", "SCREEN"), "");
    // A statement that never ran is not "no rack holds it".
    LabsimFile broken;
    broken.useAsStation("FailStatement=1");
    EXPECT_THROW(rack.Rack_Holding("04100021", "SCREEN"), StationError);
}

TEST_F(RackDb, ASampleFoundWithoutARackDescriptionKeepsTheCurrentRack)
{
    // The parameters of the replacement Get_RackSample, in the order sampleFoundStatement sends
    // them.
    const QString header = "-- param @lab_number = null\n-- param @lab_code = 'KORVID'\n-- param @lab_id = null\n"
                           "-- param @test_group = null\n-- param @weight_required = 0\n-- param @showWeighed = 0\n"
                           "-- param @status = null\n-- param @test = 'N'\n";
    Rack rack;
    rack.Rack_Desc = "SCR-0003";
    // A null and an all-space description are both treated as no description.
    for (const char* desc : {"NULL", "'   '"}) {
        ModelTest::replaceProcedure(lab, "labrack", "Get_RackSample",
                                    header + QString("SELECT %1 AS RACK_DESC, 4100021 AS LAB_ID;").arg(desc));
        EXPECT_EQ(rack.Sample_Found("04100021", "SCREEN"), "SCR-0003") << desc;
    }
}

} // namespace
