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
