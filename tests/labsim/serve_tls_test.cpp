// `labsim serve --tls`: FreeTDS's tsql and its ODBC driver with `encryption =
// require` log in and run a procedure over TLS, and a relay between them shows
// that the password never crossed the wire readable; clients that cannot be
// served are refused and the server serves on.

#include "labsim/capturing_relay.h"
#include "labsim/tls_test_certificate.h"
#include "support/labsim_file.h"
#include "support/labsim_serve_process.h"
#include "support/raw_odbc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kLogin = "station_tls";
const std::string kPassword = "Wire-Secret-8417";
const std::string kProcedure = "labrack.dbo.outstanding_racks @lab_code = 'KORVID'";

std::string utf16le(const std::string& ascii)
{
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// The form a login's password takes on the wire without TLS: each byte of
// its UTF-16LE text with its halves swapped, then XOR 0xA5.
std::string obfuscated(const std::string& ascii)
{
    std::string bytes = utf16le(ascii);
    for (char& c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(((b << 4 | b >> 4) & 0xFF) ^ 0xA5);
    }
    return bytes;
}

// Which readable forms of the password a capture holds: "" when none.
std::string passwordFormsIn(const std::string& capture)
{
    std::string found;
    if (capture.find(kPassword) != std::string::npos)
        found += "clear ";
    if (capture.find(utf16le(kPassword)) != std::string::npos)
        found += "utf-16 ";
    if (capture.find(obfuscated(kPassword)) != std::string::npos)
        found += "obfuscated ";
    return found;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TsqlRun {
    int status = 0;
    std::string output;
};

class ServeTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/labsim_serve_tls_XXXXXX";
        folder = mkdtemp(pattern);
        const tls_test::Certificate certificate = tls_test::makeCertificate();
        certificateFile = tls_test::writeFile(folder / "server.crt", certificate.certificatePem);
        keyFile = tls_test::writeFile(folder / "server.key", certificate.keyPem);
        strangerFile = tls_test::writeFile(folder / "stranger.crt", tls_test::makeCertificate().certificatePem);
        database = new LabsimFile();
        database->keepStationLogin(QString::fromStdString(kLogin), QString::fromStdString(kPassword));
        tlsServer = new LabsimServeProcess(database->path(), tlsArguments());
        ASSERT_NE(tlsServer->port(), 0) << tlsServer->errorOutput().toStdString();
    }
    static void TearDownTestSuite()
    {
        // Every connection it served over TLS closed cleanly, nothing leaked.
        if (tlsServer) {
            EXPECT_EQ(tlsServer->stop(), 0);
        }
        delete tlsServer;
        delete database;
        fs::remove_all(folder);
    }

    static QStringList tlsArguments(const QStringList& more = {})
    {
        return QStringList{"--tls", QString::fromStdString(certificateFile), QString::fromStdString(keyFile)} + more;
    }

    // A freetds.conf whose section "labsim" reaches `port` with TDS 7.4 and
    // the given settings.
    static std::string freetdsConf(int port, const std::string& settings)
    {
        const fs::path file = folder / ("freetds_" + std::to_string(port) + "_"
                                        + std::to_string(std::hash<std::string>{}(settings)) + ".conf");
        std::ofstream(file) << "[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n"
                            << "[labsim]\n\thost = 127.0.0.1\n\tport = " << port << "\n" << settings;
        return file.string();
    }

    static TsqlRun tsql(const std::string& conf)
    {
        const fs::path input = folder / "tsql.in";
        const fs::path output = folder / "tsql.out";
        std::ofstream(input) << kProcedure << "\ngo\nexit\n";
        const std::string command = "FREETDSCONF=" + conf + " timeout 60 " TSQL_PROGRAM " -S labsim -U " + kLogin
                                    + " -P " + kPassword + " < " + input.string() + " > " + output.string() + " 2>&1";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(output)};
    }

    static std::string requireSettings(const std::string& caFile)
    {
        return "\tencryption = require\n\tca file = " + caFile + "\n";
    }

    static inline fs::path folder;
    static inline std::string certificateFile, keyFile, strangerFile;
    static inline LabsimFile* database = nullptr;
    static inline LabsimServeProcess* tlsServer = nullptr;
};

// A client that asks for encryption, and one that supports it without
// asking, both get the whole stream encrypted: the login and the batch.
TEST_F(ServeTlsTest, TsqlRunsAProcedureAndNeitherPasswordNorBatchCrossReadable)
{
    for (const std::string& settings : {requireSettings(certificateFile), std::string("\tencryption = request\n")}) {
        SCOPED_TRACE(settings);
        CapturingRelay relay(tlsServer->port());
        const TsqlRun run = tsql(freetdsConf(relay.port(), settings));
        EXPECT_NE(run.output.find("SCR-0001"), std::string::npos) << run.output;
        const std::string capture = relay.fromClients();
        ASSERT_GT(capture.size(), 500u);
        EXPECT_EQ(passwordFormsIn(capture), "");
        EXPECT_EQ(capture.find(utf16le("outstanding_racks")), std::string::npos) << "the batch crossed in the clear";
    }
}

TEST_F(ServeTlsTest, TheOdbcDriverWithEncryptionRequiredRunsAProcedureAndThePasswordNeverCrossesReadable)
{
    CapturingRelay relay(tlsServer->port());
    setenv("FREETDSCONF", freetdsConf(relay.port(), requireSettings(certificateFile)).c_str(), 1);
    {
        TestSupport::RawConnection connection;
        const SQLRETURN rc = connection.open(
            QString::fromStdString("DRIVER={FreeTDS};SERVERNAME=labsim;UID=" + kLogin + ";PWD=" + kPassword + ";"));
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << TestSupport::firstState(SQL_HANDLE_DBC, connection.dbc);
        SQLHSTMT statement = connection.statement();
        ASSERT_TRUE(SQL_SUCCEEDED(connection.run(statement, kProcedure)))
            << TestSupport::firstState(SQL_HANDLE_STMT, statement);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(statement)));
        EXPECT_EQ(TestSupport::charData(statement, 1), "KF-0001");
    }
    unsetenv("FREETDSCONF");
    EXPECT_EQ(passwordFormsIn(relay.fromClients()), "");
}

// A statement time-out is a cancel sent inside the encrypted stream while
// the server writes nothing and waits on the statement; afterwards the same
// connection runs the next statement.
TEST_F(ServeTlsTest, AStatementTimeOutCancelsInsideTheEncryptedStream)
{
    LabsimServeProcess slow(database->path(), tlsArguments({"--statement-delay-ms", "2500"}));
    ASSERT_NE(slow.port(), 0) << slow.errorOutput().toStdString();
    setenv("FREETDSCONF", freetdsConf(slow.port(), requireSettings(certificateFile)).c_str(), 1);
    {
        TestSupport::RawConnection connection;
        ASSERT_TRUE(SQL_SUCCEEDED(connection.open(
            QString::fromStdString("DRIVER={FreeTDS};SERVERNAME=labsim;UID=" + kLogin + ";PWD=" + kPassword + ";"))));
        SQLHSTMT cancelled = connection.statement();
        SQLSetStmtAttr(cancelled, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
        EXPECT_FALSE(SQL_SUCCEEDED(connection.run(cancelled, kProcedure)));
        EXPECT_EQ(TestSupport::firstState(SQL_HANDLE_STMT, cancelled), "HYT00");

        SQLHSTMT next = connection.statement();
        ASSERT_TRUE(SQL_SUCCEEDED(connection.run(next, kProcedure))) << TestSupport::firstState(SQL_HANDLE_STMT, next);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(next)));
        EXPECT_EQ(TestSupport::charData(next, 1), "KF-0001");
    }
    unsetenv("FREETDSCONF");
}

// The check above finds the password where it does cross: a server without
// TLS and a client that does not ask for it.
TEST_F(ServeTlsTest, WithoutTlsTheRelaySeesTheObfuscatedPassword)
{
    LabsimServeProcess plain(database->path());
    ASSERT_NE(plain.port(), 0) << plain.errorOutput().toStdString();
    CapturingRelay relay(plain.port());
    const TsqlRun run = tsql(freetdsConf(relay.port(), "\tencryption = off\n"));
    EXPECT_NE(run.output.find("SCR-0001"), std::string::npos) << run.output;
    EXPECT_EQ(passwordFormsIn(relay.fromClients()), "obfuscated ");
    // Such a server says so as it starts.
    EXPECT_EQ(plain.stop(), 0);
    const std::string said = plain.errorOutput().toStdString();
    EXPECT_NE(said.find("warning: running without encryption"), std::string::npos) << said;
}

TEST_F(ServeTlsTest, ClientsThatCannotBeServedAreRefusedAndTheServerServesOn)
{
    LabsimServeProcess server(database->path(), tlsArguments());
    ASSERT_NE(server.port(), 0) << server.errorOutput().toStdString();
    struct Case {
        const char* name;
        std::string settings;
    };
    const Case cases[] = {
        {"a client that does not encrypt", "\tencryption = off\n"},
        {"a client that trusts another certificate", requireSettings(strangerFile)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TsqlRun refused = tsql(freetdsConf(server.port(), c.settings));
        EXPECT_NE(refused.status, 0);
        EXPECT_EQ(refused.output.find("SCR-0001"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("Adaptive Server connection failed"), std::string::npos) << refused.output;

        const TsqlRun served = tsql(freetdsConf(server.port(), requireSettings(certificateFile)));
        EXPECT_NE(served.output.find("SCR-0001"), std::string::npos) << served.output;
    }

    // Through the ODBC driver the refusal is a failed connection, 08001.
    setenv("FREETDSCONF", freetdsConf(server.port(), "\tencryption = off\n").c_str(), 1);
    {
        TestSupport::RawConnection connection;
        EXPECT_FALSE(SQL_SUCCEEDED(connection.open(
            QString::fromStdString("DRIVER={FreeTDS};SERVERNAME=labsim;UID=" + kLogin + ";PWD=" + kPassword + ";"))));
        EXPECT_EQ(TestSupport::firstState(SQL_HANDLE_DBC, connection.dbc), "08001");
    }
    unsetenv("FREETDSCONF");

    // The client only learns that the connection failed; the server says why,
    // and ends cleanly (the sanitizers' leak check included).
    EXPECT_EQ(server.stop(), 0);
    const std::string said = server.errorOutput().toStdString();
    EXPECT_NE(said.find("refused: the client does not encrypt and this server requires encryption"), std::string::npos)
        << said;
    EXPECT_NE(said.find("refused: the client closed the connection during the TLS handshake"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("without encryption"), std::string::npos) << said;
}

TEST_F(ServeTlsTest, ACertificateOrKeyThatCannotServeStopsTheServerBeforeItListens)
{
    const std::string otherKey = tls_test::writeFile(folder / "other.key", tls_test::makeCertificate().keyPem);
    struct Case {
        std::string certificate, key, says;
    };
    const Case cases[] = {
        {(folder / "missing.crt").string(), keyFile, "cannot read the certificate file"},
        {certificateFile, otherKey, "does not belong to the certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        LabsimServeProcess server(database->path(),
                                  {"--tls", QString::fromStdString(c.certificate), QString::fromStdString(c.key)});
        EXPECT_EQ(server.port(), 0);
        EXPECT_NE(server.stop(), 0);
        EXPECT_NE(server.errorOutput().toStdString().find(c.says), std::string::npos);
    }
}

} // namespace
