// The program itself: --help and --version without a display, and --check
// on a station folder whose settings name a labsim data source, a local
// share, the build's converter and the synthetic camera.

#include "support/labsim_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The exit code and both output streams of a finished station run, decoded as UTF-8.
struct Ended {
    int exitCode = -1;
    QString out;
    QString err;
};

class StationProgram : public ::testing::Test {
protected:
    // Each test gets its own share folder and an odbc.ini that registers STATION_CHECK as a labsim
    // data source for this test's LabsimFile. station() points ODBCINI at that file.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkdir("share"));
        // The data source the settings name, registered for this test only.
        writeFile("odbc.ini", QStringLiteral("[STATION_CHECK]\nDriver=labsim\nDatabase=%1\n").arg(lab.path()));
    }

    // Writes into the test's folder. The QFile closes when the function returns, so the program
    // started afterwards reads the whole text.
    void writeFile(const QString& name, const QString& text)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Settings naming the given data source and password, the test's share, the build's converter
    // and the synthetic camera. The password is written unquoted, as given.
    void writeSettings(const QString& dataSource, const QString& password)
    {
        writeFile("station.ini", QStringLiteral("[database]\ndsn=%1\nuser=station\npassword=%2\n"
                                                "[images]\nshare=%3\nconverter=%4\n[camera]\nbackend=synthetic\n")
                                     .arg(dataSource, password, folder.filePath("share"), QStringLiteral(CONVERT_EXE)));
    }

    // Runs the built station with the arguments, waiting up to two minutes. By default it starts
    // in the test's folder, where station.ini is looked for first.
    Ended station(const QStringList& arguments, const QString& workingFolder = QString(),
                  const QProcessEnvironment& extra = QProcessEnvironment())
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A station started outside its run folder keeps its record in the
        // account's home: a home of the test's own.
        for (const char* name : {"XDG_STATE_HOME", "STATE_DIRECTORY"})
            environment.remove(QLatin1String(name));
        // HOME is the fixture's home unless extra, inserted after it, names another. The record
        // test relies on this to pick its own home.
        environment.insert("HOME", home.path());
        environment.insert(extra);
        // ODBCSYSINI points at the labsim driver's folder, and ODBCINI at the data source written
        // in SetUp.
        environment.insert("ODBCSYSINI", QStringLiteral(LABSIM_ODBC_DIR));
        environment.insert("ODBCINI", folder.filePath("odbc.ini"));
        // The offscreen platform lets every run start without a display. In --check, the display
        // check then fails on purpose.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingFolder.isEmpty() ? folder.path() : workingFolder);
        process.start(QStringLiteral(STATION_EXE), arguments);
        // A timeout only records a failure, so the exit code and output are still read and
        // returned.
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    LabsimFile lab;
    QTemporaryDir folder;
    QTemporaryDir home;
};

TEST_F(StationProgram, HelpAndVersionNeedNoDisplayNorSettings)
{
    // --help and --version run before the station.ini in the folder is read, since this test
    // writes none.
    const Ended help = station({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--config FILE")) << help.out.toStdString();
    const Ended version = station({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("station 1.")) << version.out.toStdString();
    const Ended wrong = station({"--bogus"});
    // An unknown option ends with code 64 and is named on standard error.
    EXPECT_EQ(wrong.exitCode, 64);
    EXPECT_TRUE(wrong.err.contains("--bogus")) << wrong.err.toStdString();
}

TEST_F(StationProgram, CheckPassesWhatAWorkingStationHas)
{
    // The pictures beside the settings file.
    ASSERT_TRUE(QFile::link(QStringLiteral(APP_RUN_FOLDER "/images"), folder.filePath("images")));
    writeSettings("STATION_CHECK", "station");
    const Ended run = station({"--check"});
    const std::string out = run.out.toStdString() + run.err.toStdString();
    for (const char* line : {"[ ok ] settings: ", "[ ok ] pictures: ", "[ ok ] database: connected", "[ ok ] image share: ",
                             "[ ok ] converter: ", "[ ok ] cameras: backend \"synthetic\""})
        EXPECT_TRUE(run.out.contains(QLatin1String(line))) << line << "\n" << out;
    // Offscreen there is no display: the one failure.
    EXPECT_TRUE(run.out.contains("[FAIL] display: ")) << out;
    // Only the display check fails, so the summary counts one failure and the run ends with code
    // 1.
    EXPECT_TRUE(run.out.contains("1 check failed.")) << out;
    EXPECT_EQ(run.exitCode, 1) << out;
}

TEST_F(StationProgram, CheckTellsEachBrokenThingAndNeverThePassword)
{
    // --config from another folder; no images beside it, none installed; a
    // share that is not there, whose name the password happens to be.
    writeSettings("NO_SUCH_DSN", "Very-Secret-7");
    // The share folder is removed so that the image share check fails.
    QDir(folder.path()).rmdir("share");
    QFile settings(folder.filePath("station.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(settings.readAll());
    settings.close();
    // The share path is renamed to the password. Its failure message would then print the
    // password, which is expected to appear masked as **** in the path.
    writeFile("station.ini", QString(text).replace(folder.filePath("share"), folder.filePath("Very-Secret-7")));
    QTemporaryDir elsewhere;
    // Started from an unrelated folder, with --config pointing back. The settings still pass, but
    // no pictures are found beside them.
    const Ended run = station({"--check", "--config", folder.filePath("station.ini")}, elsewhere.path());
    const std::string out = run.out.toStdString() + run.err.toStdString();
    EXPECT_TRUE(run.out.contains("[ ok ] settings: " + folder.filePath("station.ini"))) << out;
    for (const char* line : {"[FAIL] pictures: ", "[FAIL] database: cannot connect", "[FAIL] image share: "})
        EXPECT_TRUE(run.out.contains(QLatin1String(line))) << line << "\n" << out;
    EXPECT_TRUE(run.out.contains(folder.filePath("****/ is not there"))) << out;
    // The password must be absent from standard output and standard error alike.
    EXPECT_FALSE(out.find("Very-Secret-7") != std::string::npos) << out;
    EXPECT_EQ(run.exitCode, 1) << out;
}

TEST_F(StationProgram, TheRecordIsTheRunFoldersElseWhereTheAccountKeepsState)
{
    writeSettings("STATION_CHECK", "pw");
    // This home shadows the fixture's own home. Each environment below sets HOME to it, which
    // overrides the fixture's HOME.
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QProcessEnvironment desktop;
    desktop.insert("HOME", home.path());
    QProcessEnvironment xdg = desktop;
    xdg.insert("XDG_STATE_HOME", home.filePath("state"));
    QProcessEnvironment unit = desktop;
    unit.insert("STATE_DIRECTORY", home.filePath("unit-state"));
    const QString settings = folder.filePath("station.ini");
    struct Case {
        const char* name;
        QString workingFolder;
        QProcessEnvironment environment;
        QString recordFolder;
    };
    // In the run folder, the record is that folder. Started elsewhere, the record goes to
    // STATE_DIRECTORY when set, to XDG_STATE_HOME/screening-station when that is set, and
    // otherwise to HOME/.local/state/screening-station.
    const Case cases[] = {
        {"started in its run folder", folder.path(), desktop, folder.path()},
        {"a desktop account", elsewhere.path(), desktop, home.filePath(".local/state/screening-station")},
        {"XDG_STATE_HOME", elsewhere.path(), xdg, home.filePath("state/screening-station")},
        {"the kiosk unit's state directory", elsewhere.path(), unit, home.filePath("unit-state")},
    };
    for (const Case& c : cases) {
        const Ended run = station({"--check", "--config", settings}, c.workingFolder, c.environment);
        EXPECT_TRUE(run.out.contains(QStringLiteral("[ ok ] record: %1 (writable, ").arg(c.recordFolder)))
            << c.name << ": " << run.out.toStdString();
    }
    // [record] folder wins, relative to the settings file.
    writeFile("station.ini", QStringLiteral("[database]\ndsn=STATION_CHECK\n[camera]\nbackend=synthetic\n[record]\nfolder=kept\n"));
    // The unit's STATE_DIRECTORY is set here too, yet the "kept" folder resolves beside the
    // settings file, not in the working folder.
    const Ended named = station({"--check", "--config", settings}, elsewhere.path(), unit);
    EXPECT_TRUE(named.out.contains(QStringLiteral("[ ok ] record: %1 (writable, ").arg(folder.filePath("kept"))))
        << named.out.toStdString();
    EXPECT_FALSE(QDir(elsewhere.path()).exists("station_work.db")) << "never the folder it was started in";
}

TEST_F(StationProgram, SettingsMissingOrInvalidEndWithCodeTwo)
{
    QTemporaryDir empty;
    // No station.ini here and, on a build machine, none in /etc either:
    // started from an empty folder, the program looks for the system file.
    const Ended run = station({"--check"}, empty.path());
    // The first expectation holds only when the machine has no system settings file, because
    // otherwise the program would read that file.
    if (!QFile::exists("/etc/screening-station/station.ini")) {
        EXPECT_EQ(run.exitCode, 2) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("[FAIL] settings: The settings file /etc/screening-station/station.ini is missing."))
            << run.out.toStdString();
    }
    writeFile("station.ini", "[camera]\nbackend=usb\n");
    const Ended invalid = station({"--check"});
    EXPECT_EQ(invalid.exitCode, 2);
    EXPECT_TRUE(invalid.out.contains("[FAIL] settings: ")) << invalid.out.toStdString();
    // Without --check the program refuses to start, with the same code.
    const Ended start = station({});
    EXPECT_EQ(start.exitCode, 2);
    EXPECT_TRUE(start.err.contains("camera/backend")) << start.err.toStdString();
}

} // namespace
