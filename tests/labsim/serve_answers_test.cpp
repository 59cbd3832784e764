// How `labsim serve` answers: a long answer goes out while the statement
// still reads it, and remote procedure calls (a procedure by name,
// sp_executesql with typed parameters, prepared statements) are answered as
// the server answers them, with the same rights as a batch.

#include "support/labsim_file.h"
#include "support/labsim_server.h"
#include "rpc_test_writer.h"
#include "tds/rpc_request.h"
#include "tds_test_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace TdsTest;
using labsim::tds::packet_type::Rpc;
using labsim::tds::packet_type::SqlBatch;

namespace {

bool contains(const Bytes& reply, const Bytes& piece)
{
    return std::search(reply.begin(), reply.end(), piece.begin(), piece.end()) != reply.end();
}

// A ROW of one int column holding `value`.
Bytes intRow(std::uint8_t value)
{
    return {0xD1, 4, value, 0, 0, 0};
}

// The reply's final token is a DONEPROC with this status (-1: it is not).
int finalDoneProc(const Bytes& reply)
{
    if (reply.size() < 13 || reply[reply.size() - 13] != 0xFE)
        return -1;
    return reply[reply.size() - 12] | reply[reply.size() - 11] << 8;
}

class ServeAnswers : public ::testing::Test {
protected:
    LabsimFile file;
    LabsimServer server{file.path(), {}};

    Bytes call(Client& client, Bytes payload)
    {
        Bytes reply;
        EXPECT_TRUE(client.send(Rpc, payload));
        EXPECT_EQ(client.read(&reply), Client::Got::Reply);
        return reply;
    }
};

} // namespace

TEST_F(ServeAnswers, SpExecuteSqlBindsEveryTypeAndKeepsTheRights)
{
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    const std::string check =
        "select case when @i = 5 and @b = 5000000000 and @d = 12.5 and @n = N'süß' and @v = 'abc' "
        "and @t = '2024-02-29 13:14:15.500' and @bit = 1 and @z is null and @o = 'x''; drop' then 1 else 0 end as ok";
    const std::string declared =
        "@i int, @b bigint, @d decimal(9,2), @n nvarchar(20), @v varchar(20), @t datetime, @bit bit, @z int, "
        "@o nvarchar(20)";
    auto request = [&](std::int64_t i) {
        // 2024-02-29 is day 45349 after 1900-01-01; 13:14:15.500 in 1/300 s.
        return RpcWriter(labsim::tds::procedure_id::ExecuteSql)
            .nvarchar("@stmt", check)
            .nvarchar("@params", declared)
            .intN("@i", i, 4)
            .intN("@b", 5000000000LL, 8)
            .decimal("@d", 1250)
            .nvarchar("@n", "süß")
            .varchar("@v", "abc")
            .datetime("@t", 45349, (13 * 3600 + 14 * 60 + 15) * 300 + 150)
            .bit("@bit", true)
            .nullInt("@z")
            .nvarchar("@o", "x'; drop")
            .take();
    };
    Bytes reply = call(client, request(5));
    EXPECT_TRUE(contains(reply, intRow(1))) << "a value did not arrive as sent";
    EXPECT_EQ(finalDoneProc(reply), 0);
    reply = call(client, request(6));
    EXPECT_TRUE(contains(reply, intRow(0)));

    // A declared parameter without a value, an undeclared name, and a
    // statement the station's login may not run.
    reply = call(client, RpcWriter(labsim::tds::procedure_id::ExecuteSql)
                             .nvarchar("@stmt", "select @i as i")
                             .nvarchar("@params", "@i int")
                             .take());
    EXPECT_TRUE(Client::hasMessage(reply, 8178));
    reply = call(client, RpcWriter("sp_executesql").nvarchar("@stmt", "select @nobody as i").take());
    EXPECT_TRUE(Client::hasMessage(reply, 137));
    reply = call(client, RpcWriter(labsim::tds::procedure_id::ExecuteSql)
                             .nvarchar("@stmt", "delete from pelmo.dbo.employees where emp_num = @e")
                             .nvarchar("@params", "@e int")
                             .intN("@e", 1, 4)
                             .take());
    EXPECT_TRUE(Client::hasMessage(reply, 229));
    EXPECT_EQ(finalDoneProc(reply), 0x02);
    // The connection goes on.
    EXPECT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

TEST_F(ServeAnswers, AProcedureIsCalledByNameAndAPreparedStatementRunsAgain)
{
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    // Known by name with named arguments; unknown ones as the server says.
    Bytes reply = call(client, RpcWriter("lab.dbo.validate_password").nvarchar("@UserPassword", "nobody's").take());
    EXPECT_EQ(finalDoneProc(reply), 0) << "no row, but no error either";
    EXPECT_TRUE(contains(reply, Bytes{0x79, 0, 0, 0, 0})) << "return status 0";
    reply = call(client, RpcWriter("lab.dbo.no_such_thing").take());
    EXPECT_TRUE(Client::hasMessage(reply, 2812));
    reply = call(client, RpcWriter("lab.dbo.validate_password; select 1").take());
    EXPECT_TRUE(Client::hasMessage(reply, 2812));
    reply = call(client, RpcWriter("lab.dbo.validate_password").intN("@nope", 1, 4).take());
    EXPECT_TRUE(Client::hasMessage(reply, 8145));

    // sp_prepare answers a handle; sp_execute runs it with new values.
    reply = call(client, RpcWriter(labsim::tds::procedure_id::Prepare)
                             .intN("@handle", 0, 4, true)
                             .nvarchar("@params", "@a int")
                             .nvarchar("@stmt", "select case when @a = 7 then 1 else 0 end as seven")
                             .intN("@options", 1, 4)
                             .take());
    ASSERT_EQ(finalDoneProc(reply), 0);
    const Bytes intType{0x26, 4, 4};
    const auto at = std::search(reply.begin(), reply.end(), intType.begin(), intType.end());
    ASSERT_NE(at, reply.end()) << "no handle returned";
    const std::int32_t handle = at[3] | at[4] << 8 | at[5] << 16 | static_cast<std::int32_t>(at[6]) << 24;
    for (std::int64_t a : {7, 8}) {
        reply = call(client, RpcWriter(labsim::tds::procedure_id::Execute).intN("@handle", handle, 4).intN("", a, 4).take());
        EXPECT_TRUE(contains(reply, intRow(a == 7 ? 1 : 0)));
    }
    reply = call(client, RpcWriter(labsim::tds::procedure_id::Unprepare).intN("@handle", handle, 4).take());
    EXPECT_EQ(finalDoneProc(reply), 0);
    reply = call(client, RpcWriter(labsim::tds::procedure_id::Execute).intN("@handle", handle, 4).intN("", 7, 4).take());
    EXPECT_TRUE(Client::hasMessage(reply, 8179));
}

TEST_F(ServeAnswers, ALongAnswerGoesOutWhileItsStatementStillRuns)
{
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    // A first row larger than what the server holds, then a count that runs
    // for minutes unless stopped.
    ASSERT_TRUE(client.send(SqlBatch, batchPayload(
                                          "with a(x) as (select 1 union all select x + 1 from a where x < 100) "
                                          "select hex(zeroblob(600000)) as v union all "
                                          "select count(*) from a a1, a a2, a a3, a a4, a a5")));
    // The first packets arrive while it runs (none of them closes the
    // message).
    std::uint8_t header[8] = {};
    pollfd p{client.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1) << "nothing of the answer came while the statement ran";
    ASSERT_EQ(::recv(client.fd(), header, sizeof header, MSG_WAITALL), 8);
    EXPECT_EQ(header[0], 0x04);
    EXPECT_EQ(header[1] & 0x01, 0) << "the whole answer came: the statement was not still running";
}

TEST_F(ServeAnswers, AStreamedAnswerArrivesWholeWithItsRowCount)
{
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    Bytes reply;
    // 10,000 rows of 1,000 characters, past what the server holds; a value
    // of 10 MB in (max) chunks.
    ASSERT_EQ(client.query("with a(x) as (select 1 union all select x + 1 from a where x < 100) "
                           "select a1.x as n, hex(zeroblob(500)) as v from a a1, a a2",
                           &reply),
              Client::Got::Reply);
    ASSERT_GE(reply.size(), 13u);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
    EXPECT_EQ(reply[reply.size() - 8] | reply[reply.size() - 7] << 8, 10000);
    EXPECT_GT(reply.size(), 10000u * 1000u);
    ASSERT_EQ(client.query("select hex(zeroblob(5000000)) as v", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
    EXPECT_GT(reply.size(), 10000000u);
}

// Output parameters come back in RETURNVALUE tokens with the value they were
// sent with (no statement here assigns one); one the declarations do not
// make OUTPUT, or any to a procedure of the station's, is the server's 8162.
TEST_F(ServeAnswers, OutputParametersComeBackWithTheirValuesOrAreRefused)
{
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    Bytes reply = call(client, RpcWriter(labsim::tds::procedure_id::ExecuteSql)
                                   .nvarchar("@stmt", "select @a + 1 as b")
                                   .nvarchar("@params", "@a int, @b int output, @c nvarchar(10) OUT")
                                   .intN("@a", 41, 4)
                                   .intN("@b", 7, 4, true)
                                   .nvarchar("@c", "kept", true)
                                   .take());
    ASSERT_EQ(finalDoneProc(reply), 0);
    EXPECT_TRUE(contains(reply, intRow(42)));
    // RETURNVALUE: ordinal, name, status 1 (output), user type, flags, then
    // the type and value as sent.
    ByteWriter b;
    b.u8(0xAC);
    b.u16(3);
    b.u8(2);
    labsim::tds::appendUtf16(b, "@b");
    b.u8(1);
    b.u32(0);
    b.u16(0);
    for (std::uint8_t x : {0x26, 4, 4, 7, 0, 0, 0})
        b.u8(x);
    EXPECT_TRUE(contains(reply, b.take())) << "no RETURNVALUE for @b";
    ByteWriter c;
    labsim::tds::appendUtf16(c, "@c");
    EXPECT_TRUE(contains(reply, c.take())) << "no RETURNVALUE for @c";
    ByteWriter kept;
    labsim::tds::appendUtf16(kept, "kept");
    EXPECT_TRUE(contains(reply, kept.take())) << "@c came back without its value";

    // Output asked of a parameter declared for input only, and of a
    // procedure's parameter.
    reply = call(client, RpcWriter(labsim::tds::procedure_id::ExecuteSql)
                             .nvarchar("@stmt", "select @a as a")
                             .nvarchar("@params", "@a int")
                             .intN("@a", 1, 4, true)
                             .take());
    EXPECT_TRUE(Client::hasMessage(reply, 8162));
    EXPECT_FALSE(contains(reply, Bytes{0xD1})) << "the statement ran";
    reply = call(client,
                 RpcWriter("lab.dbo.validate_password").nvarchar("@UserPassword", "nobody's", true).take());
    EXPECT_TRUE(Client::hasMessage(reply, 8162));
    EXPECT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

// A varchar value's bytes are read in its collation's code page:
// Windows-1252 has its own characters at 0x80-0x9F; ASCII reads the same in
// any collation, and other bytes in a collation of another code page are
// refused rather than misread.
TEST_F(ServeAnswers, VarcharValuesAreReadInTheirCollationsCodePage)
{
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    const Bytes sqlLatin1{0x09, 0x04, 0xD0, 0x00, 0x34};       // SQL_Latin1_General_CP1_CI_AS
    const Bytes windowsLatin1{0x09, 0x04, 0xD0, 0x00, 0x00};   // Latin1_General_CI_AS
    const Bytes windowsGerman{0x07, 0x04, 0xD0, 0x00, 0x00};   // a German Windows collation (locale 0x0407)
    const Bytes cyrillic{0x19, 0x04, 0xD0, 0x00, 0x00};        // Cyrillic_General_CI_AS (1251)
    const struct {
        const char* what;
        std::string bytes;
        Bytes collation;
        const char* expected;  // as UTF-8; nullptr: refused
    } cases[] = {
        {"euro, quotes, dagger under a SQL collation", "\x80\x93\x86\x9F", sqlLatin1, "€“†Ÿ"},
        {"under a Windows collation", "\x80\x8A\x9C", windowsLatin1, "€Šœ"},
        {"Latin-1 letters", "\xE4\xF6\xFC\xDF", windowsGerman, "äöüß"},
        {"unassigned bytes stay control characters", "\x81\x8D", sqlLatin1, "\u0081\u008D"},
        {"ASCII in another code page", "plain", cyrillic, "plain"},
        {"beyond ASCII in another code page", "\xC0", cyrillic, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes reply = call(client, RpcWriter(labsim::tds::procedure_id::ExecuteSql)
                                             .nvarchar("@stmt", "select case when @v = @w then 1 else 0 end as same")
                                             .nvarchar("@params", "@v varchar(20), @w nvarchar(20)")
                                             .varchar("@v", c.bytes, c.collation)
                                             .nvarchar("@w", c.expected ? c.expected : "")
                                             .take());
        if (c.expected) {
            EXPECT_TRUE(contains(reply, intRow(1))) << "read otherwise";
        } else {
            EXPECT_TRUE(Client::hasMessage(reply, 8016));
        }
    }
}

// The session settings client libraries send after their login: those that
// ask for what labsim does anyway are done; any other is refused, not
// silently taken.
TEST_F(ServeAnswers, SessionSettingsAreDoneWhereTheyChangeNothingAndRefusedOtherwise)
{
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    const struct {
        const char* batch;
        bool done;
    } cases[] = {
        {"set textsize 2147483647\nset quoted_identifier on\nset arithabort off\nset numeric_roundabort off\n"
         "set ansi_warnings on\nset ansi_padding on\nset ansi_nulls on\nset concat_null_yields_null on\n"
         "set cursor_close_on_commit off\nset implicit_transactions off\nset language us_english\n"
         "set dateformat mdy\nset datefirst 7\nset transaction isolation level read committed",
         true},
        {"SET TEXTSIZE 64512;", true},
        {"set xact_abort off; set ansi_null_dflt_on on", true},
        {"set nocount on", false},
        {"set implicit_transactions on", false},
        {"set language french", false},
        {"set dateformat dmy", false},
        {"set transaction isolation level serializable", false},
        {"set textsize 100 select 1 as one", false},
        {"set textsize", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        Bytes reply;
        ASSERT_EQ(client.query(c.batch, &reply), Client::Got::Reply);
        EXPECT_EQ(Client::finalDoneStatus(reply) == 0, c.done);
        EXPECT_EQ(Client::finalDoneStatus(reply) == 0x02, !c.done);
    }
    Bytes reply;
    EXPECT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

