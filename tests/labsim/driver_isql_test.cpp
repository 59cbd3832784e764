// unixODBC's own isql reaches labsim by DSN alone: the driver is found
// through the generated odbcinst.ini and the database file and the fault
// knobs through the DSN section.

#include "support/labsim_file.h"
#include "support/odbc_config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

// Runs isql -v -e on one DSN of an odbc.ini of our own and answers what it printed.
QString runIsql(const QString& odbcIni, const QString& dsn, const QString& statement)
{
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ODBCSYSINI"), TestSupport::buildOdbcDir());
    env.insert(QStringLiteral("ODBCINI"), odbcIni);
#ifdef LABSIM_ISQL_PRELOAD
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LABSIM_ISQL_PRELOAD));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
#endif
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql"), {QStringLiteral("-v"), QStringLiteral("-e"), dsn, QStringLiteral("station"),
                                        QStringLiteral("station")});
    if (!isql.waitForStarted(10000))
        return QStringLiteral("<isql did not start>");
    isql.write((statement + QStringLiteral("\nquit\n")).toUtf8());
    isql.closeWriteChannel();
    if (!isql.waitForFinished(30000)) {
        isql.kill();
        isql.waitForFinished();
        return QStringLiteral("<isql did not finish>");
    }
    return QString::fromUtf8(isql.readAll());
}

} // namespace

TEST(LabsimIsql, RunsAStationStatementByDsn)
{
    if (QStandardPaths::findExecutable(QStringLiteral("isql")).isEmpty())
        GTEST_SKIP() << "isql is not installed";
#ifdef LABSIM_ISQL_PRELOAD
    if (!QFile::exists(QStringLiteral(LABSIM_ISQL_PRELOAD)))
        GTEST_SKIP() << "no sanitizer runtime to preload into isql";
#endif
    LabsimFile file;
    const QString odbcIni = file.path() + QStringLiteral(".odbc.ini");
    QFile ini(odbcIni);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[labsim]\nDriver=labsim\nDatabase=%1\n\n"
                             "[labsim_lost]\nDriver=labsim\nDatabase=%1\nFailStatement=1\n")
                  .arg(file.path())
                  .toUtf8());
    ini.close();

    const QString statement = QStringLiteral("labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , "
                                             "@test_group = 'SCREEN' , @priority = null, @spat = null, @visual = -1 ");
    const QString output = runIsql(odbcIni, QStringLiteral("labsim"), statement);
    EXPECT_TRUE(output.contains(QStringLiteral("Connected!"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("RACK_DESC"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("SCR-0001"))) << output.toStdString();
    // isql drops the line's trailing blank.
    EXPECT_EQ(file.lastStatement().toStdString(), statement.trimmed().toStdString());

    // A knob in the DSN section.
    const QString lost = runIsql(odbcIni, QStringLiteral("labsim_lost"), QStringLiteral("select 1 as A"));
    EXPECT_TRUE(lost.contains(QStringLiteral("Communication link failure"))) << lost.toStdString();
}
