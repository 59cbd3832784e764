// --check's word on a FreeTDS connection that fails at its encryption: the
// probe against `labsim serve`, with and without TLS, with certificates
// made while the test runs; and freetds.conf read as FreeTDS reads it.

#include "app/freetds_server.h"
#include "app/tls_probe.h"

#include "labsim/tls_test_certificate.h"
#include "support/labsim_file.h"
#include "support/labsim_serve_process.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TlsProbeTest : public ::testing::Test {
protected:
    // The certificates are made once for the whole suite: a server pair, a second certificate that
    // the server's does not chain to, and a pair for a named host. The folder and the LabsimFile
    // are heap objects held in static pointers and deleted in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir();
        const auto file = [](const char* name) { return folder->filePath(QString::fromLatin1(name)).toStdString(); };
        const tls_test::Certificate server = tls_test::makeCertificate();
        certificate = tls_test::writeFile(file("server.crt"), server.certificatePem);
        tls_test::writeFile(file("server.key"), server.keyPem);
        stranger = tls_test::writeFile(file("stranger.crt"), tls_test::makeCertificate().certificatePem);
        const tls_test::Certificate named = tls_test::makeCertificate("labsql.example.lab", "DNS:labsql.example.lab");
        namedCertificate = tls_test::writeFile(file("named.crt"), named.certificatePem);
        tls_test::writeFile(file("named.key"), named.keyPem);
        lab = new LabsimFile();
    }
    static void TearDownTestSuite()
    {
        delete lab;
        delete folder;
    }

    // Builds the FreeTdsServer fields that the probe reads: host, port, encryption word and CA
    // file.
    static FreeTdsServer serverAt(int port, const char* host, const char* encryption, const std::string& caFile)
    {
        FreeTdsServer server;
        server.host = QString::fromLatin1(host);
        server.port = port;
        server.encryption = QString::fromLatin1(encryption);
        server.caFile = QString::fromStdString(caFile);
        return server;
    }

    // The labsim serve arguments that make it present the named certificate and key from the
    // suite's folder.
    static QStringList tls(const char* name)
    {
        return {"--tls", folder->filePath(QStringLiteral("%1.crt").arg(QLatin1String(name))),
                folder->filePath(QStringLiteral("%1.key").arg(QLatin1String(name)))};
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline std::string certificate, stranger, namedCertificate;
    static inline LabsimFile* lab = nullptr;
};

TEST_F(TlsProbeTest, EachCauseIsNamed)
{
    // Three servers: one with the server certificate, one with the named-host certificate, and one
    // without TLS. A port of 0 means the server did not start.
    LabsimServeProcess encrypting(lab->path(), tls("server"));
    LabsimServeProcess named(lab->path(), tls("named"));
    LabsimServeProcess plain(lab->path());
    ASSERT_NE(encrypting.port(), 0);
    ASSERT_NE(named.port(), 0);
    ASSERT_NE(plain.port(), 0);
    struct Case {
        const char* name;
        FreeTdsServer server;
        QString expected;
    };
    // Each case sets up exactly one cause. The two name cases show the host is compared with the
    // certificate's name, for a host name and for an IP address alike. "everything right" connects
    // as localhost, which the plain certificate must cover.
    const Case cases[] = {
        {"ca file of another authority", serverAt(encrypting.port(), "127.0.0.1", "require", stranger),
         QStringLiteral("certificate not trusted by %1 (").arg(QString::fromStdString(stranger))},
        {"certificate for another name", serverAt(named.port(), "localhost", "require", namedCertificate),
         "certificate is for labsql.example.lab, not localhost"},
        {"certificate for another address", serverAt(named.port(), "127.0.0.1", "require", namedCertificate),
         "certificate is for labsql.example.lab, not 127.0.0.1"},
        {"client that does not encrypt", serverAt(encrypting.port(), "127.0.0.1", "off", ""),
         "the server requires encryption (freetds.conf says encryption = off)"},
        {"server that does not encrypt", serverAt(plain.port(), "127.0.0.1", "require", certificate),
         "the server does not encrypt (freetds.conf says encryption = require)"},
        {"everything right", serverAt(encrypting.port(), "localhost", "require", certificate),
         QStringLiteral("works: the certificate for localhost is trusted by %1").arg(QString::fromStdString(certificate))},
        {"ca file that holds no certificate", serverAt(encrypting.port(), "127.0.0.1", "require", "/proc/version"),
         "the ca file /proc/version cannot be read as certificates"},
    };
    for (const Case& c : cases) {
        // The probe is given a limit of 10 with each server's settings, and it answers with a
        // sentence naming the cause.
        const QString said = TlsProbe::cause(c.server, 10);
        EXPECT_TRUE(said.contains(c.expected)) << c.name << ": " << said.toStdString();
    }
    // Nobody listens: told as such, quickly.
    LabsimFile gone;
    // A server that is started and then stopped leaves a port with no listener. The probe must
    // report that and not a TLS fault.
    int closedPort = 0;
    {
        LabsimServeProcess once(gone.path());
        closedPort = once.port();
        once.stop();
    }
    const QString said = TlsProbe::cause(serverAt(closedPort, "127.0.0.1", "require", certificate), 10);
    EXPECT_TRUE(said.contains("does not take connections")) << said.toStdString();
    // The server served on after every probe.
    EXPECT_EQ(encrypting.stop(), 0);
}

TEST(FreeTdsConfig, AServerSectionOverItsGlobalOne)
{
    // The keys are indented with tabs. "CA  File" has mixed case and two spaces, and a line
    // starting with ";" is a comment.
    const QString conf = QStringLiteral("[global]\n\ttds version = 7.4\n\tencryption = require\n\tport = 1500\n"
                                        "; a comment\n[labsql]\n\thost = labsql.example.lab\n\tCA  File = /etc/ssl/lab.pem\n"
                                        "[other]\n\thost = other\n\tencryption = off\n\tport = 2000\n");
    struct Case {
        const char* section;
        const char* host;
        int port;
        const char* encryption;
        const char* caFile;
    };
    // Section names match without regard to case. A key missing from a section comes from
    // [global], so labsql takes port 1500 and encryption require.
    const Case cases[] = {
        {"labsql", "labsql.example.lab", 1500, "require", "/etc/ssl/lab.pem"},
        {"LABSQL", "labsql.example.lab", 1500, "require", "/etc/ssl/lab.pem"},
        {"other", "other", 2000, "off", ""},
        // A section that is not there names its host, as FreeTDS takes it.
        {"db.example.lab", "db.example.lab", 1500, "require", ""},
    };
    for (const Case& c : cases) {
        const FreeTdsServer server = FreeTdsConfig::readSection(conf, QString::fromLatin1(c.section));
        EXPECT_EQ(server.host, c.host) << c.section;
        EXPECT_EQ(server.port, c.port) << c.section;
        EXPECT_EQ(server.encryption, c.encryption) << c.section;
        EXPECT_EQ(server.caFile, c.caFile) << c.section;
    }
    // An empty configuration still yields an encryption word, "request".
    EXPECT_EQ(FreeTdsConfig::readSection(QString(), QStringLiteral("x")).encryption, "request") << "FreeTDS's default";
}

} // namespace
