// `labsim serve` against a second, independent client: tedious, a TDS
// implementation in JavaScript that shares nothing with FreeTDS. The same
// cases run on a plain server and on one with `--tls` (the client then
// encrypts and verifies the server's certificate).

#include "labsim/tedious_client.h"
#include "labsim/tls_test_certificate.h"
#include "support/labsim_file.h"
#include "support/labsim_serve_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace tedious_test;

// SetUpTestSuite stores this login and password in the database file, and scenario sends them;
// scenario's password argument lets one test send a different password.
const QString kLogin = QStringLiteral("station_js");
const QString kPassword = QStringLiteral("Js-Wire-3391");

// The bool parameter picks the server: false runs every test against the plain server, and true
// against the one started with --tls.
class ServeTediousTest : public ::testing::TestWithParam<bool> {
protected:
    // Runs once for the whole suite, so both servers and the database they share serve every test
    // under both parameters. mkdtemp rewrites the XXXXXX in pattern in place, and the result
    // becomes folder.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/labsim_serve_tedious_XXXXXX";
        folder = mkdtemp(pattern);
        const tls_test::Certificate certificate = tls_test::makeCertificate();
        // The certificate path is kept because scenario hands it to the client as the CA to verify
        // the TLS server against.
        certificateFile = tls_test::writeFile(folder / "server.crt", certificate.certificatePem);
        const std::string keyFile = tls_test::writeFile(folder / "server.key", certificate.keyPem);
        database = new LabsimFile();
        database->keepStationLogin(kLogin, kPassword);
        // A statement time limit short enough to be seen in a test.
        const QStringList limit{QStringLiteral("--statement-timeout-ms"), QStringLiteral("5000")};
        // Both servers get the same 5000 ms statement limit, which the slow batches in the cancel
        // and time-limit tests would run past if left alone.
        plainServer = new LabsimServeProcess(database->path(), limit);
        tlsServer = new LabsimServeProcess(database->path(), limit + QStringList{QStringLiteral("--tls"),
                                                                          QString::fromStdString(certificateFile),
                                                                          QString::fromStdString(keyFile)});
    }
    // The servers are stopped and deleted before the database they were started on, and the folder
    // holding the certificate and key is removed last.
    static void TearDownTestSuite()
    {
        // Both ended cleanly after serving every client.
        for (LabsimServeProcess* server : {plainServer, tlsServer}) {
            // A pointer stays null when SetUpTestSuite stopped before creating that server, so
            // only servers that exist are stopped.
            if (server) {
                EXPECT_EQ(server->stop(), 0) << server->errorOutput().toStdString();
            }
        }
        delete plainServer;
        delete tlsServer;
        delete database;
        fs::remove_all(folder);
    }

    void SetUp() override
    {
        // scripts/deps installs Node.js and tedious: without them this fails.
        const std::string missing = missingTools();
        ASSERT_EQ(missing, "");
        // A port of 0 means the server never came to listen, and its error output then shows why.
        ASSERT_NE(server().port(), 0) << server().errorOutput().toStdString();
    }

    static LabsimServeProcess& server() { return GetParam() ? *tlsServer : *plainServer; }

    // A scenario on this test's server with the file's login.
    static QJsonObject scenario(const QJsonArray& steps, const QString& password = kPassword)
    {
        // This is the JSON the client reads: where to connect, whom to log in as and which steps
        // to run. ca is added only for the TLS server.
        QJsonObject s{{QStringLiteral("port"), server().port()},
                      {QStringLiteral("user"), kLogin},
                      {QStringLiteral("password"), password},
                      {QStringLiteral("steps"), steps}};
        if (GetParam())
            s.insert(QStringLiteral("ca"), QString::fromStdString(certificateFile));
        return s;
    }

    // Runs the steps after a login that must succeed; answers each step's
    // outcome.
    static QJsonArray runSteps(const QJsonArray& steps)
    {
        const ClientRun run = runClient(scenario(steps));
        // An empty problem means the client program itself ran; a failing statement shows up in
        // its own step's outcome instead.
        EXPECT_EQ(run.problem, "");
        EXPECT_TRUE(run.output.value(QStringLiteral("login")).toObject().value(QStringLiteral("ok")).toBool())
            << QJsonDocument(run.output).toJson().toStdString();
        // The session settings the client sends after its login are taken
        // without an error.
        for (const QJsonValue& message : run.output.value(QStringLiteral("loginMessages")).toArray()) {
            // A class above 10 would mark an error rather than an informational message.
            EXPECT_LE(message.toObject().value(QStringLiteral("class")).toInt(), 10)
                << QJsonDocument(message.toObject()).toJson().toStdString();
        }
        return run.output.value(QStringLiteral("steps")).toArray();
    }

    static inline fs::path folder;
    static inline std::string certificateFile;
    static inline LabsimFile* database = nullptr;
    static inline LabsimServeProcess* plainServer = nullptr;
    static inline LabsimServeProcess* tlsServer = nullptr;
};

// All cases run as batches in one session in the order listed, so each later case also shows that
// the connection survived the errors before it.
TEST_P(ServeTediousTest, StationStatementsProceduresAndErrorsWithTheirNumbers)
{
    struct Case {
        const char* sql;
        int error;               // the server's error number; 0 for success
        const char* firstCell;   // of the first result; nullptr when not looked at
    };
    const Case cases[] = {
        {"labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , @priority = null, "
         "@spat = null, @visual = -1 ",
         0, "SCR-0001"},
        {"select 'Grüße' as text, null as empty, 2.5 as half", 0, "Grüße"},
        {"exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100021", 0, "4100021"},
        {"select lab_id from lab.dbo.lab_tracking where lab_id = 4100023 order by run_no", 0, "4100023"},
        {"update lab.dbo.lab_tracking set weight = 1 where lab_id = 4200425 and test_group = 'TBN'", 0, nullptr},
        {"exec lab.dbo.no_such_procedure", 2812, nullptr},
        {"select from", 102, nullptr},
        {"select * from lab.dbo.no_such_table", 208, nullptr},
        {"select no_such_column from lab.dbo.samples", 207, nullptr},
        {"delete from lab.dbo.samples", 229, nullptr},
        {"exec lab.dbo.tgrp_query @testgroup = 'OTHER', @labid = 4100021", 50000, nullptr},
        // recursion counted down each row's path: two rows a level reach the limit at once
        {"with x(n) as (select 1 union all select n + 1 from x, (select 1 union all select 2) t where n < 1000) "
         "select count(*) from x",
         530, nullptr},
        // after the errors the connection serves on
        {"select 7 as seven", 0, "7"},
    };
    // steps and got share indexes, and both the loop and the check of index 4, the update, rely on
    // this.
    QJsonArray steps;
    for (const Case& c : cases)
        steps.append(batch(QString::fromUtf8(c.sql)));
    const QJsonArray got = runSteps(steps);
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QJsonObject step = got.at(static_cast<qsizetype>(i)).toObject();
        EXPECT_EQ(errorNumber(step), cases[i].error) << cases[i].sql << "\n"
                                                     << QJsonDocument(step).toJson().toStdString();
        // Cases with nullptr leave the first cell unchecked, because errors and the update give no
        // cell to compare.
        if (cases[i].firstCell) {
            EXPECT_EQ(firstCell(step).toStdString(), cases[i].firstCell) << cases[i].sql;
        }
    }
    // The update's count of changed rows came through.
    EXPECT_GT(got.at(4).toObject().value(QStringLiteral("rowCount")).toInt(), 0);
}

TEST_P(ServeTediousTest, AWrongPasswordIsRefusedWith18456AndTheServerServesOn)
{
    // No steps are sent, so only the outcome of the login is examined.
    const ClientRun refused = runClient(scenario(QJsonArray(), QStringLiteral("not-the-password")));
    ASSERT_EQ(refused.problem, "");
    EXPECT_EQ(refused.output.value(QStringLiteral("login")).toObject().value(QStringLiteral("code")).toString(),
              QStringLiteral("ELOGIN"));
    const QJsonArray messages = refused.output.value(QStringLiteral("loginMessages")).toArray();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().toObject().value(QStringLiteral("number")).toInt(), 18456);

    // A new connection through runSteps, whose login must succeed, shows that the refused login
    // left the server serving.
    const QJsonArray got = runSteps({batch(QStringLiteral("select 1 as one"))});
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(firstCell(got.at(0).toObject()), QStringLiteral("1"));
}

TEST_P(ServeTediousTest, ABigAnswerArrivesWhole)
{
    // 20,000 rows of about 110 characters: several megabytes in many packets.
    const QString filler(100, QLatin1Char('w'));
    // The cross join gives 100 x 100 x 2 = 20000 rows, since a3 is limited to 1 and 2; arg puts
    // the 100-character filler into every row.
    QJsonObject big = batch(QStringLiteral("with a(x) as (select 1 union all select x + 1 from a where x < 100) "
                                           "select a1.x as x, a2.x as y, a3.x as z, '%1' as filler "
                                           "from a a1, a a2, a a3 where a3.x <= 2")
                                .arg(filler));
    // With keepRows false the test checks this result only through its rowCount and chars.
    big.insert(QStringLiteral("keepRows"), false);
    // The second batch shows the connection is usable after the long answer was read to its end.
    const QJsonArray got = runSteps({big, batch(QStringLiteral("select 1 as one"))});
    ASSERT_EQ(got.size(), 2);
    const QJsonObject result = got.at(0).toObject().value(QStringLiteral("results")).toArray().at(0).toObject();
    EXPECT_EQ(result.value(QStringLiteral("rowCount")).toInt(), 20000);
    // Every character of every row: x and y each take every value of 1..100
    // 200 times (the digits of 1..100 are 9 + 90 * 2 + 3), z is one digit.
    const int expectedChars = 2 * 200 * (9 + 90 * 2 + 3) + 20000 * (1 + 100);
    EXPECT_EQ(result.value(QStringLiteral("chars")).toInt(), expectedChars);
    EXPECT_EQ(firstCell(got.at(1).toObject()), QStringLiteral("1"));
}

TEST_P(ServeTediousTest, ParametersOfEveryTypeReachStatementsAndProcedures)
{
    // Builds one parameter in the form the client expects: a name, a type name and a JSON value.
    auto param = [](const char* name, const char* type, const QJsonValue& value) {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
    };
    // Each parameter comes back as the server's value, through execSql
    // (sp_executesql).
    QJsonArray typed{param("i", "Int", 5),
                     param("b", "BigInt", QStringLiteral("5000000000")),
                     param("n", "NVarChar", QStringLiteral("Grüße 'x'; drop")),
                     param("v", "VarChar", QStringLiteral("abc")),
                     param("t", "DateTime", QStringLiteral("2024-02-29T13:14:15.500Z")),
                     param("bit", "Bit", true),
                     param("z", "Int", QJsonValue::Null)};
    // Decimal takes its precision and scale as options; 12.5 at scale 2 is expected back as
    // "12.5".
    QJsonObject decimal = param("d", "Decimal", 12.5);
    decimal.insert(QStringLiteral("options"), QJsonObject{{QStringLiteral("precision"), 9}, {QStringLiteral("scale"), 2}});
    typed.append(decimal);
    // All eight values come back as the columns of one row, in the same order as expected below.
    QJsonObject execSql{{QStringLiteral("execSql"),
                         QStringLiteral("select @i as i, @b as b, @n as n, @v as v, @t as t, @bit as bit, @z as z, "
                                        "@d as d")},
                        {QStringLiteral("params"), typed}};
    // A procedure by name, its password as a parameter; a prepared
    // statement run twice; a statement the login may not run.
    QJsonObject procedure{{QStringLiteral("procedure"), QStringLiteral("lab.dbo.validate_password")},
                          {QStringLiteral("params"), QJsonArray{param("UserPassword", "NVarChar", QStringLiteral("nobody's"))}}};
    // The parameter is declared once with a null value, and each object in executions supplies the
    // id for one run, giving one result per run.
    QJsonObject prepared{{QStringLiteral("prepare"), QStringLiteral("select lab_id from lab.dbo.lab_tracking where lab_id = @id")},
                         {QStringLiteral("params"), QJsonArray{param("id", "Int", QJsonValue::Null)}},
                         {QStringLiteral("executions"), QJsonArray{QJsonObject{{QStringLiteral("id"), 4100023}},
                                                                   QJsonObject{{QStringLiteral("id"), 4100021}}}}};
    // The login may not delete from samples, so this step is expected to fail with 229.
    QJsonObject refused{{QStringLiteral("execSql"), QStringLiteral("delete from lab.dbo.samples where lab_id = @id")},
                        {QStringLiteral("params"), QJsonArray{param("id", "Int", 1)}}};
    QJsonObject unknown{{QStringLiteral("procedure"), QStringLiteral("lab.dbo.no_such_procedure")}};
    // The closing batch after two failing steps shows that the session still serves.
    const QJsonArray got = runSteps({execSql, procedure, prepared, refused, unknown, batch(QStringLiteral("select 7 as seven"))});
    ASSERT_EQ(got.size(), 6) << QJsonDocument(got).toJson().toStdString();

    const QJsonObject values = got.at(0).toObject();
    ASSERT_EQ(errorNumber(values), 0) << QJsonDocument(values).toJson().toStdString();
    const QJsonArray row = values.value(QStringLiteral("results")).toArray().at(0).toObject()
                               .value(QStringLiteral("rows")).toArray().at(0).toArray();
    // The DateTime comes back without its T and Z, Bit true comes back as "1", and the null Int
    // comes back as a null cell.
    const QStringList expected{QStringLiteral("5"), QStringLiteral("5000000000"), QStringLiteral("Grüße 'x'; drop"),
                               QStringLiteral("abc"), QStringLiteral("2024-02-29 13:14:15.500"), QStringLiteral("1"),
                               QString(), QStringLiteral("12.5")};
    ASSERT_EQ(row.size(), expected.size());
    for (qsizetype i = 0; i < row.size(); ++i)
        EXPECT_EQ(row.at(i).toString(), expected.at(i)) << "column " << i;
    // toString turns a null into an empty string as well, so only isNull tells the null column
    // apart from an empty one.
    EXPECT_TRUE(row.at(6).isNull());

    EXPECT_EQ(errorNumber(got.at(1).toObject()), 0);
    // The default of -1 makes a missing returnStatus fail the check instead of reading as 0.
    EXPECT_EQ(got.at(1).toObject().value(QStringLiteral("returnStatus")).toInt(-1), 0);
    const QJsonArray runs = got.at(2).toObject().value(QStringLiteral("results")).toArray();
    ASSERT_EQ(runs.size(), 2) << QJsonDocument(got.at(2).toObject()).toJson().toStdString();
    EXPECT_EQ(runs.at(0).toObject().value(QStringLiteral("rows")).toArray().at(0).toArray().at(0).toString(),
              QStringLiteral("4100023"));
    EXPECT_EQ(runs.at(1).toObject().value(QStringLiteral("rows")).toArray().at(0).toArray().at(0).toString(),
              QStringLiteral("4100021"));
    EXPECT_EQ(errorNumber(got.at(3).toObject()), 229);
    EXPECT_EQ(errorNumber(got.at(4).toObject()), 2812);
    EXPECT_EQ(firstCell(got.at(5).toObject()), QStringLiteral("7"));
}

TEST_P(ServeTediousTest, CancelTimeOutAndAWithdrawnRequestLeaveTheConnectionServing)
{
    // Runs for minutes unless stopped.
    const QString slow = QStringLiteral(
        "with a(x) as (select 1 union all select x + 1 from a where x < 100) select count(*) as n "
        "from a a1, a a2, a a3, a a4 where (a1.x * 7 + a2.x * 13 + a3.x * 17 + a4.x) % 1000 = 0");
    QJsonObject cancelled = batch(slow);
    // Cancels 300 ms after sending, while the batch still runs, and the step is expected to end in
    // ECANCEL.
    cancelled.insert(QStringLiteral("cancelAfterMs"), 300);
    QJsonObject timedOut = batch(slow);
    // A client-side limit of 500 ms, far below the server's 5000 ms, so the client's ETIMEOUT
    // comes before any server error.
    timedOut.insert(QStringLiteral("timeoutMs"), 500);
    // Cancelled before it has left: tedious ends the message with IGNORE.
    QJsonObject withdrawn = batch(QStringLiteral("select 2 as two"));
    // A delay of zero withdraws the request before it has gone out, and this step also ends in
    // ECANCEL.
    withdrawn.insert(QStringLiteral("cancelAfterMs"), 0);
    // Each cancelled or timed-out step is followed by a plain batch that must answer, showing the
    // connection was left usable.
    const QJsonArray got = runSteps({cancelled, batch(QStringLiteral("select 1 as one")), timedOut,
                                     batch(QStringLiteral("select 1 as one")), withdrawn,
                                     batch(QStringLiteral("select 3 as three"))});
    ASSERT_EQ(got.size(), 6) << QJsonDocument(got).toJson().toStdString();
    EXPECT_EQ(errorCode(got.at(0).toObject()), QStringLiteral("ECANCEL"));
    EXPECT_EQ(firstCell(got.at(1).toObject()), QStringLiteral("1"));
    EXPECT_EQ(errorCode(got.at(2).toObject()), QStringLiteral("ETIMEOUT"));
    EXPECT_EQ(firstCell(got.at(3).toObject()), QStringLiteral("1"));
    EXPECT_EQ(errorCode(got.at(4).toObject()), QStringLiteral("ECANCEL"));
    EXPECT_EQ(firstCell(got.at(5).toObject()), QStringLiteral("3"));
    // LoggedIn in every step shows that no cancel or time-out dropped the session.
    for (const QJsonValue& step : got)
        EXPECT_EQ(step.toObject().value(QStringLiteral("state")).toString(), QStringLiteral("LoggedIn"));
}

TEST_P(ServeTediousTest, AStatementPastTheServersTimeLimitGetsTheServersErrorAndTheConnectionGoesOn)
{
    // The same slow batch is sent with no client limit or cancel, so only the server's 5000 ms
    // statement limit stops it.
    const QJsonArray got = runSteps(
        {batch(QStringLiteral("with a(x) as (select 1 union all select x + 1 from a where x < 100) select count(*) "
                              "as n from a a1, a a2, a a3, a a4 where (a1.x * 7 + a2.x * 13 + a3.x * 17 + a4.x) % "
                              "1000 = 0")),
         batch(QStringLiteral("select 1 as one"))});
    ASSERT_EQ(got.size(), 2) << QJsonDocument(got).toJson().toStdString();
    // 8649 is the error the server gives for the exceeded limit, and the next batch shows the
    // connection goes on.
    EXPECT_EQ(errorNumber(got.at(0).toObject()), 8649);
    EXPECT_EQ(firstCell(got.at(1).toObject()), QStringLiteral("1"));
}

TEST_P(ServeTediousTest, ATransactionRequestIsRefusedAndTheConnectionKept)
{
    // A beginTransaction step asks the server for a transaction; the server answers with 50001 and
    // keeps the session.
    const QJsonArray got = runSteps({QJsonObject{{QStringLiteral("beginTransaction"), true}},
                                     batch(QStringLiteral("select 1 as one"))});
    ASSERT_EQ(got.size(), 2) << QJsonDocument(got).toJson().toStdString();
    EXPECT_EQ(errorNumber(got.at(0).toObject()), 50001);
    EXPECT_EQ(firstCell(got.at(1).toObject()), QStringLiteral("1"));
}

// Each test runs twice, and each run is named by its parameter with the suffix Plain or Tls.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, ServeTediousTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

} // namespace
