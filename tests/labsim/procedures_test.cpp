// The laboratory's procedures, views and tables on the demo database: every
// statement the station sends, written out as the station builds it, must
// answer the columns the station reads (with the types it expects), and the
// behaviour a laboratory relies on: password check, rack acquisition under
// a race, screening save and readback, weights, particle counts, batches.

#include "core/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace labsim;

// A seeded demo database in its own folder. The demo file is built once per
// process and copied for each test, so every test starts from the same data.
class DemoFile {
public:
    // The process id and a per-process counter give each instance its own folder. An old folder
    // with the same name is removed first, because copy_file with default options throws when the
    // target exists.
    DemoFile()
    {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path()
            / ("labsim_procs_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "lab.db").string();
        std::filesystem::copy_file(templatePath(), path_);
    }
    // Uses the error_code overload of remove_all, so a folder that cannot be removed does not
    // throw from the destructor.
    ~DemoFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }

    // Opens the copy with Administrator access. On failure it records the error and answers null,
    // and callers stop with ASSERT_TRUE(db).
    std::unique_ptr<Database> open() const
    {
        std::string error;
        auto db = Database::open(path_, Access::Administrator, &error);
        if (!db)
            ADD_FAILURE() << "open " << path_ << ": " << error;
        return db;
    }

private:
    // The static lambda runs once per process, on the first DemoFile. It creates and seeds the
    // demo file that every instance copies. If creating or seeding fails, the failure is recorded
    // and the path is still answered, without the atexit cleanup.
    static std::string templatePath()
    {
        static const std::string path = [] {
            const auto dir = std::filesystem::temp_directory_path()
                / ("labsim_procs_template_" + std::to_string(getpid()));
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            const std::string file = (dir / "demo.db").string();
            std::string error;
            if (!createDatabase(file, &error) || !seedDemo(file, &error)) {
                ADD_FAILURE() << "demo database: " << error;
                return file;
            }
            // Removes the template folder when the process exits. It is registered only after the
            // demo file was built.
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(std::filesystem::temp_directory_path()
                                                / ("labsim_procs_template_" + std::to_string(getpid())),
                                            ec);
            });
            return file;
        }();
        return path;
    }

    // Folder of this instance, removed whole by the destructor.
    std::filesystem::path dir_;
    // The copied database inside dir_, the file tests open.
    std::string path_;
};

// Renders a cell the way the expectations are written. Null becomes "NULL", integers are printed
// in full and text is left as it is. Reals use %g, so 12.5 gives "12.5" and 0.48 gives "0.48", but
// 1000000.0 would give "1e+06".
std::string text(const Cell& cell)
{
    if (!cell)
        return "NULL";
    if (const auto* i = std::get_if<std::int64_t>(&*cell))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&*cell)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", *d);
        return buffer;
    }
    return std::get<std::string>(*cell);
}

// The cast to unsigned char keeps bytes above 127 within the range std::tolower accepts.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The station matches column names without regard to case.
std::optional<std::size_t> columnIndex(const ResultSet& rs, const std::string& name)
{
    // Answers the first matching column, so a duplicate name is found only once.
    for (std::size_t i = 0; i < rs.columns.size(); ++i)
        if (lower(rs.columns[i].name) == lower(name))
            return i;
    return std::nullopt;
}

// One line per diagnostic as "[sqlState] (nativeError) message", for failure output.
std::string diagnostics(const Answer& a)
{
    std::string out;
    for (const Diagnostic& d : a.diagnostics)
        out += "[" + d.sqlState + "] (" + std::to_string(d.nativeError) + ") " + d.message + "\n";
    return out;
}

// The answer's last result set; a failed statement or one without a result
// set fails the test.
const ResultSet& rows(const Answer& a)
{
    // The static empty set lets this answer a reference even when there is no result set. The
    // EXPECTs record the failure and the caller goes on.
    static const ResultSet none;
    EXPECT_FALSE(a.failed) << diagnostics(a);
    EXPECT_FALSE(a.results.empty()) << diagnostics(a);
    return a.results.empty() ? none : a.results.back();
}

// A missing column or row yields a "<no column in row n>" text that matches no expected value. The
// test then fails with a readable message instead of indexing out of range.
std::string value(const ResultSet& rs, std::size_t row, const std::string& column)
{
    const auto c = columnIndex(rs, column);
    if (!c || row >= rs.rows.size())
        return "<no " + column + " in row " + std::to_string(row) + ">";
    return text(rs.rows[row][*c]);
}

// Names a column type for EXPECT_STREQ output. "?" covers a value outside the four listed.
const char* typeName(ColumnType t)
{
    switch (t) {
    case ColumnType::Integer: return "Integer";
    case ColumnType::Real: return "Real";
    case ColumnType::Text: return "Text";
    case ColumnType::DateTime: return "DateTime";
    }
    return "?";
}

// One checked column of a station statement's answer.
struct Expect {
    std::string column;
    std::string firstRow;  // the value in the first row as text; "NULL" for null
    // When empty, only the value is checked, not the column type.
    std::optional<ColumnType> type = std::nullopt;
};

// One statement the station sends, with what its answer must contain.
struct StationStatement {
    // Also becomes the test name, with every non-alphanumeric character replaced.
    std::string what;
    std::string sql;
    std::vector<std::string> reads;  // columns the station reads
    std::vector<Expect> expect;      // key values of the first row
    // Exact number of rows in the last result set.
    std::size_t rowCount;
};

// One-letter aliases keep the expectation table short.
constexpr auto I = ColumnType::Integer;
constexpr auto T = ColumnType::Text;
constexpr auto D = ColumnType::DateTime;
constexpr auto R = ColumnType::Real;

// Built once. Each entry's index is the parameter of one AnswersTheColumnsTheStationReads
// instance.
const std::vector<StationStatement>& stationStatements()
{
    // The SQL is kept exactly as sent, including runs of spaces, missing spaces such as "'N'and"
    // and "(nolock)where", (nolock) hints and calls without exec. The engine must accept each form
    // as it stands.
    static const std::vector<StationStatement> table = {
        {"login",
         "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'tom2002', @labcode = 'KORVID'",
         {"EMP_NUM", "ISADMIN", "FIRSTNAME", "LASTNAME", "Vyr_Func"},
         {{"EMP_NUM", "1002", I}, {"ISADMIN", "0", I}, {"FIRSTNAME", "Tom", T}, {"LASTNAME", "Hill", T},
          {"Vyr_Func", "SCREENING", T}},
         1},
        {"employee list of a group with its supervisors",
         "select * from   pelmo.dbo.view_employees(nolock) where  lab_code = 'KORVID' and    dismissed = 'N'"
         "and    (func_group is not null and func_group = 'SCREENING') union select * "
         "from   pelmo.dbo.view_employees(nolock)where  emp_num in ( select  distinct supervisor_id "
         "from    pelmo.dbo.view_employees(nolock) where   lab_code = 'KORVID' "
         "and     (func_group is not null and func_group = 'SCREENING') and    dismissed = 'N')"
         "Order by    job_desc, full_name ",
         {"emp_num", "lab_code", "dismissed", "func_group", "supervisor_id", "job_desc", "full_name"},
         {{"emp_num", "1007", I}, {"full_name", "Frank Moss"}, {"job_desc", "Laboratory Manager"}},
         4},
        {"employee list with dismissed, no group",
         "select * from   pelmo.dbo.view_employees(nolock) where  lab_code = 'KORVID' Order by    job_desc, "
         "full_name ",
         {"emp_num", "full_name"},
         {{"full_name", "Frank Moss"}},
         8},
        {"work instruction",
         "select * from sop.dbo.documents (nolock) where charindex('SCREEN;', Test_Group) > 0",
         {"DOC_ID", "DOC_TYPE"},
         {{"DOC_ID", "LWI-0107", T}, {"DOC_TYPE", "pdf", T}},
         1},
        {"work instruction without a document type",
         "select * from sop.dbo.documents (nolock) where charindex('TBN;', Test_Group) > 0",
         {"DOC_ID", "DOC_TYPE"},
         {{"DOC_TYPE", "NULL"}},
         1},
        {"rack load",
         "exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0002', @test_group = 'SCREEN'",
         {"RACK_ID", "CURRENT_RACK_STATUS", "CURR_USER", "CURR_STATION", "POSITION", "RECEIVED_DATETIME",
          "DESIRED_WEIGHT", "STATUS", "PRIORITY", "RUN_NO", "WORK_ORDER_NO", "LAB_ID", "LAB_CODE",
          "COMPONENT_CODE", "DOPICTURE"},
         {{"RACK_ID", "2", I}, {"CURRENT_RACK_STATUS", "AVAILABLE", T}, {"CURR_USER", "NULL", I},
          {"CURR_STATION", "NULL", T}, {"POSITION", "1", I}, {"RECEIVED_DATETIME", "2026-11-22 07:43:00", D},
          {"DESIRED_WEIGHT", "NULL"}, {"STATUS", "READY", T}, {"PRIORITY", "RUSH", T}, {"RUN_NO", "1", I},
          {"WORK_ORDER_NO", "04100041", T}, {"LAB_ID", "4100041", I}, {"LAB_CODE", "KORVID", T},
          {"COMPONENT_CODE", "TRN", T}, {"DOPICTURE", "2", I}},
         18},
        {"rack load of a held rack",
         "exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0005', @test_group = 'SCREEN'",
         {"RACK_ID", "CURRENT_RACK_STATUS", "CURR_USER", "CURR_STATION"},
         {{"RACK_ID", "5"}, {"CURRENT_RACK_STATUS", "IN USE BY Tom Hill AT SPAT"}, {"CURR_USER", "1002", I},
          {"CURR_STATION", "SPAT", T}},
         18},
        {"rack load at a scale: unweighed tests of a weighed group",
         "exec labrack.dbo.outstanding_rackTests @rack_desc = 'TBN-0001', @test_group = 'TBN', "
         "@weight_required = 1, @showWeighed = 0 ",
         {"RACK_ID", "POSITION", "DESIRED_WEIGHT", "STATUS"},
         {{"RACK_ID", "21"}, {"POSITION", "4"}, {"DESIRED_WEIGHT", "2.00"}},
         9},
        {"rack load of an unknown rack",
         "exec labrack.dbo.outstanding_rackTests @rack_desc = 'NO-SUCH', @test_group = 'SCREEN'",
         {"RACK_ID", "POSITION"},
         {},
         0},
        {"acquire a free rack",
         "exec labrack.dbo.rack_acquisition_upd @rack_id = 1, @emp_num = 1001, @station = 'VISUAL', "
         "@action = 'GET'",
         {"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"},
         {{"ERROR", "0", I}, {"CURR_USER", "1001", I}, {"CURR_STATION", "VISUAL", T},
          {"MESSAGE", "Rack SCR-0001 acquired by Anna Berg (1001) at VISUAL", T}},
         1},
        {"acquire a rack held by another",
         "exec labrack.dbo.rack_acquisition_upd @rack_id = 5, @emp_num = 1001, @station = 'VISUAL', "
         "@action = 'GET'",
         {"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"},
         {{"ERROR", "1"}, {"CURR_USER", "1002"}, {"CURR_STATION", "SPAT"},
          {"MESSAGE", "Rack SCR-0005 is in use by Tom Hill (1002) at SPAT"}},
         1},
        {"release by the holder",
         "exec labrack.dbo.rack_acquisition_upd @rack_id = 5, @emp_num = 1002, @station = 'SPAT', "
         "@action = 'PUT'",
         {"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"},
         {{"ERROR", "0"}, {"CURR_USER", "NULL"}, {"CURR_STATION", "NULL"}, {"MESSAGE", "Rack SCR-0005 released"}},
         1},
        {"outstanding racks, visual station",
         "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , @priority = null, "
         "@spat = null, @visual = -1 ",
         {"RACK_DESC", "RACK_ID"},
         {{"RACK_DESC", "SCR-0001", T}, {"RACK_ID", "1", I}},
         11},
        {"outstanding racks with retests",
         "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , @priority = 'RETEST', "
         "@spat = null, @visual = -1 ",
         {"RACK_DESC", "RACK_ID"},
         {{"RACK_DESC", "SCR-0001"}},
         5},
        {"outstanding racks of one priority",
         "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , @priority = 'CRITICAL', "
         "@spat = null, @visual = -1 ",
         {"RACK_DESC", "RACK_ID"},
         {{"RACK_DESC", "SCR-0003"}},  // the critical sample of SCR-0002 had its visual check
         7},
        {"outstanding racks, scale",
         "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'TBN' , @priority = null, "
         "@weight_required = 1, @isWeighed = 0 ",
         {"RACK_DESC", "RACK_ID"},
         {{"RACK_DESC", "TBN-0001"}, {"RACK_ID", "21"}},
         1},
        {"outstanding racks of every group",
         "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @priority = null",
         {"RACK_DESC", "RACK_ID"},
         {{"RACK_DESC", "KF-0001"}},
         17},
        {"priorities of a test group",
         "labrack.dbo.get_rack_priority 'KORVID' , 'SCREEN' , 0, 0, 0",
         {"PRIORITY"},
         {{"PRIORITY", "RETEST", T}},
         4},
        {"priorities without a test group",
         "labrack.dbo.get_rack_priority 'KORVID' , null, 0, 0, 0",
         {"PRIORITY"},
         {{"PRIORITY", "RETEST"}},
         4},
        {"priorities at a scale",
         "labrack.dbo.get_rack_priority 'KORVID' , 'TBN' , 0, 0, 1, 0 , 0",
         {"PRIORITY"},
         {{"PRIORITY", "RUSH"}},
         2},
        {"rack of a sample",
         "exec labrack.dbo.Get_RackSample  @lab_number = '04100063', @lab_code = 'KORVID', @lab_id = null, "
         "@test_group = 'SCREEN', @weight_required = 0, @showWeighed = 0, @status = 'READY', @test = 'n' ",
         {"RACK_DESC"},
         {{"RACK_DESC", "SCR-0003", T}},
         1},
        {"rack of a sample whose test is finished",
         "exec labrack.dbo.Get_RackSample  @lab_number = '04100241', @lab_code = 'KORVID', @lab_id = null, "
         "@test_group = 'SCREEN', @weight_required = 0, @showWeighed = 0, @status = 'READY', @test = 'n' ",
         {"RACK_DESC"},
         {},
         0},
        {"outstanding work per test group",
         "select * from labrack.dbo.TBL_TestGroup_Count('KORVID',null) ",
         {"TEST_GROUP", "isWeighed"},
         {{"TEST_GROUP", "KF"}, {"isWeighed", "0"}},
         12},
        {"outstanding weighed work per test group",
         "select * from labrack.dbo.TBL_TestGroup_Count('KORVID',null) where isWeighed = 1 ",
         {"TEST_GROUP", "isWeighed"},
         {{"TEST_GROUP", "KF"}, {"isWeighed", "1"}},
         5},
        {"current screening results",
         "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100042, @labcode = 'KORVID', "
         "@status = 'READY', @histories = 'N'",
         {"APPEARANCE", "BABBITT", "DEBRIS", "DIRT", "H2O_EMUL", "H2O_FREE", "ODOR", "PRECIPITATE", "SILT",
          "WHITE_METAL", "STATUS_IMAGE", "STATUS_VISUAL", "STATUS_SPAT"},
         {{"APPEARANCE", "NORML", T}, {"SILT", "VLITE", T}, {"H2O_FREE", "NULL"}, {"STATUS_VISUAL", "0", I},
          {"STATUS_SPAT", "-1", I}, {"STATUS_IMAGE", "-1", I}},
         1},
        {"save screening results",
         "exec lab.dbo.tgrp_Screen_upd @labid = 4100021, @saveaction = 'UPDATE', @testgroup = 'SCREEN', "
         "@white_metal = 'NONE' , @babbitt = 'NONE' , @precipitate = 'NONE' , @silt = 'NONE' , "
         "@debris = 'NONE' , @dirt = 'NONE' , @appearance = 'NORML' , @odor = 'NORML' , @h2o_emul = null, "
         "@h2o_free = null, @completed = 'N', @runno = 1, @status_visual = 0, @status_spat = -1, "
         "@status_image = -1",
         {"LAB_STATUS", "SAMPLE_PRIORITY"},
         {{"LAB_STATUS", "READY", T}, {"SAMPLE_PRIORITY", "NORMAL", T}},
         1},
        {"screening test action",
         "exec lab.dbo.labtrack_testaction @empnum = 1001, @labId = '4100023', @testgrp = 'SCREEN', "
         "@testAction = 'HOLD'",
         {"LAB_STATUS", "SAMPLE_PRIORITY"},
         {{"LAB_STATUS", "PENDING"}, {"SAMPLE_PRIORITY", "NORMAL"}},
         1},
        {"repeat a particle count",
         "exec Lab.dbo.labtrack_inserttest  @labnumber = '04200521', @labcode = 'KORVID', "
         "@testgrp = 'PrtCount', @class = 'REDO', @comments = 'Test inserted by technician (Tom Hill)',"
         "@return_status = 'Y'",
         {"STATUS"},
         {{"STATUS", "READY", T}},
         1},
        {"import a particle count",
         "exec Lab.dbo.import_PC002 @labnumber = '04200522', @instrumentid = 'PC002', "
         "@filename = 'USER_INTERFACE', @labcode = 'KORVID', @method = 'ISO4406', @sampleVolume = '10', "
         "@factorVolume = 1, @pc2m = '1200', @pc5m = '', @pc15m = '30', @pc25m = '4', @pc50m = '1', "
         "@pc100m = '0', @pc200m = '0', @empnum = 1002, @test = 'N' ",
         {"STATUS"},
         {{"STATUS", "DONE"}},
         1},
        {"particle count test action",
         "exec lab.dbo.labtrack_testaction @labnumber = '04200523', @empnum = 1002, @labcode = 'KORVID', "
         "@testgrp = 'PrtCount', @testaction = 'CANCEL' ",
         {"LAB_STATUS"},
         {{"LAB_STATUS", "DONE"}},
         1},
        {"open batches",
         "select  ibl.* from    labrack.dbo.instrument_batch_log ibl (nolock) Where   ibl.Date_Completed is null "
         "and     ibl.[fileName] is null and     test_group = 'KF' and     lab_code = 'KORVID' ",
         {"batch_id", "batch_name", "fileName", "Date_Completed"},
         {{"batch_id", "2", I}, {"batch_name", "KF-20261128-01"}, {"Date_Created", "2026-11-28 08:30:00", D}},
         1},
        {"racks available for a batch",
         "exec labrack.dbo.get_BatchRacks_Available @instrument_id = 'KF01', @test_group = 'KF'",
         {"RACK_ID", "RACK_DESC"},
         {{"RACK_DESC", "KF-0001"}},
         1},
        {"samples of a batch",
         "exec labrack.dbo.get_batch_samples @batch_id = 2, @lab_code = 'KORVID', @instrument_id = 'KF01', "
         "@test_group = 'KF'",
         {"ERROR", "BATCH_ID", "POSITION", "SAMPLE_ID", "SAMPLE_TYPE", "WEIGHT"},
         {{"ERROR", "0", I}, {"BATCH_ID", "2", I}, {"POSITION", "1", I}, {"SAMPLE_ID", "BLANK", T},
          {"SAMPLE_TYPE", "BLANK", T}, {"WEIGHT", "NULL", R}},
         3},
        {"samples of a batch that does not exist",
         "exec labrack.dbo.get_batch_samples @batch_id = 77, @lab_code = 'KORVID', @instrument_id = 'KF01', "
         "@test_group = 'KF'",
         {"ERROR", "MESSAGE"},
         {{"ERROR", "1"}, {"MESSAGE", "Batch 77 does not exist"}},
         1},
        {"samples proposed for a new batch",
         "exec labrack.dbo.get_batch_samples @batch_id = null, @lab_code = 'KORVID', @instrument_id = 'KF02', "
         "@test_group = 'KF'",
         {"ERROR", "BATCH_ID", "POSITION", "SAMPLE_ID", "SAMPLE_TYPE", "WEIGHT"},
         {{"ERROR", "0"}, {"BATCH_ID", "NULL"}, {"POSITION", "1"}, {"SAMPLE_ID", "4200444"}},
         7},
        {"take a sample out of a batch",
         "exec labrack.dbo.set_Batch_Sample_del @batch_id = 2, @position = 3",
         {"ERROR", "MESSAGE"},
         {{"ERROR", "0", I}, {"MESSAGE", "Sample removed from position 3 of batch KF-20261128-01", T}},
         1},
        {"close a batch",
         "exec labrack.dbo.Set_Batch_Closed @batch_id = 3, @file_name = 'TAN01_20261128_01.txt'",
         {"ERROR", "MESSAGE"},
         {{"ERROR", "0"}, {"MESSAGE", "Batch TANA-20261128-01 closed"}},
         1},
        {"save a new batch",
         "exec labrack.dbo.set_batch_samples    @batch_id = null, @batch_name = null, "
         "@sample_id = ',4200444,4200445,,', @sample_type = ',SAMPLE,SAMPLE,,', @weight = ',0.51,,,', "
         "@emp_num = ',1004,,,', @instrument_id = 'KF02', @test_group = 'KF', @lab_code = 'KORVID'",
         {"ERROR", "BATCH_ID", "BATCH_NAME", "MESSAGE"},
         {{"ERROR", "0", I}, {"BATCH_ID", "4", I}},
         1},
    };
    // Returned by reference, so the row count used to instantiate the suite and the lookups inside
    // each test read the same table.
    return table;
}

// The parameter is an index into stationStatements().
class StationStatementTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StationStatementTest, AnswersTheColumnsTheStationReads)
{
    // Each instance runs one table entry.
    const StationStatement& s = stationStatements()[GetParam()];
    SCOPED_TRACE(s.what + ": " + s.sql);
    // A fresh copy per entry. Acquisitions, saves and batch changes made by one entry cannot
    // change what another entry expects.
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    const Answer answer = db->execute(s.sql);
    // rows() records a failure when the statement failed or answered no result set, and yields an
    // empty set.
    const ResultSet& rs = rows(answer);
    // Presence is checked without regard to case, as the station matches names.
    for (const std::string& column : s.reads)
        EXPECT_TRUE(columnIndex(rs, column)) << "missing column " << column;
    // Entries with a row count of 0 list no expected values, since value() on row 0 would only
    // answer its placeholder.
    EXPECT_EQ(rs.rows.size(), s.rowCount);
    for (const Expect& e : s.expect) {
        // Values compare as text. For example, an integer 1002 becomes "1002", and a null becomes
        // "NULL".
        EXPECT_EQ(value(rs, 0, e.column), e.firstRow) << e.column;
        const auto c = columnIndex(rs, e.column);
        // The type is compared only when the entry gives one and the column exists. A missing
        // column was already reported above.
        if (e.type && c) {
            EXPECT_STREQ(typeName(rs.columns[*c].type), typeName(*e.type)) << e.column;
        }
    }
}

// One test per table entry. The name generator turns "acquire a free rack" into
// "acquire_a_free_rack", so each entry's description must stay distinct after replacement.
INSTANTIATE_TEST_SUITE_P(Station, StationStatementTest,
                         ::testing::Range<std::size_t>(0, stationStatements().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (char c : stationStatements()[info.param].what)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Runs a statement that must succeed and answers its last result set.
ResultSet run(Database& db, const std::string& sql)
{
    // Failure is an EXPECT, so the test goes on. With no result set an empty ResultSet is
    // answered, and row counts and value() then report the gap.
    const Answer a = db.execute(sql);
    EXPECT_FALSE(a.failed) << sql << "\n" << diagnostics(a);
    return a.results.empty() ? ResultSet{} : a.results.back();
}

// Doubles each single quote so the password stays inside its SQL literal. For example, o'neil3 is
// sent as 'o''neil3'.
std::string login(const std::string& password, const std::string& labCode)
{
    std::string quoted;
    for (char c : password)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = '" + quoted + "', @labcode = '"
        + labCode + "'";
}

// A row appears only for the right password of an employee who is not dismissed and belongs to the
// given laboratory.
TEST(ValidatePassword, AcceptsOnlyAnActiveEmployeeOfTheLaboratory)
{
    // One login attempt and the employee number expected back.
    struct Case {
        const char* password;
        const char* labCode;
        const char* empNum;  // nullptr: no row
    };
    // "o'neil" is a prefix of a real password. The last entry is sent quoted like any password, so
    // it is just a wrong one.
    const Case cases[] = {
        {"o'neil3", "KORVID", "1003"},    // a single quote inside the password
        {"anna1001", "KORVID", "1001"},
        {"dan5005", "KORVID", nullptr},   // dismissed
        {"hans2001", "KORVID", nullptr},  // employee of another laboratory
        {"hans2001", "OTHERLAB", "2001"},
        {"anna1001", "OTHERLAB", nullptr},
        {"anna1002", "KORVID", nullptr},  // wrong password
        {"o'neil", "KORVID", nullptr},
        {"", "KORVID", nullptr},
        {"' or '1'='1", "KORVID", nullptr},
    };
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // All attempts share one file, since a login changes nothing the later ones read.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.labCode);
        const ResultSet rs = run(*db, login(c.password, c.labCode));
        // A match must answer exactly one row; a refusal must answer an empty result set, not
        // fail.
        if (c.empNum) {
            ASSERT_EQ(rs.rows.size(), 1u);
            EXPECT_EQ(value(rs, 0, "EMP_NUM"), c.empNum);
        } else {
            EXPECT_TRUE(rs.rows.empty());
        }
    }
    // Flag and function come from the same row as the employee number. An employee without a
    // function answers a null Vyr_Func.
    EXPECT_EQ(value(run(*db, login("anna1001", "KORVID")), 0, "ISADMIN"), "1");
    EXPECT_EQ(value(run(*db, login("gina8008", "KORVID")), 0, "Vyr_Func"), "NULL");
}

// The stored employee row and the view must not hold the password as text.
TEST(ValidatePassword, StoresNoPasswordInTheClear)
{
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // Employee 1003 logs in with o'neil3 above. No cell of its row, integers included as text, may
    // contain "neil3".
    const ResultSet rs = run(*db, "select * from pelmo.dbo.employees where emp_num = 1003");
    ASSERT_EQ(rs.rows.size(), 1u);
    for (const auto& cell : rs.rows[0])
        EXPECT_EQ(text(cell).find("neil3"), std::string::npos);
    // The view exposes no column whose name contains pw_ in any case.
    for (const Column& c : run(*db, "select * from pelmo.dbo.view_employees where emp_num = 1003").columns)
        EXPECT_EQ(lower(c.name).find("pw_"), std::string::npos) << c.name;
}

// The demo offers every case the rack screen draws differently.
TEST(DemoData, HoldsEveryKindOfPlace)
{
    // Each check is a count query over the seeded demo, compared with the number the rack screen
    // cases need.
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // One count query and its expected text.
    struct Check {
        const char* what;
        const char* sql;  // answers one row with one count
        const char* expected;
    };
    // Counts over racks, places, statuses, priorities, runs, picture wishes, receipt times,
    // weights, work order numbers and held racks.
    const Check checks[] = {
        {"screening racks", "select count(*) as n from labrack.dbo.racks where test_group = 'SCREEN'", "12"},
        {"racks with empty places",
         "select count(*) as n from labrack.dbo.racks r where r.test_group = 'SCREEN' and "
         "(select count(*) from labrack.dbo.rack_positions p where p.rack_id = r.rack_id) < 20",
         "9"},
        {"places beyond 20", "select count(*) as n from labrack.dbo.rack_positions where position > 20", "0"},
        {"status words",
         "select count(distinct status) as n from lab.dbo.lab_tracking where test_group = 'SCREEN'", "3"},
        {"priority words",
         "select count(distinct priority) as n from lab.dbo.lab_tracking where test_group = 'SCREEN' and "
         "priority in ('NORMAL', 'RUSH', 'CRITICAL', 'URGENT', 'RETEST')",
         "5"},
        {"third runs", "select count(*) as n from lab.dbo.lab_tracking where run_no = 3 and status = 'READY'",
         "2"},
        {"second runs", "select count(*) as n from lab.dbo.lab_tracking where run_no = 2 and status = 'READY'",
         "4"},
        {"picture wishes", "select count(distinct dopicture) as n from lab.dbo.samples", "3"},
        {"receipt time missing on a rack",
         "select count(*) as n from lab.dbo.samples s, labrack.dbo.rack_positions p "
         "where p.lab_id = s.lab_id and s.received_datetime is null",
         "1"},
        {"screening tests with and without target weight",
         "select count(distinct desired_weight is null) as n from lab.dbo.lab_tracking "
         "where test_group = 'SCREEN'",
         "2"},
        {"work orders not of 8 digits starting with 0",
         "select count(*) as n from lab.dbo.samples where length(work_order_no) <> 8 "
         "or work_order_no not glob '0[0-9][0-9][0-9][0-9][0-9][0-9][0-9]'",
         "0"},
        {"held racks", "select count(*) as n from labrack.dbo.racks where curr_user is not null", "1"},
    };
    // Every check query names its count n, and value() finds it in row 0.
    for (const Check& c : checks)
        EXPECT_EQ(value(run(*db, c.sql), 0, "n"), c.expected) << c.what;
}

// Builds the station's rack acquisition call. The station name is placed inside quotes as given.
std::string acquire(int rack, int emp, const std::string& station, const std::string& action)
{
    return "exec labrack.dbo.rack_acquisition_upd @rack_id = " + std::to_string(rack)
        + ", @emp_num = " + std::to_string(emp) + ", @station = '" + station + "', @action = '" + action + "'";
}

// Walks one rack through GET and PUT by two employees and two stations. Each answer gives an error
// code and the holder after the step.
TEST(RackAcquisition, FollowsTheHolder)
{
    // One call and its expected answer.
    struct Step {
        int emp;
        const char* station;
        const char* action;
        // Codes seen here: 0 granted or released, 1 held by someone else, 2 PUT by someone who is
        // not the holder. 3 (an unknown rack) and 4 (an unknown action) come after the loop.
        const char* error;
        // "NULL" when the rack is free after the step.
        const char* holder;
        const char* holderStation;
    };
    // Rack 3 starts free.
    const Step steps[] = {
        {1001, "VISUAL", "GET", "0", "1001", "VISUAL"},
        {1001, "VISUAL", "GET", "0", "1001", "VISUAL"},  // again: still granted
        {1002, "VISUAL", "GET", "1", "1001", "VISUAL"},  // another employee
        {1001, "SPAT", "GET", "1", "1001", "VISUAL"},    // same employee, other station
        {1002, "VISUAL", "PUT", "2", "1001", "VISUAL"},  // not the holder: nothing released
        {1001, "VISUAL", "PUT", "0", "NULL", "NULL"},
        {1001, "VISUAL", "PUT", "0", "NULL", "NULL"},    // a free rack stays free
        {1002, "SPAT", "GET", "0", "1002", "SPAT"},
    };
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // Steps share one file, so each one starts from the holder the previous step left.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.emp) + " " + s.station + " " + s.action);
        const ResultSet rs = run(*db, acquire(3, s.emp, s.station, s.action));
        ASSERT_EQ(rs.rows.size(), 1u);
        EXPECT_EQ(value(rs, 0, "ERROR"), s.error);
        EXPECT_EQ(value(rs, 0, "CURR_USER"), s.holder);
        EXPECT_EQ(value(rs, 0, "CURR_STATION"), s.holderStation);
        EXPECT_NE(value(rs, 0, "MESSAGE"), "NULL");
        // The rack load reports the same holder.
        const ResultSet load = run(*db, "exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0003', "
                                        "@test_group = 'SCREEN'");
        EXPECT_EQ(value(load, 0, "CURR_USER"), s.holder);
    }
    // Rack 99 answers error 3, and an action other than GET or PUT answers error 4.
    EXPECT_EQ(value(run(*db, acquire(99, 1001, "VISUAL", "GET")), 0, "ERROR"), "3");
    EXPECT_EQ(value(run(*db, acquire(3, 1002, "SPAT", "TAKE")), 0, "ERROR"), "4");
}

// The station name is cut to the parameter's length in characters, not bytes.
TEST(RackAcquisition, AStationNameLongerThanItsParameterIsCut)
{
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // The parameter holds 20 characters (the second-last one here takes
    // two bytes); half a megabyte of name (a statement holds at most one)
    // is cut, not stored whole.
    const std::string name = "STATION-NUMBER-1\xc3\xa9XYZ" + std::string(1 << 19, 'x');
    // A GET by employee 1001 on rack 3, which the FollowsTheHolder test shows starts free.
    const ResultSet rs = run(*db, acquire(3, 1001, name, "GET"));
    ASSERT_EQ(rs.rows.size(), 1u);
    // The cut name is not an error: the rack is granted.
    EXPECT_EQ(value(rs, 0, "ERROR"), "0");
    // All 21 bytes survive, so the é is kept whole.
    EXPECT_EQ(value(rs, 0, "CURR_STATION"), "STATION-NUMBER-1\xc3\xa9XYZ");
}

// Two connections to the same file ask for rack 4 at the same moment. Exactly one must be granted,
// and both answers must name the same holder.
TEST(RackAcquisition, TwoStationsRacingForOneRackOneWins)
{
    DemoFile file;
    // Separate Database objects, one per thread, so the race happens between connections.
    auto first = file.open();
    auto second = file.open();
    ASSERT_TRUE(first && second);
    // Twenty rounds give the race several chances to interleave differently.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Both threads wait at the barrier and start their calls together.
        std::barrier start(2);
        // Each result is written by only one thread and read only after both joins.
        ResultSet a, b;
        std::thread one([&] {
            start.arrive_and_wait();
            a = run(*first, acquire(4, 1001, "VISUAL", "GET"));
        });
        std::thread two([&] {
            start.arrive_and_wait();
            b = run(*second, acquire(4, 1002, "VISUAL", "GET"));
        });
        one.join();
        two.join();
        ASSERT_EQ(a.rows.size(), 1u);
        ASSERT_EQ(b.rows.size(), 1u);
        // Exactly one answer has ERROR 0. NE on the two flags fails both when both won and when
        // neither did.
        const bool firstWon = value(a, 0, "ERROR") == "0";
        const bool secondWon = value(b, 0, "ERROR") == "0";
        EXPECT_NE(firstWon, secondWon) << value(a, 0, "MESSAGE") << " / " << value(b, 0, "MESSAGE");
        // Both answers name the same holder: the winner.
        const std::string winner = firstWon ? "1001" : "1002";
        EXPECT_EQ(value(a, 0, "CURR_USER"), winner);
        EXPECT_EQ(value(b, 0, "CURR_USER"), winner);
        // The winner releases the rack with its own connection, so the next round starts from a
        // free rack.
        Database& holder = firstWon ? *first : *second;
        EXPECT_EQ(value(run(holder, acquire(4, firstWon ? 1001 : 1002, "VISUAL", "PUT")), 0, "ERROR"), "0");
    }
}

// Builds the station's screening save for run 1. `codes` needs ten entries. An empty code is sent
// as an unquoted null; any other code is quoted with a trailing space, so with an empty codes[8]
// the text holds "@h2o_emul = null, ". `statuses` is appended as given.
std::string saveScreen(int labId, const std::vector<std::string>& codes, const std::string& completed,
                       const std::string& statuses)
{
    // codes in the station's order: white metal, babbitt, precipitate, silt,
    // debris, dirt, appearance, odor, h2o emul, h2o free ("" = null)
    static const char* names[] = {"@white_metal = ", "@babbitt = ", "@precipitate = ", "@silt = ",
                                  "@debris = ",      "@dirt = ",    "@appearance = ",  "@odor = ",
                                  "@h2o_emul = ",    "@h2o_free = "};
    std::string sql = "exec lab.dbo.tgrp_Screen_upd @labid = " + std::to_string(labId)
        + ", @saveaction = 'UPDATE', @testgroup = 'SCREEN', ";
    for (std::size_t i = 0; i < 10; ++i)
        sql += names[i] + (codes[i].empty() ? std::string("null") : "'" + codes[i] + "' ") + ", ";
    return sql + "@completed = '" + completed + "', @runno = 1, " + statuses;
}

// Current READY screening results for one laboratory, without earlier runs.
std::string query(int labId)
{
    return "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = " + std::to_string(labId)
        + ", @labcode = 'KORVID', @status = 'READY', @histories = 'N'";
}

// Saves one set of ratings on sample 4100021. The answer's status and priority must follow from
// the ratings and the completed flag. The ratings must read back into the right columns, and the
// rack must show the same status and priority.
TEST(ScreenSave, WritesTheRatingsAndAnswersTheNewStatus)
{
    // Ratings in saveScreen's order, the completed flag, and the status and priority expected
    // back.
    struct Case {
        const char* what;
        std::vector<std::string> codes;
        const char* completed;
        const char* labStatus;
        const char* priority;
    };
    // The lowest rating in every field, which with completion gives DONE and NORMAL.
    const std::vector<std::string> normal = {"NONE", "NONE", "NONE", "NONE", "NONE",
                                             "NONE", "NORML", "NORML", "NEG", "NEG"};
    // Copies the normal ratings with one field replaced. For example, with(3, "MODER") rates silt
    // moderate.
    auto with = [&](std::size_t field, const char* code) {
        auto codes = normal;
        codes[field] = code;
        return codes;
    };
    // Index 8 is h2o emul, 9 h2o free, 6 appearance, 3 silt and 1 babbitt, as in saveScreen.
    const Case cases[] = {
        {"all normal, complete", normal, "Y", "DONE", "NORMAL"},
        {"not complete", with(8, ""), "N", "READY", "NORMAL"},
        {"light findings need no review", with(3, "LIGHT"), "Y", "DONE", "NORMAL"},
        {"moderate silt needs review", with(3, "MODER"), "Y", "PENDING", "NORMAL"},
        {"milky appearance needs review", with(6, "MILKY"), "Y", "PENDING", "NORMAL"},
        {"heavy babbitt is severe", with(1, "HEAVY"), "Y", "PENDING", "CRITICAL"},
        {"free water above 10% is severe", with(9, ">10%"), "Y", "PENDING", "CRITICAL"},
        {"glycol is severe even before completion", with(6, "GLYCL"), "N", "READY", "CRITICAL"},
        // Every field its own code: a column answered from another field
        // (debris in dirt, say) reads back wrong.
        {"ten different ratings",
         {"LIGHT", "LTMOD", "MODER", "MDHVY", "HEAVY", "NONE", "HAZY", "BURNT", "0.5%", "1.0%"},
         "Y",
         "PENDING",
         "CRITICAL"},
    };
    // Each case uses a fresh file, because every case saves the same sample.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoFile file;
        auto db = file.open();
        ASSERT_TRUE(db);
        // A null emul rating leaves the water spot check outstanding (-1). Otherwise all three
        // checks are marked done (0).
        const std::string statuses = "@status_visual = 0, @status_spat = "
            + std::string(c.codes[8].empty() ? "-1" : "0") + ", @status_image = 0";
        const ResultSet saved = run(*db, saveScreen(4100021, c.codes, c.completed, statuses));
        ASSERT_EQ(saved.rows.size(), 1u);
        EXPECT_EQ(value(saved, 0, "LAB_STATUS"), c.labStatus);
        EXPECT_EQ(value(saved, 0, "SAMPLE_PRIORITY"), c.priority);

        const ResultSet back = run(*db, query(4100021));
        ASSERT_EQ(back.rows.size(), 1u);
        // Same order as saveScreen's names, so entry i of the codes is checked in column i.
        const char* columns[] = {"WHITE_METAL", "BABBITT", "PRECIPITATE", "SILT", "DEBRIS",
                                 "DIRT",        "APPEARANCE", "ODOR",    "H2O_EMUL", "H2O_FREE"};
        // An empty code was saved as null and must read back as "NULL".
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_EQ(value(back, 0, columns[i]), c.codes[i].empty() ? "NULL" : c.codes[i]) << columns[i];
        EXPECT_EQ(value(back, 0, "STATUS_VISUAL"), "0");
        EXPECT_EQ(value(back, 0, "STATUS_SPAT"), c.codes[8].empty() ? "-1" : "0");
        EXPECT_EQ(value(back, 0, "STATUS_IMAGE"), "0");

        // The rack shows the new status and priority at the sample's place.
        const ResultSet rack = run(*db, "exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0001', "
                                        "@test_group = 'SCREEN'");
        EXPECT_EQ(value(rack, 0, "STATUS"), c.labStatus);
        EXPECT_EQ(value(rack, 0, "PRIORITY"), c.priority);
    }
}

// Ratings sent as null must clear stored ones, and a sample that wants a photograph must show
// dopicture 2 on the rack afterwards.
TEST(ScreenSave, ClearsRatingsSentAsNullAndTakesAWantedPhotograph)
{
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // Place 1 of SCR-0002 (4100041) wants no photograph; 4100042 has its
    // visual ratings stored and wants one (dopicture 1).
    run(*db, saveScreen(4100042, {"", "", "", "", "", "", "", "", "NEG", "NEG"}, "N",
                        "@status_visual = -1, @status_spat = 0, @status_image = 0"));
    const ResultSet back = run(*db, query(4100042));
    EXPECT_EQ(value(back, 0, "SILT"), "NULL");
    EXPECT_EQ(value(back, 0, "APPEARANCE"), "NULL");
    EXPECT_EQ(value(back, 0, "H2O_FREE"), "NEG");
    EXPECT_EQ(value(back, 0, "STATUS_VISUAL"), "-1");
    const ResultSet rack = run(*db, "exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0002', "
                                    "@test_group = 'SCREEN'");
    // The second place of SCR-0002 must be 4100042 for the next line to check the right sample.
    EXPECT_EQ(value(rack, 1, "LAB_ID"), "4100042");
    EXPECT_EQ(value(rack, 1, "DOPICTURE"), "2");
}

// 4200425 has no screening run 1. The save must fail with error 50000 and the shown message, and
// write no results row.
TEST(ScreenSave, RefusesASampleWithoutAScreeningTest)
{
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    const Answer a = db->execute(saveScreen(4200425, {"NONE", "NONE", "NONE", "NONE", "NONE", "NONE", "NORML",
                                                      "NORML", "NEG", "NEG"},
                                            "Y", "@status_visual = 0, @status_spat = 0, @status_image = 0"));
    EXPECT_TRUE(a.failed);
    ASSERT_FALSE(a.diagnostics.empty());
    EXPECT_EQ(a.diagnostics.back().nativeError, 50000);
    EXPECT_EQ(a.diagnostics.back().message, "Sample 4200425 has no screening test run 1");
    // Nothing was written for the refused sample.
    EXPECT_TRUE(run(*db, "select * from lab.dbo.testgroup_screen where lab_id = 4200425").rows.empty());
}

// With histories the answer lists every run of 4100029, the outstanding third first. Without
// histories only run 3 is answered, with no ratings yet.
TEST(ScreenSave, RetestsAnswerTheirOwnRun)
{
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // 4100029 was screened twice and waits for its third run.
    const ResultSet history = run(*db, "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100029, "
                                       "@labcode = 'KORVID', @status = 'READY', @histories = 'Y'");
    ASSERT_EQ(history.rows.size(), 3u);
    EXPECT_EQ(value(history, 0, "RUN_NO"), "3");
    EXPECT_EQ(value(history, 1, "COMPLETED"), "Y");
    const ResultSet current = run(*db, query(4100029));
    ASSERT_EQ(current.rows.size(), 1u);
    EXPECT_EQ(value(current, 0, "RUN_NO"), "3");
    EXPECT_EQ(value(current, 0, "APPEARANCE"), "NULL");
}

// TBN-0001's scale queue (weight required, weighed not shown) loses the sample once its weight is
// entered, and gets it back when the weight is cleared.
TEST(Weights, AWeighedSampleLeavesTheScaleQueue)
{
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // Weight required, weighed tests hidden: the scale's view of the rack.
    const std::string load = "exec labrack.dbo.outstanding_rackTests @rack_desc = 'TBN-0001', "
                             "@test_group = 'TBN', @weight_required = 1, @showWeighed = 0 ";
    ASSERT_EQ(run(*db, load).rows.size(), 9u);
    // The two updates the station sends for one weight: the group's results table and the tracking
    // row. Each must touch exactly one row.
    for (const char* sql :
         {"update lab.dbo.testgroup_tbn set    weight =  '12.5'  where  lab_id = 4200425 and    run_no = 1 "
          "and    date_completed is null ",
          "update lab.dbo.lab_tracking set    weight =  '12.5'  where  lab_id = 4200425 and    "
          "test_group = 'TBN' and    status = 'READY'"}) {
        const Answer a = db->execute(sql);
        EXPECT_FALSE(a.failed) << diagnostics(a);
        EXPECT_EQ(a.rowCount, 1);
    }
    // 9 rows before and 8 after, so exactly one place left the queue.
    EXPECT_EQ(run(*db, load).rows.size(), 8u);
    // The text '12.5' is stored as a number and rendered by %g.
    EXPECT_EQ(value(run(*db, "select weight from lab.dbo.testgroup_tbn where lab_id = 4200425"), 0, "weight"),
              "12.5");
    // Clearing the weight puts it back.
    run(*db, "update lab.dbo.lab_tracking set    weight =  null  where  lab_id = 4200425 and    "
             "test_group = 'TBN' and    status = 'READY'");
    EXPECT_EQ(run(*db, load).rows.size(), 9u);
    // Every weighed group has its table.
    for (const char* suffix : {"kf", "tanman", "tanauto", "tbn", "SpecGravity"}) {
        const Answer a = db->execute(std::string("update lab.dbo.testgroup_") + suffix
                                     + " set    weight =  '1.0'  where  lab_id = 1 and    run_no = 1 "
                                       "and    date_completed is null ");
        EXPECT_FALSE(a.failed) << suffix << ": " << diagnostics(a);
    }
}

// A bad count leaves the test outstanding, a good import finishes it, a second import is refused,
// and a repeat opens run 2 only once.
TEST(ParticleCount, ImportFinishesTheRunAndARepeatOpensTheNext)
{
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // Builds the import for 04200524 with only the 5 µm count varying.
    auto import = [](const std::string& pc5m) {
        return "exec Lab.dbo.import_PC002 @labnumber = '04200524', @instrumentid = 'PC002', "
               "@filename = 'USER_INTERFACE', @labcode = 'KORVID', @method = 'ISO4406', @sampleVolume = '10', "
               "@factorVolume = 1, @pc2m = '1200', @pc5m = '"
            + pc5m
            + "', @pc15m = '30', @pc25m = '4', @pc50m = '1', @pc100m = '0', @pc200m = '0', @empnum = 1002, "
              "@test = 'N' ";
    };
    // A count that is not a number fails the import before the test changes: still one run, still
    // READY.
    const Answer bad = db->execute(import("12x"));
    EXPECT_TRUE(bad.failed);
    EXPECT_EQ(run(*db, "select status from lab.dbo.lab_tracking where lab_id = 4200524").rows.size(), 1u);
    EXPECT_EQ(value(run(*db, "select status from lab.dbo.lab_tracking where lab_id = 4200524"), 0, "status"),
              "READY");

    // A valid import marks the run DONE and stores the count as sent.
    EXPECT_EQ(value(run(*db, import("310")), 0, "STATUS"), "DONE");
    EXPECT_EQ(value(run(*db, "select pc5m from lab.dbo.testgroup_prtcount where lab_id = 4200524"), 0, "pc5m"),
              "310");
    // Nothing outstanding any more: a second import is refused.
    EXPECT_TRUE(db->execute(import("310")).failed);

    // The station's REDO request for the same sample.
    const std::string redo = "exec Lab.dbo.labtrack_inserttest  @labnumber = '04200524', @labcode = 'KORVID', "
                             "@testgrp = 'PrtCount', @class = 'REDO', "
                             "@comments = 'Test inserted by technician (Tom Hill)',@return_status = 'Y'";
    // The first repeat opens run 2 as READY.
    const ResultSet first = run(*db, redo);
    EXPECT_EQ(value(first, 0, "STATUS"), "READY");
    EXPECT_EQ(value(first, 0, "RUN_NO"), "2");
    // Asking again adds no second outstanding run.
    EXPECT_EQ(value(run(*db, redo), 0, "RUN_NO"), "2");
    // Run 1 and the single run 2 are the only tracking rows for the sample.
    EXPECT_EQ(run(*db, "select run_no from lab.dbo.lab_tracking where lab_id = 4200524").rows.size(), 2u);
}

// A retest ordered for the screening group is a run the station can open
// and save: it has its results row with every check outstanding, and its
// rack is offered to the visual station.
TEST(ScreenRetest, OrderedRunHasOutstandingChecksAndItsRackIsOffered)
{
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // The visual station's listing: screening racks with the visual check outstanding.
    const std::string racks = "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , "
                              "@priority = null, @spat = null, @visual = -1 ";
    // True when the listing contains the rack description.
    auto offered = [&](const std::string& rack) {
        const ResultSet rs = run(*db, racks);
        for (std::size_t i = 0; i < rs.rows.size(); ++i)
            if (value(rs, i, "RACK_DESC") == rack)
                return true;
        return false;
    };
    // Every screening test of SCR-0012 is done.
    ASSERT_FALSE(offered("SCR-0012"));
    // The work order number of SCR-0012's first sample by position. The REDO call takes it as its
    // lab number.
    const std::string sample =
        value(run(*db, "select s.work_order_no as wo, s.lab_id as id from labrack.dbo.rack_positions p "
                       "join labrack.dbo.racks r on r.rack_id = p.rack_id join lab.dbo.samples s on s.lab_id = p.lab_id "
                       "where r.rack_desc = 'SCR-0012' order by p.position limit 1"),
              0, "wo");
    // No return_status is passed, yet the answer is read for STATUS, LAB_ID and RUN_NO.
    const ResultSet ordered = run(*db, "exec Lab.dbo.labtrack_inserttest  @labnumber = '" + sample
                                           + "', @labcode = 'KORVID', @testgrp = 'SCREEN', @class = 'REDO'");
    ASSERT_EQ(value(ordered, 0, "STATUS"), "READY");
    // The answer's LAB_ID is used for the queries below, not the work order number.
    const int labId = std::stoi(value(ordered, 0, "LAB_ID"));
    // The current results must be the ordered run.
    const ResultSet current = run(*db, query(labId));
    ASSERT_EQ(current.rows.size(), 1u);
    EXPECT_EQ(value(current, 0, "RUN_NO"), value(ordered, 0, "RUN_NO"));
    // All three checks are outstanding (-1) on the new run.
    for (const char* check : {"STATUS_VISUAL", "STATUS_SPAT", "STATUS_IMAGE"})
        EXPECT_EQ(value(current, 0, check), "-1") << check;
    EXPECT_TRUE(offered("SCR-0012"));

    // A run whose results row is missing still counts as outstanding.
    run(*db, "delete from lab.dbo.testgroup_screen where lab_id = " + std::to_string(labId) + " and run_no > 1");
    EXPECT_TRUE(offered("SCR-0012"));
}

// Each bad save must answer its error code and a message, and leave batch 2 and the batch log as
// seeded.
TEST(Batches, SaveRefusesBadInputAndChangesNothing)
{
    // Arguments to set_batch_samples and the ERROR text expected.
    struct Case {
        const char* what;
        const char* args;
        const char* error;
    };
    // The lists start and end with commas, as the station sends them. Codes here: 7 unknown
    // sample, 8 weight not a number, 6 closed batch, 2 lists of different lengths, 3 group without
    // batches.
    const Case cases[] = {
        {"unknown sample",
         "@batch_id = 2, @batch_name = null, @sample_id = ',4200442,99,,', @sample_type = ',SAMPLE,SAMPLE,,', "
         "@weight = ',,,,', @emp_num = ',,,,', @instrument_id = 'KF01', @test_group = 'KF'",
         "7"},
        {"weight not a number",
         "@batch_id = 2, @batch_name = null, @sample_id = ',4200442,,', @sample_type = ',SAMPLE,,', "
         "@weight = ',0.5x,,', @emp_num = ',1004,,', @instrument_id = 'KF01', @test_group = 'KF'",
         "8"},
        {"closed batch",
         "@batch_id = 1, @batch_name = null, @sample_id = ',4200442,,', @sample_type = ',SAMPLE,,', "
         "@weight = ',,,', @emp_num = ',,,', @instrument_id = 'KF01', @test_group = 'KF'",
         "6"},
        {"lists of different length",
         "@batch_id = 2, @batch_name = null, @sample_id = ',4200442,4200443,,', @sample_type = ',SAMPLE,,', "
         "@weight = ',,,,', @emp_num = ',,,,', @instrument_id = 'KF01', @test_group = 'KF'",
         "2"},
        {"group without batches",
         "@batch_id = null, @batch_name = null, @sample_id = ',4200425,,', @sample_type = ',SAMPLE,,', "
         "@weight = ',,,', @emp_num = ',,,', @instrument_id = 'KF01', @test_group = 'TBN'",
         "3"},
    };
    // Fresh file per case, so a partial write by one case cannot hide another's.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoFile file;
        auto db = file.open();
        ASSERT_TRUE(db);
        const ResultSet rs = run(*db, std::string("exec labrack.dbo.set_batch_samples    ") + c.args
                                          + ", @lab_code = 'KORVID'");
        ASSERT_EQ(rs.rows.size(), 1u);
        EXPECT_EQ(value(rs, 0, "ERROR"), c.error);
        EXPECT_NE(value(rs, 0, "MESSAGE"), "NULL");
        // Batch 2 keeps its three seeded samples and the log keeps its three batches.
        EXPECT_EQ(run(*db, "select * from labrack.dbo.instrument_batch_samples where batch_id = 2").rows.size(),
                  3u);
        EXPECT_EQ(run(*db, "select * from labrack.dbo.instrument_batch_log").rows.size(), 3u);
    }
}

// Re-saves batch 2 with a blank and two samples, one weighed. The places, weight and employee must
// read back, the weight must reach the KF results table, and the sample dropped from the batch
// must be offered again.
TEST(Batches, SavedSamplesAndWeightsReadBack)
{
    DemoFile file;
    auto db = file.open();
    ASSERT_TRUE(db);
    // The lists hold BLANK, 4200445 with 0.48 by employee 1004, and 4200446 without a weight.
    const ResultSet saved = run(*db, "exec labrack.dbo.set_batch_samples    @batch_id = 2, "
                                     "@batch_name = 'KF-20261128-01', @sample_id = ',BLANK,4200445,4200446,,', "
                                     "@sample_type = ',BLANK,SAMPLE,SAMPLE,,', @weight = ',,0.48,,,', "
                                     "@emp_num = ',,1004,,,', @instrument_id = 'KF01', @test_group = 'KF', "
                                     "@lab_code = 'KORVID'");
    EXPECT_EQ(value(saved, 0, "ERROR"), "0");
    EXPECT_EQ(value(saved, 0, "BATCH_ID"), "2");
    EXPECT_EQ(value(saved, 0, "BATCH_NAME"), "KF-20261128-01");
    const ResultSet back = run(*db, "exec labrack.dbo.get_batch_samples @batch_id = 2, @lab_code = 'KORVID', "
                                    "@instrument_id = 'KF01', @test_group = 'KF'");
    // Three places read back in the order saved.
    ASSERT_EQ(back.rows.size(), 3u);
    EXPECT_EQ(value(back, 1, "SAMPLE_ID"), "4200445");
    EXPECT_EQ(value(back, 1, "WEIGHT"), "0.48");
    EXPECT_EQ(value(back, 1, "EMP_NUM"), "1004");
    // The sample saved without a weight reads back null.
    EXPECT_EQ(value(back, 2, "WEIGHT"), "NULL");
    // Saving the batch also writes the weight to the sample's KF results row.
    EXPECT_EQ(value(run(*db, "select weight from lab.dbo.testgroup_kf where lab_id = 4200445"), 0, "weight"),
              "0.48");
    // The sample left in batch 2 before (4200442) is free for a new batch.
    const ResultSet proposal = run(*db, "exec labrack.dbo.get_batch_samples @batch_id = null, "
                                        "@lab_code = 'KORVID', @instrument_id = 'KF02', @test_group = 'KF'");
    bool offered = false;
    // Scans the proposal for 4200442, which was in batch 2 before the save.
    for (std::size_t r = 0; r < proposal.rows.size(); ++r)
        offered = offered || value(proposal, r, "SAMPLE_ID") == "4200442";
    EXPECT_TRUE(offered);
}

} // namespace
