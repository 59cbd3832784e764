// The rack model without a database: positions, the station-word table and
// the statement texts of the rack queries.
#include "common/settings.h"
#include "racks/rack.h"
#include "records/prt_count.h"
#include "records/screen.h"
#include "records/weights.h"
#include "shell/employee.h"
#include "shell/session_globals.h"

#include <gtest/gtest.h>

namespace {

// Each test starts and ends with reset session globals, because tests write g_Current_Employee and
// other globals that outlive a single test.
class RackModel : public ::testing::Test {
protected:
    void SetUp() override { SessionGlobals::reset(); }
    void TearDown() override { SessionGlobals::reset(); }
};

TEST_F(RackModel, NewPositionIsBlankAndStoresValuesUnchanged)
{
    // A new position has empty strings, zero numbers, false flags and no record.
    RackPositions p;
    EXPECT_EQ(p.TargetWeight, "");
    EXPECT_EQ(p.Status, "");
    EXPECT_EQ(p.Lab_Id, "");
    EXPECT_EQ(p.Run_no, 0);
    EXPECT_EQ(p.Pos, 0);
    EXPECT_FALSE(p.isSaved);
    EXPECT_FALSE(p.doPicture);
    EXPECT_FALSE(p.Active);
    EXPECT_EQ(p.Rec, nullptr);
    p.Sample_Desc = "  WO 12 ";
    // Sample_Desc keeps its spaces: the position stores the value without trimming.
    EXPECT_EQ(p.Sample_Desc, "  WO 12 ");

    auto first = std::make_shared<Screen>();
    std::weak_ptr<Screen> watch = first;
    // Rec shares ownership of the record. After the test drops its own pointer, the position alone
    // keeps the Screen alive. Assigning another record releases it, and the weak pointer expires.
    p.Rec = first;
    first.reset();
    EXPECT_FALSE(watch.expired());
    p.Rec = std::make_shared<Weights>();
    EXPECT_TRUE(watch.expired());
}

TEST_F(RackModel, StationWordTable)
{
    using R = StationWordRules::Record;
    struct Case {
        const char* word;
        R record;
        const char* load;
        const char* samples;
        const char* priority;
    };
    // Words match exactly: lower case, a trailing space or an empty word give no record type and
    // no extra text. Only SCALE adds weight parameters; WEIGH makes a Weights record without them.
    // SPAT and VISUAL change only the outstanding racks query.
    const Case cases[] = {
        {"SCALE", R::Weights, ", @weight_required = 1, @showWeighed = 0 ", ", @weight_required = 1, @isWeighed = 0 ",
         ", 1, 0 "},
        {"WEIGH", R::Weights, "", "", ""},
        {"SPAT", R::Screen, "", ", @spat = -1, @visual = null ", ""},
        {"VISUAL", R::Screen, "", ", @spat = null, @visual = -1 ", ""},
        {"SCREEN", R::Screen, "", "", ""},
        {"SCREENING", R::Screen, "", "", ""},
        {"PC", R::PrtCount, "", "", ""},
        {"PARTICLE COUNT", R::PrtCount, "", "", ""},
        {"visual", R::None, "", "", ""},
        {"VISUAL ", R::None, "", "", ""},
        {"", R::None, "", "", ""},
    };
    for (const Case& c : cases) {
        const StationWordRules rules = StationWordRules::forWord(c.word);
        EXPECT_EQ(rules.record, c.record) << c.word;
        EXPECT_EQ(rules.rackLoadExtra, c.load) << c.word;
        EXPECT_EQ(rules.getSamplesExtra, c.samples) << c.word;
        EXPECT_EQ(rules.priorityInsert, c.priority) << c.word;
        // createRecord makes the record type of the word, or a null pointer for None.
        const auto record = rules.createRecord();
        switch (c.record) {
        case R::Screen: EXPECT_NE(std::dynamic_pointer_cast<Screen>(record), nullptr) << c.word; break;
        case R::Weights: EXPECT_NE(std::dynamic_pointer_cast<Weights>(record), nullptr) << c.word; break;
        case R::PrtCount: EXPECT_NE(std::dynamic_pointer_cast<PrtCount>(record), nullptr) << c.word; break;
        case R::None: EXPECT_EQ(record, nullptr) << c.word; break;
        }
    }
}

TEST_F(RackModel, StatementTexts)
{
    Rack rack;
    g_Current_Employee->Station = "VISUAL";
    // An empty priority is sent as @priority = null. The VISUAL extras are appended at the end.
    EXPECT_EQ(rack.getSamplesStatement("SCREEN", ""),
              "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , @priority = null"
              ", @spat = null, @visual = -1 ");
    // An empty test group leaves @test_group out altogether, and the priority is trimmed.
    EXPECT_EQ(rack.getSamplesStatement("", " RUSH "),
              "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @priority = 'RUSH', @spat = null, @visual = -1 ");
    // The lab code is trimmed. An empty test group is sent as null.
    EXPECT_EQ(rack.rackPriorityStatement(" KORVID ", "SCREEN"),
              "labrack.dbo.get_rack_priority 'KORVID' , 'SCREEN' , 0, 0, 0");
    EXPECT_EQ(rack.rackPriorityStatement("KORVID", ""), "labrack.dbo.get_rack_priority 'KORVID' , null, 0, 0, 0");
    EXPECT_EQ(rack.rackLoadStatement("R-01", " SCREEN "),
              "exec labrack.dbo.outstanding_rackTests @rack_desc = 'R-01', @test_group = 'SCREEN'");
    // The lab number is trimmed, and the lab code comes from the rack, not from the arguments.
    EXPECT_EQ(rack.sampleFoundStatement(QVariant(" 123 "), QVariant("SCREEN")),
              "exec labrack.dbo.Get_RackSample  @lab_number = '123', @lab_code = 'KORVID', @lab_id = null, "
              "@test_group = 'SCREEN', @weight_required = 0, @showWeighed = 0, @status = 'READY', @test = 'n' ");
    EXPECT_EQ(rack.outstandingTestsStatement(false), "select * from labrack.dbo.TBL_TestGroup_Count('KORVID',null) ");
    EXPECT_EQ(rack.outstandingTestsStatement(true),
              "select * from labrack.dbo.TBL_TestGroup_Count('KORVID',null) where isWeighed = 1 ");

    g_Current_Employee->Emp_Num = 17;
    // The employee number goes unquoted, and the spaces around the station are trimmed.
    g_Current_Employee->Station = " VISUAL ";
    rack.Rack_id = "42";
    EXPECT_EQ(rack.statusUpdateStatement("GET"),
              "exec labrack.dbo.rack_acquisition_upd @rack_id = 42, @emp_num = 17, @station = 'VISUAL', "
              "@action = 'GET'");
    EXPECT_TRUE(rack.statusUpdateStatement("PUT").endsWith("@action = 'PUT'"));

    g_Current_Employee->Station = "SCALE";
    // SCALE's priority insert ", 1, 0 " goes right after the test group, so the tail becomes 0, 0,
    // 1, 0 , 0.
    EXPECT_EQ(rack.rackPriorityStatement("KORVID", "TBN"),
              "labrack.dbo.get_rack_priority 'KORVID' , 'TBN' , 0, 0, 1, 0 , 0");
    // The quote inside the description is doubled, and SCALE's load extras follow the test group.
    EXPECT_EQ(rack.rackLoadStatement("R'1", "TBN"),
              "exec labrack.dbo.outstanding_rackTests @rack_desc = 'R''1', @test_group = 'TBN'"
              ", @weight_required = 1, @showWeighed = 0 ");
    EXPECT_EQ(rack.getSamplesStatement("TBN", ""),
              "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'TBN' , @priority = null"
              ", @weight_required = 1, @isWeighed = 0 ");
}

TEST_F(RackModel, OnlyUpperCaseActionsAreSent)
{
    Rack rack;
    rack.Rack_Status = "kept";
    // No connection is opened for a refused word, so this runs without one.
    for (const char* word : {"get", "put", "", "RELEASE"})
        EXPECT_FALSE(rack.Rack_Status_Update(word)) << word;
    EXPECT_EQ(rack.Rack_Status, "kept");
    // isRackLoggedOut(true) reports true for this rack, which was never acquired.
    EXPECT_TRUE(rack.isRackLoggedOut(true));
}

TEST_F(RackModel, EmptyPlacesForEachStationWord)
{
    for (const char* word : {"VISUAL", "SCALE", "PC", "OTHER"}) {
        g_Current_Employee->Station = word;
        Rack rack;
        // Rack_Set with a null row adds an empty place at the given index. Its record type follows
        // the station word, and an unknown word gives no record.
        rack.Rack_Set(nullptr, 0);
        rack.Rack_Set(nullptr, 1);
        ASSERT_EQ(rack.Pos.size(), 2u);
        const RackPositions& p = *rack.Pos[1];
        EXPECT_EQ(p.Pos, 1);
        EXPECT_EQ(p.Status, "");
        EXPECT_EQ(p.Lab_Id, "0");
        EXPECT_FALSE(p.Active);
        if (QString(word) == "OTHER") {
            EXPECT_EQ(p.Rec, nullptr);
        } else {
            ASSERT_NE(p.Rec, nullptr) << word;
            EXPECT_TRUE(p.Rec->isEmpty);
            EXPECT_EQ(p.Rec->Lab_Id, "0");
        }
        rack.Rack_id = "5";
        rack.Rack_Desc = "R";
        // Initialize_pos removes every place and clears the id and the description.
        rack.Initialize_pos();
        EXPECT_TRUE(rack.Pos.empty());
        EXPECT_EQ(rack.Rack_id, "");
        EXPECT_EQ(rack.Rack_Desc, "");
    }
}

TEST_F(RackModel, RackMadeBeforeLoginTakesTheStationConnectionString)
{
    // g_Conn_String is a global, so it is saved here and restored at the end.
    const QString saved = g_Conn_String;
    g_Conn_String = "DSN=set;UID=u;PWD=p;QuotedID=No";
    Rack kept;
    // A connection string that is already set is kept as it is.
    EXPECT_EQ(g_Conn_String, "DSN=set;UID=u;PWD=p;QuotedID=No");
    g_Conn_String.clear();
    Rack early;
    const StationSettings& settings = Settings::current();
    // An empty connection string is built from the current settings.
    EXPECT_EQ(g_Conn_String, ConnectionString::build(settings.dataSource, settings.user, settings.password));
    EXPECT_EQ(early.Lab_Code, "KORVID");
    g_Conn_String = saved;
}

TEST_F(RackModel, GlobalsStartValuesAndReset)
{
    EXPECT_EQ(g_Station_State, "IDLE");
    // exists() is false until the employee is reached through ->.
    EXPECT_FALSE(g_Current_Employee.exists());
    g_Current_Employee->Emp_Num = 5;
    EXPECT_EQ(g_Current_Rack->Lab_Code, "KORVID");
    g_Active_Pos = 3;
    g_Test_Group = "SCREEN";
    SessionGlobals::reset();
    EXPECT_FALSE(g_Current_Employee.exists());
    EXPECT_FALSE(g_Current_Rack.exists());
    // Reached again after the reset, the employee is a fresh one with Emp_Num -1.
    EXPECT_EQ(g_Current_Employee->Emp_Num, -1);
    EXPECT_EQ(g_Active_Pos, 0);
    EXPECT_EQ(g_Test_Group, "");

    // Set_Palette fills the colour globals. The form and place backgrounds share one colour.
    Set_Palette();
    EXPECT_EQ(clr_Form_Back, QColor(74, 80, 85));
    EXPECT_EQ(clr_Blue, QColor(0, 73, 127));
    EXPECT_EQ(clr_Pos_Back, QColor(74, 80, 85));
    EXPECT_EQ(clr_Panel_Fill, QColor(23, 49, 74));
    EXPECT_EQ(clr_Panel_Border, QColor(87, 99, 110));
    EXPECT_EQ(clr_Grey, QColor(91, 101, 110));
    EXPECT_EQ(clr_List_Back, QColor(44, 61, 77));
    EXPECT_EQ(clr_Black, QColor(0, 0, 0));
    EXPECT_EQ(clr_Gold, QColor(233, 176, 25));
    EXPECT_EQ(clr_White, QColor(255, 255, 255));
}

} // namespace
