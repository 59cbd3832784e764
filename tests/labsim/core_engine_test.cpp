// The engine against small databases built from texts of the test's own:
// procedure runs and their records, transactions, column types, table
// functions, the journal and connection numbers.

#include "core/engine.h"
#include "core/held_results.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace labsim;

// Gives each test its own scratch directory, named from the process id and a per-process counter,
// so tests in one process and parallel test processes never share files.
class TempDir {
public:
    TempDir()
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path()
            / ("labsim_core_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        // Clears anything left by an earlier process that had the same id before the directory is
        // made afresh.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The tests reach lab__thing as lab.dbo.thing and pelmo__thing_view as Pelmo.dbo.thing_view. Each
// procedure file's leading "-- param @name [= default]" lines declare its parameters. Parameters
// without a default are required.
Sources fixture()
{
    Sources s;
    s.schema = R"sql(
        create table lab__thing (id integer primary key, name varchar(20), weight numeric(8,2),
                                 taken datetime, note text);
        create view pelmo__thing_view as select id, name from lab__thing;
    )sql";
    // Row 1 exists from the start, so calling add_thing with id 1 hits the unique key. Its
    // datetime text is read back unchanged, 23 characters long.
    s.seed = "insert into lab__thing (id, name, weight, taken) values (1, 'one', 1.5, '2026-01-02 03:04:05.678');";
    // keep_rows and other_shape both make temp.work with different columns, and keep_rows fails on
    // 13 after making it. spin's recursive CTE has no bound, so it only ends by timeout.
    // add_thing's last select uses @ID while @id is declared, which relies on names matching
    // without regard to case.
    s.procedures = {
        {"lab.add_thing.sql", R"sql(-- param @id
-- param @name = 'none'
-- param @weight = null
insert into lab__thing (id, name, weight) values (@id, @name, @weight);
select print('added ' || @id);
select raise_info('weight ' || coalesce(@weight, 'unknown'));
select raise_error('too heavy: ' || @weight) where @weight > 100;
select id, name, weight, taken, upper(name) as shout, 7 as seven, 2.5 as half, null as blank,
       connection_id() as conn
from lab__thing where id = @ID;
)sql"},
        {"procedures/labrack.Count_Things.sql", R"sql(-- param @min
-- param @label = 'things'
-- returns table
select count(*) as n, @label as label from lab__thing where id >= @min;
)sql"},
        {"lab.uses_temp.sql", R"sql(create temp table scratch (x integer);
insert into scratch values (1), (2);
select sum(x) as total from scratch;
)sql"},
        {"lab.keep_rows.sql", R"sql(-- param @a
drop table if exists temp.work;
create temp table work as select cast(@a as integer) as a, @a || '!' as b;
select raise_error('unlucky ' || @a) where @a = 13;
select a, b from work;
)sql"},
        {"lab.other_shape.sql", R"sql(-- param @name
DROP TABLE IF EXISTS temp.work;
CREATE TEMP TABLE work AS SELECT upper(@name) AS name;
SELECT name FROM work;
)sql"},
        {"lab.no_rows.sql", "select id from lab__thing where 0;\n"},
        {"lab.silent.sql", "-- param @id\nupdate lab__thing set note = 'seen' where id = @id;\n"},
        {"lab.undeclared.sql", "select @nobody;\n"},
        {"lab.validate_password.sql",
         "-- param @source = 'Vyr'\n-- param @UserPassword\n-- param @labcode = 'KORVID'\n"
         "select hash_password(@UserPassword) as h;\n"},
        {"lab.spin.sql",
         "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c;\n"},
    };
    return s;
}

// Each test gets a new database file built from fixture() and opened at Administrator access.
// SetUp stops the test with the creator's or opener's error text if either step fails.
class LabsimEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        path_ = dir_.file("lab.db");
        ASSERT_TRUE(createDatabaseFrom(path_, fixture(), true, &error)) << error;
        db_ = Database::open(path_, Access::Administrator, &error);
        ASSERT_TRUE(db_) << error;
    }

    // Counts rows of the seeded table through its lab.dbo name. std::get throws if the count does
    // not come back as an int64.
    std::int64_t count(const std::string& where)
    {
        const Answer a = db_->execute("select count(*) as n from lab.dbo.thing where " + where);
        EXPECT_FALSE(a.failed);
        return std::get<std::int64_t>(*a.results.at(0).rows.at(0).at(0));
    }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<Database> db_;
};

// Flattens the diagnostics into "state native message" lines in their order, so one string
// comparison checks content and order at once.
std::string records(const Answer& a)
{
    std::string out;
    for (const auto& d : a.diagnostics)
        out += d.sqlState + " " + std::to_string(d.nativeError) + " " + d.message + "\n";
    return out;
}

TEST_F(LabsimEngine, ProcedureAnswersItsLastSelectWithMessagesInOrder)
{
    // Mixed-case procedure and parameter names must resolve. With weight 2 the raise_error select
    // yields no row, so only print and raise_info records arrive, both as 01000 with native 0. The
    // print and raise selects give no result set, leaving one.
    const Answer a = db_->execute("exec LAB.dbo.ADD_THING @Id = 5, @weight = 2");
    ASSERT_FALSE(a.failed) << records(a);
    EXPECT_EQ("01000 0 added 5\n01000 0 weight 2\n", records(a));
    ASSERT_EQ(1u, a.results.size());
    const ResultSet& r = a.results[0];
    ASSERT_EQ(9u, r.columns.size());
    // Declared numeric becomes Real, datetime stays DateTime, and upper() gives Text. Literal 7 is
    // Integer, 2.5 is Real, a bare null is typed Text, and connection_id() is Integer.
    const ColumnType expected[] = {ColumnType::Integer, ColumnType::Text,    ColumnType::Real,
                                   ColumnType::DateTime, ColumnType::Text,   ColumnType::Integer,
                                   ColumnType::Real,     ColumnType::Text,   ColumnType::Integer};
    for (std::size_t c = 0; c < 9; ++c)
        EXPECT_EQ(expected[c], r.columns[c].type) << r.columns[c].name;
    ASSERT_EQ(1u, r.rows.size());
    const auto& row = r.rows[0];
    EXPECT_EQ(5, std::get<std::int64_t>(*row[0]));
    EXPECT_EQ("none", std::get<std::string>(*row[1]));   // the declared default
    EXPECT_EQ(2.0, std::get<double>(*row[2]));           // numeric column stored as 2
    // taken is null because add_thing never sets it.
    EXPECT_FALSE(row[3].has_value());
    EXPECT_EQ("NONE", std::get<std::string>(*row[4]));
    EXPECT_EQ(7, std::get<std::int64_t>(*row[5]));
    EXPECT_EQ(2.5, std::get<double>(*row[6]));
    EXPECT_FALSE(row[7].has_value());
    EXPECT_EQ(db_->connectionId(), std::get<std::int64_t>(*row[8]));

    // Without the exec keyword, and with positional arguments, 6 binds to @id and 'six' to @name.
    const Answer positional = db_->execute("lab.dbo.add_thing 6, 'six'");
    ASSERT_FALSE(positional.failed) << records(positional);
    EXPECT_EQ("six", std::get<std::string>(*positional.results.at(0).rows.at(0).at(1)));
}

TEST_F(LabsimEngine, RaiseErrorRollsTheWholeProcedureBack)
{
    // Weight 500 exceeds 100, so raise_error fires after the insert and both messages. Its record
    // comes last as 42000/50000, no result set survives, and the row is gone.
    const Answer a = db_->execute("exec lab.dbo.add_thing @id = 9, @weight = 500");
    EXPECT_TRUE(a.failed);
    EXPECT_TRUE(a.results.empty());
    EXPECT_EQ("01000 0 added 9\n01000 0 weight 500\n42000 50000 too heavy: 500\n", records(a));
    EXPECT_EQ(0, count("id = 9"));
    // The connection is usable afterwards, outside any transaction.
    EXPECT_FALSE(db_->execute("exec lab.dbo.add_thing @id = 9").failed);
    EXPECT_EQ(1, count("id = 9"));
}

TEST_F(LabsimEngine, CallErrorsAnswerAsTheServerDoes)
{
    // Each statement must produce exactly these records. The two cases without "42" are the only
    // ones expected to succeed: 12345 binds to @name, so weight stays null and prints "unknown".
    const struct {
        const char* statement;
        const char* expected;
    } cases[] = {
        {"exec lab.dbo.missing 1", "42000 2812 Could not find stored procedure 'lab.dbo.missing'.\n"},
        {"exec missing", "42000 2812 Could not find stored procedure 'missing'.\n"},
        {"exec lab.dbo.add_thing @id = 1, @colour = 'red'",
         "42000 8145 @colour is not a parameter for procedure add_thing.\n"},
        {"exec lab.dbo.add_thing 1, 'a', 2, 3", "42000 8144 Procedure or function add_thing has too many "
                                                "arguments specified.\n"},
        {"exec lab.dbo.add_thing @name = 'x'",
         "42000 201 Procedure or function 'add_thing' expects parameter '@id', which was not supplied.\n"},
        {"exec lab.dbo.add_thing @id = 1, @ID = 2", "42000 8143 Parameter '@ID' was supplied multiple times.\n"},
        {"exec pubs.dbo.add_thing 1",
         "42000 911 Database 'pubs' does not exist. Make sure that the name is entered correctly.\n"},
        {"exec lab.dbo.add_thing @id = 1",  // the seed's row 1 exists already
         "42000 50001 UNIQUE constraint failed: lab.dbo.thing.id\n"},
        {"exec lab.dbo.undeclared", "42000 137 Must declare the scalar variable \"@nobody\".\n"},
        {"select * from lab.dbo.nothing_here", "42S02 208 Invalid object name 'lab.dbo.nothing_here'.\n"},
        {"select nosuch from lab.dbo.thing", "42S22 207 Invalid column name 'nosuch'.\n"},
        {"select [no such] from lab.dbo.thing", "42S22 207 Invalid column name 'no such'.\n"},
        {"select * from labrack.dbo.no_function(1)", "42S02 208 Invalid object name 'labrack.dbo.no_function'.\n"},
        {"exec lab.dbo.add_thing 77, 12345",  // a number where text belongs
         "01000 0 added 77\n01000 0 weight unknown\n"},
        {"exec lab.dbo.add_thing 'seventy', 'x'",  // text where the key needs a number
         "42000 50001 datatype mismatch\n"},
    };
    for (const auto& c : cases) {
        const Answer a = db_->execute(c.statement);
        EXPECT_EQ(c.expected, records(a)) << c.statement;
        // A call is expected to fail exactly when its expected text contains "42", which covers
        // 42000, 42S02 and 42S22. None of the succeeding texts contains those digits.
        EXPECT_EQ(std::string(c.expected).find("42") != std::string::npos, a.failed) << c.statement;
    }
}

TEST_F(LabsimEngine, PlainStatementsAndTableFunctions)
{
    // The update touches only the seeded row, so rowCount is 1, and a plain update gives no result
    // set.
    Answer a = db_->execute("update lab.dbo.thing set note = 'x' where id = 1");
    ASSERT_FALSE(a.failed) << records(a);
    EXPECT_EQ(1, a.rowCount);
    EXPECT_TRUE(a.results.empty());

    // This exercises a (nolock) hint, an alias, a bracketed column and a cross-database join.
    // charindex is 1-based: "ne" is at position 2 in 'one', so row 1 matches.
    a = db_->execute("select t.[id], x.taken from Pelmo.dbo.thing_view (nolock) t join lab.dbo.thing x on x.id = t.id "
                     "where charindex('ne', t.name) = 2 order by t.id");
    ASSERT_FALSE(a.failed) << records(a);
    ASSERT_EQ(1u, a.results.at(0).rows.size());
    EXPECT_EQ(ColumnType::DateTime, a.results[0].columns[1].type);
    EXPECT_EQ("2026-01-02 03:04:05.678", std::get<std::string>(*a.results[0].rows[0][1]));

    // count_things(0, 'all') counts row 1 (n = 1), and count_things(2) uses the default label and
    // counts nothing (n = 0). Ordering by label puts 'all' before 'things'.
    a = db_->execute("select n, label from labrack.dbo.count_things(0, 'all') union all "
                     "select n, label from labrack.dbo.COUNT_THINGS(2) order by label");
    ASSERT_FALSE(a.failed) << records(a);
    ASSERT_EQ(2u, a.results.at(0).rows.size());
    EXPECT_EQ(1, std::get<std::int64_t>(*a.results[0].rows[0][0]));
    EXPECT_EQ("all", std::get<std::string>(*a.results[0].rows[0][1]));
    EXPECT_EQ(0, std::get<std::int64_t>(*a.results[0].rows[1][0]));
    EXPECT_EQ(ColumnType::Integer, a.results[0].columns[0].type);

    // A NUL byte inside text is part of the value.
    a = db_->execute(std::string("select 'a\0b' as t", 17));
    ASSERT_FALSE(a.failed) << records(a);
    EXPECT_EQ(std::string("a\0b", 3), std::get<std::string>(*a.results.at(0).rows.at(0).at(0)));

    // Two statements in one batch give two result sets.
    a = db_->execute("select 1 as a; select 'b' as b");
    ASSERT_FALSE(a.failed) << records(a);
    EXPECT_EQ(2u, a.results.size());
}

TEST_F(LabsimEngine, ResultShapesOfProceduresWithoutRowsOrWithTempTables)
{
    Answer a = db_->execute("exec lab.dbo.no_rows");
    ASSERT_FALSE(a.failed);
    // A select that finds nothing still yields a result set, with its columns.
    ASSERT_EQ(1u, a.results.size());  // a result set, even with zero rows
    EXPECT_TRUE(a.results[0].rows.empty());

    a = db_->execute("exec lab.dbo.silent 1");
    ASSERT_FALSE(a.failed);
    // A procedure that only updates answers no result set at all.
    EXPECT_TRUE(a.results.empty());

    // Running twice fails, or sums to 6, if the temp table or its rows outlived the first call.
    for (int i = 0; i < 2; ++i) {  // the temp table is gone before the next call
        a = db_->execute("exec lab.dbo.uses_temp");
        ASSERT_FALSE(a.failed) << records(a);
        EXPECT_EQ(3, std::get<std::int64_t>(*a.results.at(0).rows.at(0).at(0)));
    }
}

// A connection parses a procedure's statements once and keeps its work
// tables between calls (emptied, not dropped): each call must still see only
// its own rows, the columns and types as made, after a failed first call
// (the table's making rolled back) and after another procedure made a table
// of that name with other columns.
TEST_F(LabsimEngine, KeptWorkTablesAnswerEveryCallAsNew)
{
    // Renders a call as its last diagnostic when it failed. Otherwise it gives each column as
    // name:type, with the type as the enum's number, then the rows. Cells must be text or int64,
    // since a null would make std::get throw.
    auto answer = [](const Answer& a) {
        if (a.failed)
            return "failed: " + a.diagnostics.back().message;
        std::string out;
        for (const Column& c : a.results.at(0).columns)
            out += c.name + ":" + std::to_string(static_cast<int>(c.type)) + " ";
        for (const auto& row : a.results.at(0).rows) {
            out += "|";
            for (const Cell& cell : row)
                out += " " + (std::holds_alternative<std::string>(*cell) ? std::get<std::string>(*cell)
                                                                        : std::to_string(std::get<std::int64_t>(*cell)));
        }
        return out;
    };
    // The first call fails after making temp.work, so its creation is rolled back. The later calls
    // alternate the two shapes of temp.work, with uses_temp's scratch table in between.
    const std::pair<const char*, const char*> calls[] = {
        {"exec lab.dbo.keep_rows 13", "failed: unlucky 13"},
        {"exec lab.dbo.keep_rows 1", "a:0 b:2 | 1 1!"},
        {"exec lab.dbo.keep_rows 2", "a:0 b:2 | 2 2!"},
        {"exec lab.dbo.keep_rows 13", "failed: unlucky 13"},
        {"exec lab.dbo.keep_rows 3", "a:0 b:2 | 3 3!"},
        {"exec lab.dbo.other_shape 'x'", "name:2 | X"},
        {"exec lab.dbo.keep_rows 4", "a:0 b:2 | 4 4!"},
        {"exec lab.dbo.other_shape 'y'", "name:2 | Y"},
        {"exec lab.dbo.uses_temp", "total:0 | 3"},
        {"exec lab.dbo.uses_temp", "total:0 | 3"},
        {"exec lab.dbo.keep_rows 5", "a:0 b:2 | 5 5!"},
    };
    std::string error;
    // Every call runs on both a Station connection and the Administrator connection. This checks
    // both access levels and shows that each connection's kept tables stay its own.
    auto station = Database::open(path_, Access::Station, &error);
    ASSERT_TRUE(station) << error;
    for (const auto& [call, expected] : calls) {
        EXPECT_EQ(expected, answer(station->execute(call))) << call << " (station)";
        EXPECT_EQ(expected, answer(db_->execute(call))) << call << " (administrator)";
    }
}

TEST_F(LabsimEngine, JournalKeepsEveryStatementBeforeItRunsWithPasswordsMasked)
{
    // The statements are a named password, a positional one, a call that is rolled back, and text
    // that cannot parse. All four must still be journaled, since the journal is written before a
    // statement runs.
    const std::string statements[] = {
        "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'it''s', @labcode = 'KORVID'",
        "exec lab.dbo.validate_password 'Vyr', 'positional',  'KORVID'",
        "exec lab.dbo.add_thing @id = 9, @weight = 500",  // rolled back, still journaled
        "select 'unterminated",
    };
    for (const auto& s : statements)
        db_->execute(s);
    std::string error;
    const auto journal = readJournal(path_, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(4u, journal.size());
    // Only the password literal is masked, including its doubled quote. The rest, even the double
    // space after a comma in the next statement, is kept verbatim.
    EXPECT_EQ("exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = '****', @labcode = 'KORVID'",
              journal[0].statement);
    EXPECT_EQ("exec lab.dbo.validate_password 'Vyr', '****',  'KORVID'", journal[1].statement);
    EXPECT_EQ(statements[2], journal[2].statement);
    EXPECT_EQ(statements[3], journal[3].statement);
    for (const auto& e : journal) {
        EXPECT_EQ(db_->connectionId(), e.connection);
        // Each entry's time text has the same 23-character length as the seeded datetime.
        EXPECT_EQ(23u, e.at.size()) << e.at;
    }
    EXPECT_LT(journal[0].id, journal[1].id);
}

TEST_F(LabsimEngine, ConnectionNumbersAreUniquePerOpen)
{
    std::string error;
    // Opening alone writes nothing to the journal. The fresh file's only entry is the one
    // statement the second connection ran, tagged with that connection's number.
    auto second = Database::open(path_, Access::Administrator, &error);
    ASSERT_TRUE(second) << error;
    auto third = Database::open(path_, Access::Administrator, &error);
    ASSERT_TRUE(third) << error;
    EXPECT_NE(db_->connectionId(), second->connectionId());
    EXPECT_NE(second->connectionId(), third->connectionId());
    second->execute("select 1");
    const auto journal = readJournal(path_);
    ASSERT_EQ(1u, journal.size());
    EXPECT_EQ(second->connectionId(), journal[0].connection);
}

TEST_F(LabsimEngine, RegisteredFunctions)
{
    // A password is kept as an Argon2id hash with a salt of its own: the
    // same password twice gives two different stored forms, each of which
    // matches it and nothing else.
    std::string stored[2];
    for (std::string& form : stored) {
        // @source and @labcode take their defaults. rfind at position 0 checks the prefix, and the
        // plaintext must not appear inside the stored form.
        const Answer a = db_->execute("exec lab.dbo.validate_password @UserPassword = 'it''s'");
        ASSERT_FALSE(a.failed) << records(a);
        form = std::get<std::string>(*a.results.at(0).rows.at(0).at(0));
        EXPECT_EQ(0u, form.rfind("$argon2id$", 0)) << form;
        EXPECT_EQ(std::string::npos, form.find("it's")) << form;
    }
    EXPECT_NE(stored[0], stored[1]);
    // password_matches gives 1 or 0. A null stored value and a stored value that is not a hash
    // both give 0, even when the text equals the password.
    const Answer m = db_->execute("select password_matches('" + stored[1] + "', 'it''s') as yes, password_matches('"
                                  + stored[1] + "', 'its') as no, password_matches(null, 'it''s') as absent, "
                                  + "password_matches('plain', 'plain') as unhashed");
    ASSERT_FALSE(m.failed) << records(m);
    const std::vector<Cell> expected{Value{std::int64_t{1}}, Value{std::int64_t{0}}, Value{std::int64_t{0}},
                                     Value{std::int64_t{0}}};
    EXPECT_EQ(expected, m.results.at(0).rows.at(0));

    // 'SCREEN;' starts at position 4 of 'KF;SCREEN;', and a missing needle gives 0. Starting at 3
    // skips the first 'b' and finds the second at 4. A null needle gives null, and getdate()
    // returns 23-character text.
    const Answer b = db_->execute("select charindex('SCREEN;', 'KF;SCREEN;') as a, charindex('x', 'abc') as b, "
                                  "charindex('b', 'abcb', 3) as c, charindex(null, 'a') as d, getdate() as e");
    ASSERT_FALSE(b.failed) << records(b);
    const auto& row = b.results.at(0).rows.at(0);
    EXPECT_EQ(4, std::get<std::int64_t>(*row[0]));
    EXPECT_EQ(0, std::get<std::int64_t>(*row[1]));
    EXPECT_EQ(4, std::get<std::int64_t>(*row[2]));
    EXPECT_FALSE(row[3].has_value());
    EXPECT_EQ(23u, std::get<std::string>(*row[4]).size());
}

TEST_F(LabsimEngine, TimeoutStopsARunawayStatementAndChangesNothing)
{
    // The 200 ms limit interrupts spin, which never ends on its own, with HYT00. The limit is
    // reset before the follow-up call, and that call must work.
    db_->setStatementTimeoutMs(200);
    const Answer a = db_->execute("exec lab.dbo.spin");
    EXPECT_TRUE(a.failed);
    EXPECT_EQ("HYT00 0 Query timeout expired\n", records(a));
    db_->setStatementTimeoutMs(0);
    EXPECT_FALSE(db_->execute("exec lab.dbo.add_thing 3").failed);
}

TEST_F(LabsimEngine, TwoConnectionsRacingSerialise)
{
    // Each connection reads the count and inserts the next id inside its
    // procedure transaction; serialised runs never collide.
    std::string error;
    // A second connection to the same file inserts ids 100 to 119 while this one inserts 200 to
    // 219. The two ranges are disjoint, so the only failures possible come from the two calls
    // colliding.
    auto other = Database::open(path_, Access::Administrator, &error);
    ASSERT_TRUE(other) << error;
    int failures = 0;
    std::thread t([&] {
        for (int i = 0; i < 20; ++i)
            failures += other->execute("exec lab.dbo.add_thing " + std::to_string(100 + i)).failed;
    });
    for (int i = 0; i < 20; ++i)
        failures += db_->execute("exec lab.dbo.add_thing " + std::to_string(200 + i)).failed;
    t.join();
    EXPECT_EQ(0, failures);
    EXPECT_EQ(40, count("id >= 100"));
}

TEST(LabsimFiles, CreateOpenAndSeedFailCleanly)
{
    TempDir dir;
    std::string error;
    // Opening a file that does not exist fails with a message.
    EXPECT_FALSE(Database::open(dir.file("missing.db"), Access::Administrator, &error));
    EXPECT_FALSE(error.empty());

    Sources bad = fixture();
    // A param line without @ makes creation fail with the file named in the error, and no partial
    // database is left on disk.
    bad.procedures.emplace_back("lab.broken.sql", "-- param nope\nselect 1;");
    error.clear();
    EXPECT_FALSE(createDatabaseFrom(dir.file("bad.db"), bad, false, &error));
    EXPECT_NE(std::string::npos, error.find("lab.broken.sql")) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.db")));

    Sources badName = fixture();
    // A procedure file whose name starts with nowhere is refused.
    badName.procedures.emplace_back("nowhere.proc.sql", "select 1;");
    EXPECT_FALSE(createDatabaseFrom(dir.file("bad2.db"), badName, false, &error));

    Sources badSchema = fixture();
    // A schema typo is refused, and again no file is left behind.
    badSchema.schema += "create tabel oops;";
    EXPECT_FALSE(createDatabaseFrom(dir.file("bad3.db"), badSchema, false, &error));
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad3.db")));

    ASSERT_TRUE(createDatabaseFrom(dir.file("ok.db"), fixture(), false, &error)) << error;
    // Creating over an existing file is refused. runScriptOn then runs the seed script on the file
    // created above.
    EXPECT_FALSE(createDatabaseFrom(dir.file("ok.db"), fixture(), false, &error));  // exists already
    EXPECT_TRUE(runScriptOn(dir.file("ok.db"), fixture().seed, &error)) << error;

    // A file that is not ours is refused.
    const std::string foreign = dir.file("foreign.db");
    { std::FILE* f = std::fopen(foreign.c_str(), "w"); std::fputs("hello", f); std::fclose(f); }
    EXPECT_FALSE(Database::open(foreign, Access::Administrator, &error));
}

TEST(LabsimFiles, CompiledInSchemaAndProceduresCreateAndSeed)
{
    TempDir dir;
    std::string error;
    // The sources built into the program must create and seed a file that then opens.
    ASSERT_TRUE(createDatabase(dir.file("demo.db"), &error)) << error;
    ASSERT_TRUE(seedDemo(dir.file("demo.db"), &error)) << error;
    auto db = Database::open(dir.file("demo.db"), Access::Administrator, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_FALSE(embeddedSources().procedures.empty());
}

} // namespace

namespace {

// Counts what a stream is given.
struct CountingStream : ResultStream {
    // The number of rows already held when streaming began, handed over in one go.
    std::size_t heldRows = 0;  // the rows begin() got
    // Each row delivered one by one after begin(); returning no diagnostic lets the stream go on.
    std::size_t laterRows = 0;
    std::optional<Diagnostic> begin(const ResultSet& firstRows) override
    {
        heldRows = firstRows.rows.size();
        return std::nullopt;
    }
    std::optional<Diagnostic> row(const std::vector<Cell>&) override
    {
        ++laterRows;
        return std::nullopt;
    }
};

} // namespace

// A long result is held until it is long enough to stream; while results
// held elsewhere fill the budget they share, it streams far sooner, so many
// clients asking for long answers at once do not each hold a beginning.
// A short result keeps its exact rows either way.
TEST_F(LabsimEngine, LongResultsStreamSoonerWhileOthersHoldTheSharedBudget)
{
    // 400 rows of 1,000 characters: 400 KB, short of streaming alone.
    const std::string longResult = "with a(x) as (select 1 union all select x + 1 from a where x < 20) "
                                   "select a1.x, hex(zeroblob(500)) as v from a a1, a a2";
    const struct {
        const char* what;
        bool budgetFull;
        std::size_t heldAtMost;  // rows begin() got; 0: not streamed
    } cases[] = {
        {"alone", false, 0},
        {"beside others holding the budget", true, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Adding one byte more than kHeldForStreamsBytes makes the shared budget look full to the
        // engine. The share is given back when others leaves scope at the end of each case.
        detail::HeldShare others;
        if (c.budgetFull)
            others.add(detail::kHeldForStreamsBytes + 1);
        CountingStream stream;
        // No parameters are passed, and the stream is offered the result.
        const Answer a = db_->execute(longResult, {}, &stream);
        ASSERT_FALSE(a.failed) << records(a);
        ASSERT_EQ(a.results.size(), 1u);
        // When alone, the whole result is held. When the budget is full, streaming starts after at
        // most 80 held rows, and held plus later rows must add up to exactly 400, with none lost
        // or repeated.
        if (c.heldAtMost == 0) {
            EXPECT_FALSE(a.results[0].streamed);
            EXPECT_EQ(a.results[0].rows.size(), 400u);
        } else {
            EXPECT_TRUE(a.results[0].streamed);
            EXPECT_GT(stream.heldRows, 0u);
            EXPECT_LE(stream.heldRows, c.heldAtMost);
            EXPECT_EQ(stream.heldRows + stream.laterRows, 400u);
        }
        // A one-row result is never streamed, even while the budget is full.
        const Answer small = db_->execute("select id, name from lab.dbo.thing", {}, &stream);
        EXPECT_FALSE(small.results.at(0).streamed);
        EXPECT_EQ(small.results.at(0).rows.size(), 1u);
    }
    // Once every case's share is gone, the engine must have released its own holdings too.
    EXPECT_EQ(detail::HeldShare::total(), 0u) << "every share was given back";
}

