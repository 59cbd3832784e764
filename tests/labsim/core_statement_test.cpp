// The statement reader: procedure calls, the rewrite of plain statements,
// the server's error records for bad text, password masking, procedure
// file declarations and SHA-256.

#include "core/statement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace labsim;
using namespace labsim::detail;

// Renders one cell so that an expected string shows the cell's kind as well as its value. A cell
// without a value gives null, an integer gives i:0, and a double gives d: in printf's %g form, so
// -2e1 reads d:-20 and 1e20 reads d:1e+20. Text goes inside single quotes with its own quotes left
// as they are, which is why the default 'x''y' shows as 'x'y'.
std::string cellText(const Cell& cell)
{
    if (!cell)
        return "null";
    if (const auto* i = std::get_if<std::int64_t>(&*cell))
        return "i:" + std::to_string(*i);
    if (const double* d = std::get_if<double>(&*cell)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "d:%g", *d);
        return buffer;
    }
    return "'" + std::get<std::string>(*cell) + "'";
}

// One line that shows everything the parser decided.
std::string describe(const Parsed& parsed)
{
    // The branches go in the order empty, diagnostic, procedure call. The last branch takes
    // PlainStatement with std::get and no check, so a Parsed holding anything else would throw
    // std::bad_variant_access there.
    if (std::holds_alternative<EmptyStatement>(parsed))
        return "empty";
    if (const auto* d = std::get_if<Diagnostic>(&parsed))
        return "error " + d->sqlState + " " + std::to_string(d->nativeError) + ": " + d->message;
    // A call prints as call database.name(arguments). A named argument carries @name= before its
    // value, and only arguments after the first get a leading comma, e.g. call lab.x(@a='b').
    if (const auto* call = std::get_if<ProcedureCall>(&parsed)) {
        std::string out = "call " + call->database + "." + call->name + "(";
        for (std::size_t i = 0; i < call->args.size(); ++i) {
            const Argument& arg = call->args[i];
            out += (i ? ", " : "") + (arg.name ? "@" + *arg.name + "=" : std::string()) + cellText(arg.value);
        }
        return out + ")";
    }
    const auto& plain = std::get<PlainStatement>(parsed);
    std::string out = "sql: " + plain.sql;
    // Each table function that the rewrite lifted out of the SQL is appended after a bar. It shows
    // its database, its name, its arguments and the placeholder name that the SQL now reads from
    // instead.
    for (const auto& tf : plain.tableFunctions) {
        out += " | tf " + tf.database + "." + tf.name + "(";
        for (std::size_t i = 0; i < tf.args.size(); ++i)
            out += (i ? ", " : "") + cellText(tf.args[i]);
        out += ") as " + tf.placeholder;
    }
    return out;
}

// One input statement and the exact line that describe, or maskPasswords, must turn it into.
struct Case {
    std::string statement;
    std::string expected;
};

TEST(LabsimStatement, ProcedureCallsInEveryFormTheStationSends)
{
    // Database names are lowered, so Lab and LAB both read lab. The dbo schema, an empty schema as
    // in lab..x, and square brackets all drop out, and a call with no database keeps an empty one.
    // Comments and line breaks count as blanks, and an unquoted word becomes text. A number past
    // 64 bits such as 99999999999999999999 becomes a double, while both int64 limits stay
    // integers.
    const Case cases[] = {
        {"exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'it''s', @labcode = 'KORVID'",
         "call lab.validate_password(@source='Vyr', @UserPassword='it's', @labcode='KORVID')"},
        {"exec labrack.dbo.Get_RackSample  @lab_number = '0123', @lab_code = 'KORVID', @lab_id = null, "
         "@test_group = 'SCREEN', @weight_required = 0, @showWeighed = 0, @status = 'READY', @test = 'n' ",
         "call labrack.Get_RackSample(@lab_number='0123', @lab_code='KORVID', @lab_id=null, @test_group='SCREEN', "
         "@weight_required=i:0, @showWeighed=i:0, @status='READY', @test='n')"},
        {"labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , @priority = null, "
         "@spat = null, @visual = -1 ",
         "call labrack.outstanding_racks(@lab_code='KORVID', @test_group='SCREEN', @priority=null, @spat=null, "
         "@visual=i:-1)"},
        {"labrack.dbo.get_rack_priority 'KORVID' , 'SCREEN' , 0, 0, 0",
         "call labrack.get_rack_priority('KORVID', 'SCREEN', i:0, i:0, i:0)"},
        {"exec Lab.dbo.labtrack_inserttest  @labnumber = '01234567', @comments = 'Test (A B)',@return_status = 'Y'",
         "call lab.labtrack_inserttest(@labnumber='01234567', @comments='Test (A B)', @return_status='Y')"},
        {"EXECUTE LAB.DBO.x 1.5, -2e1, +3, abc, '';", "call lab.x(d:1.5, d:-20, i:3, 'abc', '')"},
        {"exec labrack.dbo.set_batch_samples    @batch_id = null, @sample_id = ',101,,'",
         "call labrack.set_batch_samples(@batch_id=null, @sample_id=',101,,')"},
        {"exec lab..x", "call lab.x()"},
        {"exec [lab].[dbo].[x] 1", "call lab.x(i:1)"},
        {"exec x", "call .x()"},
        {"/* lead */ exec -- to the end of the line\n lab.dbo.x\t@a\n=\n'b'", "call lab.x(@a='b')"},
        {"exec lab.dbo.x 9223372036854775807, -9223372036854775808, 99999999999999999999",
         "call lab.x(i:9223372036854775807, i:-9223372036854775808, d:1e+20)"},
        {"  ;  ", "empty"},
        {"", "empty"},
    };
    // Streaming the statement after a failure names which case failed, since every case shares
    // this one EXPECT.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, describe(parseStatement(c.statement))) << c.statement;
}

TEST(LabsimStatement, PlainStatementsAreRewrittenForSqlite)
{
    // Three-part names become one double-quoted name db__table, and (nolock) and with (nolock)
    // hints vanish. Runs of blanks shrink to one and trailing blanks go. Double-quoted text and
    // N'' text become plain single-quoted text. A table function call is replaced by
    // temp."labsim_tf_0", and its arguments are kept in the description.
    const Case cases[] = {
        {"select * from   pelmo.dbo.view_employees(nolock) where  lab_code = 'KORVID' and    dismissed = 'N'"
         "and    (func_group is not null and func_group = 'X') union select * from   "
         "pelmo.dbo.view_employees(nolock)where  emp_num in ( select  distinct supervisor_id from    "
         "pelmo.dbo.view_employees(nolock) where   lab_code = 'KORVID' )Order by    job_desc, full_name ",
         "sql: select * from \"pelmo__view_employees\" where lab_code = 'KORVID' and dismissed = 'N'and "
         "(func_group is not null and func_group = 'X') union select * from \"pelmo__view_employees\" where "
         "emp_num in ( select distinct supervisor_id from \"pelmo__view_employees\" where lab_code = 'KORVID' "
         ")Order by job_desc, full_name"},
        {"select * from sop.dbo.documents (nolock) where charindex('SCREEN;', Test_Group) > 0",
         "sql: select * from \"sop__documents\" where charindex('SCREEN;', Test_Group) > 0"},
        {"select  ibl.* from    labrack.dbo.instrument_batch_log ibl (nolock) Where   ibl.Date_Completed is null "
         "and     ibl.[fileName] is null and     test_group = 'KF' ",
         "sql: select ibl.* from \"labrack__instrument_batch_log\" ibl Where ibl.Date_Completed is null and "
         "ibl.\"fileName\" is null and test_group = 'KF'"},
        {"select * from labrack.dbo.TBL_TestGroup_Count('KORVID',null) where isWeighed = 1 ",
         "sql: select * from temp.\"labsim_tf_0\" where isWeighed = 1 | tf labrack.TBL_TestGroup_Count('KORVID', "
         "null) as labsim_tf_0"},
        {"update lab.dbo.testgroup_kf set    weight = 1.25 where  lab_id = 7 and    date_completed is null ",
         "sql: update \"lab__testgroup_kf\" set weight = 1.25 where lab_id = 7 and date_completed is null"},
        {"update Lab.dbo.lab_tracking set weight = 'x' where a<>b and c>=-1",
         "sql: update \"lab__lab_tracking\" set weight = 'x' where a<>b and c>=-1"},
        {"select \"it's\", N'x', 'lab.dbo.t (nolock) [y] @v' from [a]]b] with (nolock)",
         "sql: select 'it''s', 'x', 'lab.dbo.t (nolock) [y] @v' from \"a]b\""},
        {"select 1; delete from lab.dbo.t", "sql: select 1; delete from \"lab__t\""},
        {"insert into lab..t (a) values (1)", "sql: insert into \"lab__t\" (a) values (1)"},
        {"select 1 /* a /* nested */ comment */ as n", "sql: select 1 as n"},
        // SQLite stops reading at a NUL byte: inside text it is spelled out.
        {std::string("select 'a\0b' as t", 17), "sql: select ('a' || char(0) || 'b') as t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, describe(parseStatement(c.statement))) << c.statement;
}

TEST(LabsimStatement, BadTextAnswersWithTheServersRecords)
{
    const Case cases[] = {
        {"exec nowhere.dbo.p",
         "error 42000 911: Database 'nowhere' does not exist. Make sure that the name is entered correctly."},
        {"select * from NoWhere.dbo.t",
         "error 42000 911: Database 'NoWhere' does not exist. Make sure that the name is entered correctly."},
        {"exec lab.other.p", "error 42000 2812: Could not find stored procedure 'lab.other.p'."},
        {"exec s.lab.dbo.p", "error 42000 2812: Could not find stored procedure 's.lab.dbo.p'."},
        {"drop table lab__t", "error 42000 102: Incorrect syntax near 'drop'."},
        {"select 1; pragma writable_schema = 1", "error 42000 102: Incorrect syntax near 'pragma'."},
        {"exec lab.dbo.p @a = ", "error 42000 102: Incorrect syntax near '='."},
        {"exec lab.dbo.p @a = 1 @b = 2", "error 42000 102: Incorrect syntax near '@b'."},
        {"exec lab.dbo.p @a = (1)", "error 42000 102: Incorrect syntax near '('."},
        {"exec lab.dbo.p @a = 1, 2",
         "error 42000 119: Must pass parameter number 2 and subsequent parameters as '@name = value'. After the "
         "form '@name = value' has been used, all subsequent parameters must be passed in the form '@name = "
         "value'."},
        {"exec lab.dbo.p @a = @b", "error 42000 137: Must declare the scalar variable \"@b\"."},
        {"select * from lab.dbo.t where a = @id", "error 42000 137: Must declare the scalar variable \"@id\"."},
        {"select 'abc", "error 42000 105: Unclosed quotation mark after the character string 'abc'."},
        {"select [abc", "error 42000 105: Unclosed quotation mark after the character string 'abc'."},
        {"select 1 /* never closed", "error 42000 113: Missing end comment mark '*/'."},
        // Block comments nest: the first "*/" closes only the inner one.
        {"select 1 /* outer /* inner */ still a comment", "error 42000 113: Missing end comment mark '*/'."},
        {"select 1e999999", "error 22003 8115: Arithmetic overflow error converting expression to data type float."},
        {"exec lab.dbo.p @a = -1e400",
         "error 22003 8115: Arithmetic overflow error converting expression to data type float."},
        {std::string("exec lab.dbo.p \0 1", 18), "error 42000 102: Incorrect syntax near '?'."},
        {"( select 1 )", "error 42000 102: Incorrect syntax near '('."},
        {"select * from labrack.dbo.f(1 2)", "error 42000 102: Incorrect syntax near '2'."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, describe(parseStatement(c.statement))) << c.statement;
}

TEST(LabsimStatement, HugeStatementsParseWithoutTroubleUpToTheirLimits)
{
    // A 1 MiB string literal must come back whole in the rewritten SQL, so a long literal alone
    // does not make a statement too complex.
    const std::string text(1 << 20, 'x');
    EXPECT_EQ("sql: select '" + text + "'", describe(parseStatement("select '" + text + "'")));
    // Exactly kMaxTokens opening parentheses are still read in full and fail only as a syntax
    // error, while one more, below, is refused as too complex.
    EXPECT_EQ("error 42000 102: Incorrect syntax near '('.", describe(parseStatement(std::string(kMaxTokens, '('))));
    // The six tokens exec, lab, ., dbo, ., p plus kMaxTokens - 6 commas make this statement
    // exactly kMaxTokens tokens long. The case below with one more comma confirms the count.
    const std::string many = "exec lab.dbo.p " + std::string(kMaxTokens - 6, ',');
    EXPECT_EQ("error 42000 102: Incorrect syntax near ','.", describe(parseStatement(many)));
    // One token more is a statement too complex to plan, read no further.
    const std::string tooComplex = "error 42000 8623: The query processor ran out of internal resources";
    // Only the opening words of the too-complex message are compared.
    EXPECT_EQ(tooComplex, describe(parseStatement(std::string(kMaxTokens + 1, '('))).substr(0, tooComplex.size()));
    EXPECT_EQ(tooComplex, describe(parseStatement(many + ",")).substr(0, tooComplex.size()));
    // Reading stops at the deadline.
    const std::string blanks = std::string(1 << 20, ' ') + "select 1";
    // A deadline of now has already passed before the 1 MiB of leading blanks is skipped, so this
    // parse gives the timeout record. Without a deadline the same text parses.
    EXPECT_EQ("error HYT00 0: Query timeout expired",
              describe(parseStatement(blanks, std::chrono::steady_clock::now())));
    EXPECT_EQ("sql: select 1", describe(parseStatement(blanks)));
}

TEST(LabsimStatement, JournalMasksThePasswordAndKeepsTheRestExactly)
{
    // Masking keeps every byte except the password value. The parameter is found by name in any
    // letter case, or as the second positional argument. Its value, quoted or a bare number like
    // 1234, becomes '****' with quotes. When the quote closes late or never, everything up to the
    // closing quote or the end of the text is swallowed.
    const Case cases[] = {
        {"exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'it''s', @labcode = 'KORVID'",
         "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = '****', @labcode = 'KORVID'"},
        {"exec lab.dbo.validate_password @source='Vyr',@userpassword  =  1234 ,@labcode='K'",
         "exec lab.dbo.validate_password @source='Vyr',@userpassword  =  '****' ,@labcode='K'"},
        {"lab.dbo.validate_password 'Vyr', 'secret', 'KORVID'", "lab.dbo.validate_password 'Vyr', '****', 'KORVID'"},
        // The quote closes late: everything up to it is the password.
        {"exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'abc, @labcode = 'K",
         "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = '****'K"},
        // Broken after the password: the password still reads as a token.
        {"exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'it''s', @labcode = 'KORVID",
         "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = '****', @labcode = 'KORVID"},
        {"exec lab.dbo.validate_password @source = 'Vyr', @USERPASSWORD = 'unterminated",
         "exec lab.dbo.validate_password @source = 'Vyr', @USERPASSWORD = '****'"},
        {"exec lab.dbo.other_proc 'Vyr', 'not a password'", "exec lab.dbo.other_proc 'Vyr', 'not a password'"},
        {"select 'x'", "select 'x'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, maskPasswords(c.statement)) << c.statement;
    // With 0 as the second argument, the first positional argument is masked instead of the
    // second. A procedure name without database and schema is still recognised.
    EXPECT_EQ("validate_password '****', 'b'", maskPasswords("validate_password 'a', 'b'", 0));
}

TEST(LabsimStatement, ProcedureDeclarations)
{
    std::string error;
    // Parameters come from "-- param" lines, with or without a blank after the dashes and after
    // leading spaces. Other comments and blank lines are passed over. A param line after the first
    // statement (@late) is not a parameter, which is why four are expected.
    const auto proc = parseProcedureText("-- param @a\n--param @b = 'x''y'\n  -- param @c = -1\n"
                                         "-- param @d varchar(20) = null\n-- a note\n\nselect @a;\n-- param @late\n",
                                         &error);
    ASSERT_TRUE(proc) << error;
    ASSERT_EQ(4u, proc->params.size());
    EXPECT_EQ("a", proc->params[0].name);
    EXPECT_FALSE(proc->params[0].hasDefault);
    // The doubled quote in 'x''y' is read as one quote; cellText then shows the value inside its
    // own quotes.
    EXPECT_EQ("'x'y'", cellText(proc->params[1].defaultValue));
    EXPECT_EQ("i:-1", cellText(proc->params[2].defaultValue));
    EXPECT_TRUE(proc->params[3].hasDefault);
    EXPECT_EQ("null", cellText(proc->params[3].defaultValue));
    // A parameter with no type has no length limit, shown as 0, while varchar(20) gives 20.
    EXPECT_EQ(0u, proc->params[2].maxLength);
    EXPECT_EQ(20u, proc->params[3].maxLength);

    // Each bad declaration must fail and leave a message: a name without @, a bare word as
    // default, a value without =, a name repeated in another letter case, an unclosed quote, a
    // zero length, and a length that is not a number.
    for (const char* bad : {"-- param a\n", "-- param @a = word\n", "-- param @a 1\n", "-- param @a\n-- param @A\n",
                            "-- param @a = 'open\n", "-- param @a varchar(0)\n", "-- param @a varchar(x)\n"}) {
        error.clear();
        EXPECT_FALSE(parseProcedureText(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

} // namespace
