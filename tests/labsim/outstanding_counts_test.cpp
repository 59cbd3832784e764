// The counts of outstanding work a labsim file keeps (the racks behind each
// priority button, the tests, samples and racks per test group) answer
// exactly what counting the outstanding tests answers, after any mix of
// changes to the tables they are counted from, rolled back or not; and a
// file made before they were kept gets them as it is opened.

#include "core/engine.h"
#include "core/engine_sql.h"
#include "core/statement.h"
#include "support/seeded_lab.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace labsim;

// What get_rack_priority and TBL_TestGroup_Count answered before the counts
// were kept: counted from the outstanding tests at each call.
const char* const kPrioritiesCounted = R"sql(
SELECT w.word AS PRIORITY,
       CAST(count(DISTINCT o.rack_id) AS INTEGER) AS RACKS
FROM (SELECT 'RETEST' AS word, 1 AS rank
      UNION ALL SELECT 'RUSH', 2
      UNION ALL SELECT 'URGENT', 3
      UNION ALL SELECT 'CRITICAL', 4) w
JOIN labrack__outstanding_tests o
  ON (w.word = 'RETEST' AND o.is_retest = 1)
  OR (w.word <> 'RETEST' AND o.priority = w.word)
WHERE o.lab_code = trim(@lab_code)
  AND o.test_group = coalesce(nullif(trim(@test_group), ''), o.rack_test_group)
  AND (@spat IS NOT -1 OR coalesce(o.status_spat, CASE WHEN o.test_group = 'SCREEN' THEN -1 END) = -1)
  AND (@visual IS NOT -1 OR coalesce(o.status_visual, CASE WHEN o.test_group = 'SCREEN' THEN -1 END) = -1)
  AND (coalesce(@weight_required, 0) <> 1
       OR (o.weight_required = 1 AND (@isWeighed IS NULL OR o.is_weighed = (@isWeighed <> 0))))
GROUP BY w.word
ORDER BY min(w.rank))sql";

// Counts the outstanding tests the way TBL_TestGroup_Count answered before the counts were kept.
// It gives one row per group, weighed flag and weight-required flag, with the number of tests, of
// distinct samples (lab_id) and of distinct racks. A null, empty or all-blank @test_group makes
// nullif(trim(...), '') null, so every group is counted. The laboratory code is trimmed before it
// is compared.
const char* const kGroupsCounted = R"sql(
SELECT o.test_group                                  AS TEST_GROUP,
       CAST(o.is_weighed AS INTEGER)                 AS isWeighed,
       CAST(o.weight_required AS INTEGER)            AS weightRequired,
       CAST(count(*) AS INTEGER)                     AS TESTS,
       CAST(count(DISTINCT o.lab_id) AS INTEGER)     AS SAMPLES,
       CAST(count(DISTINCT o.rack_id) AS INTEGER)    AS RACKS
FROM labrack__outstanding_tests o
WHERE o.lab_code = trim(@lab_code)
  AND (nullif(trim(@test_group), '') IS NULL OR o.test_group = trim(@test_group))
GROUP BY o.test_group, o.is_weighed, o.weight_required
ORDER BY o.test_group, o.is_weighed)sql";

using Lab = test_files::SeededLab;
using Raw = test_files::RawConnection;

// Finds the first embedded procedure whose name contains `file` and answers its parsed body. A
// parse failure is recorded with the parser's message, and a missing name is recorded as a
// failure. Both answer an empty string, so the test goes on and its comparisons report the gap.
std::string procedureBody(const std::string& file)
{
    for (const auto& [name, text] : embeddedSources().procedures) {
        if (name.find(file) == std::string::npos)
            continue;
        std::string problem;
        const auto proc = detail::parseProcedureText(text, &problem);
        EXPECT_TRUE(proc) << problem;
        return proc ? proc->body : std::string();
    }
    ADD_FAILURE() << "no procedure " << file;
    return {};
}

// Cell{} is the null cell (shown() tests it with !cell), so these two helpers only wrap a text or
// an integer value for the parameter lists.
Cell text(const char* s) { return Value(std::string(s)); }
Cell number(std::int64_t n) { return Value(n); }

// Renders a cell for failure messages: "null", quoted text, an integer, or any other value as a
// double.
std::string shown(const Cell& cell)
{
    if (!cell)
        return "null";
    if (const auto* s = std::get_if<std::string>(&*cell))
        return "'" + *s + "'";
    if (const auto* n = std::get_if<std::int64_t>(&*cell))
        return std::to_string(*n);
    return std::to_string(std::get<double>(*cell));
}

// Every call of the two procedures this test makes (laboratory, group,
// the check filters, the weight filters) whose answer differs from the
// counting one, and counts kept below one.
std::vector<std::string> differences(Raw& raw)
{
    // Both bodies are static, so each procedure is looked up and parsed once per process, however
    // many times differences() runs.
    static const std::string priorities = procedureBody("labrack.get_rack_priority.sql");
    static const std::string groups = procedureBody("labrack.TBL_TestGroup_Count.sql");
    std::vector<std::string> found;
    // The lower-case code with a leading space tests the trim on @lab_code. ELSEWHERE becomes a
    // real laboratory once the change list moves racks to it.
    const Cell labs[] = {text("KORVID"), text(" korvid"), text("ELSEWHERE")};
    // Null, empty, upper-case, lower-case and another group. The counted query treats null and ''
    // as 'no group', and this compares the kept procedures on the same inputs.
    const Cell testGroups[] = {Cell{}, text(""), text("SCREEN"), text("tbn"), text("KF")};
    // Pairs of (weight_required, isWeighed). With weight_required 0, coalesce(@weight_required, 0)
    // <> 1 holds and no weight filter applies. With 1 and isWeighed null, any test that requires a
    // weight passes. With 1/0 or 1/1, only unweighed or only weighed tests pass.
    const std::pair<Cell, Cell> weights[] = {
        {number(0), Cell{}}, {number(1), Cell{}}, {number(1), number(0)}, {number(1), number(1)}};
    for (const Cell& lab : labs) {
        for (const Cell& group : testGroups) {
            // TBL_TestGroup_Count takes only the laboratory and the group, so it is compared once
            // per pair, outside the check and weight loops.
            const std::vector<std::pair<std::string, Cell>> call = {{"lab_code", lab}, {"test_group", group}};
            // Answers are compared as raw.rows text, so column values, their order and the row
            // order must all match.
            const std::string kept = raw.rows(groups, call);
            if (kept != raw.rows(kGroupsCounted, call))
                found.push_back("TBL_TestGroup_Count " + shown(lab) + ", " + shown(group)
                                + ":\n" + kept + "counted:\n" + raw.rows(kGroupsCounted, call));
            // With -1, '@spat IS NOT -1' is false and only tests whose status_spat is -1 count; a
            // null status counts as -1 only for SCREEN. With 0 the check filter is off. The whole
            // grid is 3 labs × 5 groups × 2 × 2 × 4 weights = 240 priority calls.
            for (std::int64_t spat : {0, -1})
                for (std::int64_t visual : {0, -1})
                    for (const auto& [required, weighed] : weights) {
                        // "test" is passed as 0 to the kept procedure. The counted query has no
                        // such parameter and ignores it.
                        const std::vector<std::pair<std::string, Cell>> args = {
                            {"lab_code", lab},       {"test_group", group},         {"spat", number(spat)},
                            {"visual", number(visual)}, {"weight_required", required}, {"isWeighed", weighed},
                            {"test", number(0)}};
                        const std::string answer = raw.rows(priorities, args);
                        if (answer != raw.rows(kPrioritiesCounted, args))
                            found.push_back("get_rack_priority " + shown(lab) + ", "
                                            + shown(group) + ", spat " + std::to_string(spat)
                                            + ", visual " + std::to_string(visual) + ", weight "
                                            + shown(required) + "/" + shown(weighed) + ":\n"
                                            + answer + "counted:\n" + raw.rows(kPrioritiesCounted, args));
                    }
        }
    }
    // Any group or priority row with a count below one is reported. When the last outstanding work
    // behind a row goes away, the row must be removed, not left at zero.
    const std::string leftBehind =
        raw.rows("select 'group', lab_code, test_group from labrack__outstanding_group_counts "
                 "where tests < 1 or samples < 1 or racks < 1 "
                 "union all select 'priority', lab_code, word from labrack__outstanding_priority_counts "
                 "where racks < 1");
    if (!leftBehind.empty())
        found.push_back("counts kept below one:\n" + leftBehind);
    return found;
}

// Joins at most five messages on indented lines. For example, 8 messages give five lines and then
// "... 3 more".
std::string lines(const std::vector<std::string>& items)
{
    std::string all;
    for (std::size_t i = 0; i < items.size() && i < 5; ++i)
        all += "\n  " + items[i];
    if (items.size() > 5)
        all += "\n  ... " + std::to_string(items.size() - 5) + " more";
    return all;
}

// Each change, applied in turn to one file, keeps every answer equal to
// the counted one.
TEST(OutstandingCounts, StayEqualToAFreshCountThroughEveryKindOfChange)
{
    // One named SQL change to the seeded tables.
    struct Change {
        const char* what;
        const char* sql;
    };
    // Changes run in order on the same file, so each one starts from the state the earlier ones
    // left. The rowid and rack_id moduli pick scattered subsets of rows. The insert-or-replace and
    // insert-or-ignore entries reuse keys that already exist, and the rack move skips places
    // already taken in the next rack.
    const Change changes[] = {
        {"tests finished", "update lab__lab_tracking set status = 'DONE' where rowid % 7 = 0"},
        {"tests opened again", "update lab__lab_tracking set status = 'READY' where rowid % 14 = 0"},
        {"priorities, in any case",
         "update lab__lab_tracking set priority = case rowid % 3 when 0 then 'rush' when 1 then 'Critical' "
         "else 'URGENT' end where rowid % 11 = 0"},
        {"retests", "update lab__lab_tracking set run_no = run_no + 5 where rowid % 13 = 0"},
        {"weights entered", "update lab__lab_tracking set weight = 1.5 where rowid % 5 = 0 and weight is null"},
        {"water spot checked", "update lab__testgroup_screen set STATUS_SPAT = 0 where rowid % 3 = 0"},
        {"visual check opened again", "update lab__testgroup_screen set STATUS_VISUAL = -1 where rowid % 4 = 0"},
        {"results removed", "delete from lab__testgroup_screen where rowid % 9 = 0"},
        {"places emptied", "delete from labrack__rack_positions where rowid % 17 = 0"},
        {"samples moved to another rack",
         "update labrack__rack_positions set rack_id = rack_id + 1 where rowid % 19 = 0 and not exists "
         "(select 1 from labrack__rack_positions q where q.rack_id = labrack__rack_positions.rack_id + 1 "
         "and q.position = labrack__rack_positions.position)"},
        {"places replaced",
         "insert or replace into labrack__rack_positions (rack_id, position, lab_id) "
         "select rack_id, position, lab_id + 1 from labrack__rack_positions where rowid % 23 = 0"},
        {"a rack's group changed", "update labrack__racks set test_group = 'TBN' where rack_id % 10 = 3"},
        {"a rack's laboratory changed", "update labrack__racks set lab_code = 'ELSEWHERE' where rack_id % 10 = 4"},
        {"racks replaced under another number",
         "insert or replace into labrack__racks (rack_id, rack_desc, lab_code, test_group) "
         "select rack_id + 100000, rack_desc, lab_code, test_group from labrack__racks where rack_id % 10 = 5"},
        {"racks removed", "delete from labrack__racks where rack_id % 10 = 6"},
        {"tests replaced",
         "insert or replace into lab__lab_tracking (lab_id, test_group, run_no, status, priority) "
         "select lab_id, test_group, run_no, 'READY', 'URGENT' from lab__lab_tracking where rowid % 29 = 0"},
        {"tests ignored",
         "insert or ignore into lab__lab_tracking (lab_id, test_group, run_no, status, priority) "
         "select lab_id, test_group, run_no, 'READY', 'CRITICAL' from lab__lab_tracking where rowid % 31 = 0"},
        {"tests added",
         "insert into lab__lab_tracking (lab_id, test_group, run_no, status, priority) "
         "select lab_id, 'KF', 9, 'READY', 'RETEST' from lab__samples where lab_id % 37 = 0"},
        {"a group stops weighing", "update lab__test_groups set weight_table = null where test_group = 'KF'"},
        {"tests removed", "delete from lab__lab_tracking where rowid % 41 = 0"},
    };
    // The count of the seeded lab is passed as given. The connection reads and writes the tables
    // directly, not through the procedures.
    Lab lab(2);
    Raw raw(lab.path());
    // Work behind every button and in several groups, so equal answers are
    // not merely equally empty.
    const std::string buttons = raw.rows(procedureBody("labrack.get_rack_priority.sql"),
                                         {{"lab_code", text("KORVID")}, {"spat", number(0)}, {"visual", number(0)},
                                          {"test", number(0)}});
    // Each of the four button words must appear followed by a bar in the listing.
    for (const char* word : {"RETEST|", "RUSH|", "URGENT|", "CRITICAL|"})
        EXPECT_NE(buttons.find(word), std::string::npos) << word << " in\n" << buttons;
    // At least five group rows are kept before any change.
    EXPECT_EQ(raw.rows("select count(*) >= 5 from labrack__outstanding_group_counts"), "1\n");
    // The seeded file is compared first, so a later difference can be blamed on the change just
    // made.
    EXPECT_TRUE(differences(raw).empty()) << "as seeded:" << lines(differences(raw));
    for (const Change& change : changes) {
        // ASSERT stops the test if a change fails, because the changes after it assume it was
        // applied.
        ASSERT_TRUE(raw.exec(change.sql)) << change.what << ": " << raw.lastError();
        const auto found = differences(raw);
        EXPECT_TRUE(found.empty()) << "after " << change.what << ":" << lines(found);
    }
}

// Snapshots both count tables in full column order, makes broad changes in a transaction and rolls
// them back. Then a statement fails part way. The counts must equal the snapshot, byte for byte as
// text, and still agree with a fresh count.
TEST(OutstandingCounts, ARolledBackChangeLeavesThemAsTheyWere)
{
    Lab lab(1);
    Raw raw(lab.path());
    // The priority table is ordered by seven columns, so the text snapshot has one fixed row
    // order.
    const std::string kept = raw.rows("select * from labrack__outstanding_group_counts order by 1, 2, 3, 4")
        + raw.rows("select * from labrack__outstanding_priority_counts order by 1, 2, 3, 4, 5, 6, 7");
    // The update marks every test READY and RUSH, and the delete empties many places. Together
    // they touch nearly every count before the rollback.
    ASSERT_TRUE(raw.exec("begin"));
    ASSERT_TRUE(raw.exec("update lab__lab_tracking set status = 'READY', priority = 'RUSH'"));
    ASSERT_TRUE(raw.exec("delete from labrack__rack_positions where position > 10"));
    ASSERT_TRUE(raw.exec("rollback"));
    // A statement that fails part way: its first rows were changed.
    EXPECT_FALSE(raw.tryExec("update lab__lab_tracking set weight = case when lab_id = (select max(lab_id) from "
                          "lab__lab_tracking) then 'not a number' else 1 end"));
    // Read again in the same order as the snapshot, so a row that changed and changed back
    // compares equal.
    EXPECT_EQ(raw.rows("select * from labrack__outstanding_group_counts order by 1, 2, 3, 4")
                  + raw.rows("select * from labrack__outstanding_priority_counts order by 1, 2, 3, 4, 5, 6, 7"),
              kept);
    EXPECT_TRUE(differences(raw).empty()) << lines(differences(raw));
}

// The station changes the tests only through its procedures and the
// weight it may write: the triggers run with the rights of the schema.
TEST(OutstandingCounts, TheStationsChangesAreCounted)
{
    // The statements go through a station connection, which works with its own rights, unlike the
    // raw connection the other tests use.
    Lab lab(1);
    std::string error;
    // openAsStation answers null and fills `error` when the station login or the file cannot be
    // opened.
    auto station = Database::openAsStation(lab.path(), "station", "station", &error, nullptr);
    ASSERT_TRUE(station) << error;
    // A direct weight update, a HOLD test action and a screening update. Each changes tracked
    // tests that the counts are built from.
    for (const char* sql :
         {"update lab.dbo.lab_tracking set    weight =  '12.5'  where  lab_id = 4200425 and    "
          "test_group = 'TBN' and    status = 'READY'",
          "exec lab.dbo.labtrack_testaction @labnumber = '04100021', @testgrp = 'SCREEN', @testaction = 'HOLD', "
          "@empnum = 1002",
          "exec lab.dbo.tgrp_Screen_upd @labid = 4100022, @status_visual = 0, @status_spat = 0, @empnum = 1002"}) {
        // Only the last diagnostic is shown on failure.
        const Answer answer = station->execute(sql);
        EXPECT_FALSE(answer.failed) << sql << ": "
                                    << (answer.diagnostics.empty() ? "" : answer.diagnostics.back().message);
    }
    // The raw connection is opened after the station's writes, so it reads what the station
    // committed.
    Raw raw(lab.path());
    // The text '12.5' the station sends is stored as the number 12.5, so the numeric comparison
    // matches one row.
    EXPECT_EQ(raw.rows("select count(*) from lab__lab_tracking where lab_id = 4200425 and weight = 12.5"), "1\n");
    EXPECT_TRUE(differences(raw).empty()) << lines(differences(raw));
}

// A file made before the counts were kept: no counts, its own copies of the
// procedures, the index the listings used then. Opened for writing (by the
// station too), it gets them; opened to read its journal, it is left as it is.
TEST(OutstandingCounts, AFileMadeBeforeGetsThemWhenOpened)
{
    // The file is built seeded and up to date, then stripped back to its earlier form below.
    Lab lab(1);
    {
        // The raw connection sits in its own block so it is closed before readJournal and the
        // station open the file.
        Raw raw(lab.path());
        // Builds one 'drop trigger' statement per trigger whose name contains "outstanding". They
        // are joined by raw.rows into a script.
        std::string triggers = raw.rows("select 'drop trigger ' || name || ';' from sqlite_master "
                                        "where type = 'trigger' and name like '%outstanding%'");
        // An empty script would mean there are no such triggers, and the test would then check
        // nothing.
        ASSERT_FALSE(triggers.empty());
        ASSERT_TRUE(raw.exec(triggers)) << raw.lastError();
        // Removes the kept tables, the view and the two tracking indexes, and puts back the older
        // (test_group, status) index. The procedure text is replaced with a query whose one column
        // is named stale. The checkpoint moves all of this into the main file before it is
        // reopened.
        ASSERT_TRUE(raw.exec(R"sql(
            drop table labrack__outstanding_work;
            drop table labrack__outstanding_group_counts;
            drop table labrack__outstanding_priority_counts;
            drop table labrack__priority_cells;
            drop view labrack__outstanding_work_fresh;
            drop index lab__lab_tracking_status;
            drop index lab__lab_tracking_sample_status;
            create index lab__lab_tracking_group on lab__lab_tracking(test_group, status);
            update labsim_procedure set text = 'select 1 as stale' where name = 'get_rack_priority';
            pragma wal_checkpoint(truncate);)sql"))
            << raw.lastError();
        EXPECT_EQ(raw.rows("select count(*) from sqlite_master where type = 'trigger' and name like '%outstanding%'"),
                  "0\n");
    }
    std::string error;
    // Opening only to read the journal must leave the file unchanged, so the work table must still
    // be absent afterwards. The error text is not checked.
    readJournal(lab.path(), &error);
    EXPECT_EQ(Raw(lab.path()).rows("select count(*) from sqlite_master where name = 'labrack__outstanding_work'"),
              "0\n");

    // Opening as the station is expected to rebuild what was removed.
    auto station = Database::openAsStation(lab.path(), "station", "station", &error, nullptr);
    ASSERT_TRUE(station) << error;
    Raw raw(lab.path());
    // The older index is gone and both current indexes exist, listed in name order.
    EXPECT_EQ(raw.rows("select name from sqlite_master where name like 'lab__lab_tracking_%' and type = 'index' "
                       "order by name"),
              "lab__lab_tracking_sample_status\nlab__lab_tracking_status\n");
    // The stored get_rack_priority text must now read the priority counts table, not the stale
    // query.
    EXPECT_EQ(raw.rows("select text like '%labrack__outstanding_priority_counts%' from labsim_procedure "
                       "where name = 'get_rack_priority'"),
              "1\n");
    EXPECT_TRUE(differences(raw).empty()) << lines(differences(raw));
    // The stale text would answer a column named stale, so a first column named PRIORITY shows the
    // procedure was replaced.
    const Answer answer = station->execute("exec labrack.dbo.get_rack_priority 'KORVID', 'SCREEN'");
    ASSERT_FALSE(answer.failed);
    ASSERT_EQ(answer.results.size(), 1u);
    EXPECT_EQ(answer.results[0].columns.at(0).name, "PRIORITY");
    // The triggers came with the counts: a change is counted.
    ASSERT_TRUE(raw.exec("update lab__lab_tracking set priority = 'CRITICAL' where rowid % 3 = 0"));
    EXPECT_TRUE(differences(raw).empty()) << lines(differences(raw));
}

} // namespace
