// Every statement of every laboratory procedure, on a laboratory ten times
// the demo's size, reads the tables that grow with the laboratory (racks,
// their places, samples, tests, results) through an index: SQLite's query
// plan of none of them scans such a table whole (nor builds an automatic
// index or a Bloom filter over one, which read it whole too). Checked with the statistics
// the seed writes and again without any, so no plan rests on the planner's
// guesses; the same for the triggers that keep the counts of outstanding
// work. Also: what the seed makes K times over, and the statistics a
// connection writes again as it closes.

#include "core/engine.h"
#include "core/engine_sql.h"
#include "core/statement.h"
#include "support/seeded_lab.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace labsim;
using labsim::detail::ProcedureText;

// Tables that grow with the laboratory, by name.
const std::regex kGrowing(R"(^(labrack__racks|labrack__rack_positions|labrack__outstanding_work|lab__samples|lab__lab_tracking|lab__testgroup_\w+)$)",
                          std::regex::icase);

struct Arg {
    const char* name;
    Cell value;
};

Cell text(const char* s) { return Value(std::string(s)); }
Cell number(std::int64_t n) { return Value(n); }

// Each procedure called as the station (or an instrument's program) calls
// it, on work the demo holds; parameters not named take their defaults.
const std::map<std::string, std::vector<Arg>>& calls()
{
    static const std::map<std::string, std::vector<Arg>> table = {
        {"lab.import_PC002", {{"labnumber", text("04200521")}, {"pc2m", text("17")}}},
        {"lab.labtrack_inserttest", {{"labnumber", text("04100021")}, {"testgrp", text("SCREEN")}}},
        {"lab.labtrack_testaction",
         {{"labnumber", text("04100021")}, {"testgrp", text("SCREEN")}, {"testaction", text("HOLD")},
          {"empnum", number(1002)}}},
        {"lab.tgrp_Screen_upd",
         {{"labid", number(4100021)}, {"silt", text("MODER")}, {"status_visual", number(0)}, {"empnum", number(1002)}}},
        {"lab.tgrp_query", {{"labid", number(4100021)}, {"status", text("READY")}}},
        {"lab.validate_password", {{"UserPassword", text("tom2002")}}},
        {"labrack.Get_RackSample",
         {{"lab_number", text("04100021")}, {"test_group", text("SCREEN")}, {"status", text("READY")}}},
        {"labrack.Set_Batch_Closed", {{"batch_id", number(2)}, {"file_name", text("KF01_1.txt")}}},
        {"labrack.TBL_TestGroup_Count", {{"lab_code", text("KORVID")}}},
        {"labrack.get_BatchRacks_Available", {{"instrument_id", text("KF01")}, {"test_group", text("KF")}}},
        {"labrack.get_batch_samples", {{"instrument_id", text("KF01")}, {"test_group", text("KF")}}},
        {"labrack.get_rack_priority", {{"lab_code", text("KORVID")}, {"test_group", text("SCREEN")}, {"visual", number(-1)}}},
        {"labrack.outstanding_rackTests", {{"rack_desc", text("SCR-0001")}, {"test_group", text("SCREEN")}}},
        {"labrack.outstanding_racks",
         {{"lab_code", text("KORVID")}, {"test_group", text("SCREEN")}, {"visual", number(-1)}}},
        {"labrack.rack_acquisition_upd",
         {{"rack_id", number(1)}, {"emp_num", number(1002)}, {"station", text("VISUAL")}, {"action", text("GET")}}},
        {"labrack.set_Batch_Sample_del", {{"batch_id", number(2)}, {"position", number(2)}}},
        {"labrack.set_batch_samples",
         {{"sample_id", text(",4200441,4200442,,")}, {"sample_type", text(",SAMPLE,SAMPLE,,")},
          {"weight", text(",0.5,0.6,,")}, {"instrument_id", text("KF01")}, {"test_group", text("KF")}}},
    };
    return table;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The table a plan's name stands for, when it is a growing one: the name
// itself, or an alias the statement (or the view it reads) gives one.
bool namesGrowingTable(const std::string& name, const std::string& sql, const std::string& schema)
{
    if (std::regex_match(name, kGrowing))
        return true;
    const std::regex alias(R"(\b(lab__\w+|labrack__\w+)\s+(?:as\s+)?)" + name + R"(\b)", std::regex::icase);
    // The view's aliases count where the statement reads it.
    const std::string none;
    const std::string& view = sql.find("labrack__outstanding_") != std::string::npos ? schema : none;
    for (const std::string* text : {&sql, &view}) {
        for (auto it = std::sregex_iterator(text->begin(), text->end(), alias); it != std::sregex_iterator(); ++it)
            if (std::regex_match((*it)[1].str(), kGrowing))
                return true;
    }
    return false;
}

using Lab = test_files::SeededLab;
using Raw = test_files::RawConnection;

void bindArguments(sqlite3_stmt* stmt, const ProcedureText& proc, const std::vector<Arg>& args)
{
    for (int p = 1; p <= sqlite3_bind_parameter_count(stmt); ++p) {
        const std::string name = lower(sqlite3_bind_parameter_name(stmt, p) + 1);
        Cell value;
        for (const auto& param : proc.params)
            if (lower(param.name) == name)
                value = param.defaultValue;
        for (const Arg& arg : args)
            if (lower(arg.name) == name)
                value = arg.value;
        detail::bindCell(stmt, p, value);
    }
}

// The lines of a statement's query plan that read a growing table whole.
// allOutstanding: reading every outstanding test (through the index of
// their status alone) counts as a whole read too.
template <typename Bind>
std::vector<std::string> wholeReads(Raw& raw, const std::string& sql, const std::string& schema, Bind bind,
                                    bool allOutstanding = false)
{
    std::vector<std::string> found;
    sqlite3_stmt* plan = nullptr;
    if (sqlite3_prepare_v2(raw.db(), ("explain query plan " + sql).c_str(), -1, &plan, nullptr) != SQLITE_OK) {
        found.push_back(std::string("cannot be planned: ") + sqlite3_errmsg(raw.db()));
        return found;
    }
    bind(plan);
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
        std::smatch m;
        static const std::regex step(R"(^(SCAN|SEARCH|BLOOM FILTER ON) (\S+)(.*)$)");
        if (!std::regex_match(detail, m, step))
            continue;
        const bool whole = m[1] != "SEARCH" || m[3].str().find("AUTOMATIC") != std::string::npos
            || (allOutstanding && m[3].str().find("lab__lab_tracking_status (status=?)") != std::string::npos);
        // A listing or count of the laboratory's outstanding work
        // reads every outstanding test; a Bloom filter over the
        // racks it finds them in (SQLite builds one for the
        // laboratory's filter on the rack) reads fewer rows than that.
        const bool overAllOutstandingWork = m[1] == "BLOOM FILTER ON" && m[2] == "r"
            && sql.find("labrack__outstanding_tests") != std::string::npos;
        if (whole && !overAllOutstandingWork && namesGrowingTable(m[2].str(), sql, schema))
            found.push_back(detail);
    }
    sqlite3_finalize(plan);
    return found;
}

// Plans every statement of every procedure, running each after its plan is
// read (later statements read the work tables earlier ones make), and
// answers the plan lines that read a growing table whole.
std::vector<std::string> scansOfGrowingTables(Raw& raw)
{
    const Sources sources = embeddedSources();
    std::vector<std::string> found;
    for (const auto& [file, body] : sources.procedures) {
        const std::string base = std::filesystem::path(file).stem().string();
        const auto call = calls().find(base);
        if (call == calls().end()) {
            found.push_back(base + ": no call in this test's table of calls");
            continue;
        }
        std::string problem;
        const auto proc = detail::parseProcedureText(body, &problem);
        if (!proc) {
            found.push_back(base + ": " + problem);
            continue;
        }
        raw.exec("begin");
        const char* at = proc->body.c_str();
        while (*at) {
            sqlite3_stmt* stmt = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(raw.db(), at, -1, &stmt, &tail) != SQLITE_OK) {
                found.push_back(base + ": " + sqlite3_errmsg(raw.db()));
                break;
            }
            at = tail;
            if (!stmt)
                continue;
            const std::string sql = sqlite3_sql(stmt);
            // The statement's first line, past the comments before it.
            static const std::regex firstLine(R"(^(?:\s*--[^\n]*\n)*\s*([^\n]*))");
            std::smatch first;
            std::regex_search(sql, first, firstLine);
            for (const std::string& line : wholeReads(raw, sql, sources.schema, [&](sqlite3_stmt* plan) {
                     bindArguments(plan, *proc, call->second);
                 }))
                found.push_back(base + ": " + line + "\n    in: " + first[1].str());
            bindArguments(stmt, *proc, call->second);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
            }
            if (sqlite3_finalize(stmt) != SQLITE_OK) {
                found.push_back(base + ": the call failed: " + sqlite3_errmsg(raw.db()));
                break;
            }
        }
        raw.exec("rollback");
    }
    return found;
}

std::string lines(const std::vector<std::string>& items)
{
    std::string all;
    for (const auto& item : items)
        all += "\n  " + item;
    return all;
}

TEST(QueryPlans, NoProcedureScansAGrowingTable)
{
    Lab lab(10);
    {
        Raw raw(lab.path());
        EXPECT_GT(raw.count("select count(*) from sqlite_stat1 where tbl = 'lab__lab_tracking'"), 0)
            << "the seed writes no statistics";
        const auto scans = scansOfGrowingTables(raw);
        EXPECT_TRUE(scans.empty()) << "with the seed's statistics:" << lines(scans);
        raw.exec("delete from sqlite_stat1");
    }
    Raw raw(lab.path());
    const auto scans = scansOfGrowingTables(raw);
    EXPECT_TRUE(scans.empty()) << "without statistics:" << lines(scans);
}

// The statements of the triggers that keep the counts of outstanding work,
// planned as they run inside a change (NEW.x and OLD.x become parameters):
// a change to one sample, place or rack reads that one's rows only, never
// all outstanding tests. A test
// group that starts or stops weighing (reference data) counts its whole work
// again: those triggers may read it all.
std::vector<std::string> triggerScans(Raw& raw, const std::string& schema)
{
    std::vector<std::string> found;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(raw.db(), "select name, sql from sqlite_master where type = 'trigger' order by name", -1,
                           &list, nullptr)
        != SQLITE_OK)
        return {sqlite3_errmsg(raw.db())};
    int triggers = 0;
    while (sqlite3_step(list) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
        if (name.rfind("lab__test_groups_", 0) == 0)
            continue;
        ++triggers;
        std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
        static const std::regex begin(R"(\bBEGIN\b)", std::regex::icase);
        std::smatch at;
        if (!std::regex_search(sql, at, begin)) {
            found.push_back(name + ": no body");
            continue;
        }
        std::string body = sql.substr(at.position(0) + at.length(0));
        body = body.substr(0, body.rfind("END"));
        static const std::regex row(R"(\b(NEW|OLD)\.(\w+))", std::regex::icase);
        body = std::regex_replace(body, row, "@$1_$2");
        const char* next = body.c_str();
        while (*next) {
            sqlite3_stmt* stmt = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(raw.db(), next, -1, &stmt, &tail) != SQLITE_OK) {
                found.push_back(name + ": " + sqlite3_errmsg(raw.db()));
                break;
            }
            next = tail;
            if (!stmt)
                continue;
            std::string statement = sqlite3_sql(stmt);
            statement.erase(0, statement.find_first_not_of(" \n"));
            sqlite3_finalize(stmt);
            for (const std::string& line : wholeReads(raw, statement, schema, [](sqlite3_stmt*) {}, true))
                found.push_back(name + ": " + line + "\n    in: " + statement.substr(0, 120));
        }
    }
    sqlite3_finalize(list);
    if (triggers < 10)
        found.push_back("only " + std::to_string(triggers) + " triggers found");
    return found;
}

TEST(QueryPlans, NoTriggerKeepingCountsScansAGrowingTable)
{
    Lab lab(10);
    const std::string schema = embeddedSources().schema;
    {
        Raw raw(lab.path());
        const auto scans = triggerScans(raw, schema);
        EXPECT_TRUE(scans.empty()) << "with the seed's statistics:" << lines(scans);
        raw.exec("delete from sqlite_stat1");
    }
    Raw raw(lab.path());
    const auto scans = triggerScans(raw, schema);
    EXPECT_TRUE(scans.empty()) << "without statistics:" << lines(scans);
}

TEST(SeedCopies, MakeTheDemoKTimesOverNumberedAsTheSeedNumbers)
{
    struct Row {
        const char* what;
        const char* sql;
    };
    const Row rows[] = {
        {"racks", "select count(*) from labrack__racks"},
        {"screening racks", "select count(*) from labrack__racks where test_group = 'SCREEN'"},
        {"places", "select count(*) from labrack__rack_positions"},
        {"samples", "select count(*) from lab__samples"},
        {"tests", "select count(*) from lab__lab_tracking"},
        {"outstanding tests", "select count(*) from lab__lab_tracking where status = 'READY'"},
        {"screening results", "select count(*) from lab__testgroup_screen"},
        {"weights", "select count(*) from lab__testgroup_tbn"},
        {"racks held", "select count(*) from labrack__racks where curr_user is not null"},
    };
    Lab one(1);
    Lab three(3);
    Raw a(one.path());
    Raw b(three.path());
    for (const Row& row : rows)
        EXPECT_EQ(b.count(row.sql), 3 * a.count(row.sql)) << row.what;
    // What is not the laboratory's work stays as it is.
    for (const char* sql : {"select count(*) from pelmo__employees", "select count(*) from labrack__instrument_batch_log"})
        EXPECT_EQ(b.count(sql), a.count(sql)) << sql;
    // Copy 2 of SCR-0001 is SCR-0025 and holds the samples the seed would
    // give rack 25; the weighing racks count on; work orders keep 8 digits.
    EXPECT_EQ(b.count("select count(*) from labrack__racks r join labrack__rack_positions p using (rack_id) "
                      "where r.rack_desc = 'SCR-0025' and p.position = 1 and p.lab_id = 4100000 + 20 * 25 + 1"),
              1);
    EXPECT_EQ(b.count("select count(*) from labrack__racks where rack_desc in ('TBN-0002', 'TBN-0003', 'KF-0003')"), 3);
    EXPECT_EQ(b.count("select count(*) from lab__samples where length(work_order_no) <> 8"), 0);
    EXPECT_EQ(b.count("select max(cast(substr(rack_desc, 5) as integer)) from labrack__racks where test_group = 'SCREEN'"),
              36);
}

TEST(SeedCopies, RefusesACountOutsideItsRange)
{
    Lab lab(1);
    std::string error;
    for (int copies : {0, -1, kMaxSeedCopies + 1}) {
        error.clear();
        EXPECT_FALSE(seedDemo(lab.path(), copies, &error)) << copies;
        EXPECT_NE(error.find("1 to 400"), std::string::npos) << error;
    }
}

// Statistics deleted (as in a file from before they were kept), a
// connection that ran the rack listing writes them again as it closes.
TEST(Statistics, AConnectionWritesMissingStatisticsAsItCloses)
{
    Lab lab(1);
    Raw(lab.path()).exec("delete from sqlite_stat1");
    {
        std::string error;
        auto db = Database::open(lab.path(), Access::Administrator, &error);
        ASSERT_TRUE(db) << error;
        const Answer answer = db->execute("exec labrack.dbo.outstanding_racks @lab_code = 'KORVID', @test_group = 'SCREEN'");
        ASSERT_FALSE(answer.failed);
        EXPECT_EQ(Raw(lab.path()).count("select count(*) from sqlite_stat1"), 0);
    }
    EXPECT_GT(Raw(lab.path()).count("select count(*) from sqlite_stat1 where tbl = 'lab__lab_tracking'"), 0);
}

} // namespace
