// Where the program finds its settings file and its pictures.

#include "common/settings.h"
#include "common/settings_location.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates an empty file; only its existence matters to the lookups tested.
void touchFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(SettingsLocation, TheCommandLineThenTheCurrentFolderThenTheSystemFile)
{
    // run stands for the current folder throughout; elsewhere only gives a place for a named file
    // that is never created.
    QTemporaryDir run;
    QTemporaryDir elsewhere;
    const QString system = QStringLiteral("/etc/screening-station/station.ini");

    // Nothing in the current folder: the system file.
    EXPECT_EQ(SettingsLocation::settingsFile(QString(), run.path()), system);
    // A run folder's station.ini wins over the system file.
    touchFile(run.filePath("station.ini"));
    // settingsFile takes the current folder as an argument, so the test never changes the
    // process's working directory.
    EXPECT_EQ(SettingsLocation::settingsFile(QString(), run.path()), run.filePath("station.ini"));
    // --config wins over both, absolute or relative to the current folder,
    // even when the file it names is missing (the reader says so then).
    const QString named = elsewhere.filePath("lab.ini");
    EXPECT_EQ(SettingsLocation::settingsFile(named, run.path()), named);
    // A relative name resolves against the given current folder, here run, which gives
    // run/conf/other.ini.
    EXPECT_EQ(SettingsLocation::settingsFile(QStringLiteral("conf/other.ini"), run.path()), run.filePath("conf/other.ini"));
}

TEST(SettingsLocation, PicturesBesideTheSettingsFileElseThePackages)
{
    QTemporaryDir run;
    const QString settings = run.filePath("station.ini");
    // No images folder exists beside station.ini yet, so the packaged folder is returned; the
    // folder is made only afterwards, so that these two checks find none.
    EXPECT_EQ(SettingsLocation::imagesFolder(settings), QStringLiteral("/usr/share/screening-station/images"));
    // A folder given as the second argument is returned as it is.
    EXPECT_EQ(SettingsLocation::imagesFolder(settings, QStringLiteral("/opt/pictures")), QStringLiteral("/opt/pictures"));
    ASSERT_TRUE(QDir(run.path()).mkdir("images"));
    EXPECT_EQ(SettingsLocation::imagesFolder(settings), run.filePath("images"));
}

TEST(SettingsLocation, TheRecordsFolderFromTheSettingThenTheRunFolderThenTheStateFolders)
{
    using SettingsLocation::StateEnvironment;
    const QString run = QStringLiteral("/opt/station");
    const QString runSettings = QStringLiteral("/opt/station/station.ini");
    const QString system = QStringLiteral("/etc/screening-station/station.ini");
    const StateEnvironment desktop{QString(), QString(), QStringLiteral("/home/anna")};
    const StateEnvironment xdg{QString(), QStringLiteral("/var/tmp/anna-state"), QStringLiteral("/home/anna")};
    // Going by the cases, the first field is a colon-separated list whose first folder is used,
    // the second is XDG_STATE_HOME and the third is the home folder.
    const StateEnvironment unit{QStringLiteral("/var/lib/screening-station:/var/lib/other"), QString(), QStringLiteral("/home/kiosk")};
    struct Case {
        const char* name;
        QString setting, settingsFile, current;
        StateEnvironment environment;
        QString expected;
    };
    // The order these cases trace: first the setting (a relative one resolves beside the settings
    // file). Next comes the settings file's folder, when it is the current folder and is not the
    // system file's folder. Then the unit's first folder, then an absolute XDG_STATE_HOME, then
    // home/.local/state/screening-station, and with no home at all the current folder.
    const Case cases[] = {
        {"the setting, absolute", "/srv/record", system, "/", unit, "/srv/record"},
        {"the setting, beside the settings file", "record", system, "/", unit, "/etc/screening-station/record"},
        {"a run folder keeps its record (the demo)", "", runSettings, run, xdg, run},
        {"the run folder's file named on the command line", "", runSettings, run + "/", desktop, run},
        {"another settings file of the run folder", "", run + "/usb.ini", run, desktop, run},
        {"started in the system's settings folder", "", system, "/etc/screening-station", desktop,
         "/home/anna/.local/state/screening-station"},
        {"a settings file of another folder is no run folder", "", runSettings, "/", desktop,
         "/home/anna/.local/state/screening-station"},
        {"the unit's state directory (the kiosk)", "", system, "/", unit, "/var/lib/screening-station"},
        {"XDG_STATE_HOME", "", system, "/", xdg, "/var/tmp/anna-state/screening-station"},
        {"a relative XDG_STATE_HOME is ignored", "", system, "/",
         StateEnvironment{QString(), QStringLiteral("state"), QStringLiteral("/home/anna")},
         "/home/anna/.local/state/screening-station"},
        {"no home at all: the current folder", "", system, "/tmp", StateEnvironment{}, "/tmp"},
    };
    // Compared as std::string so that a failure prints both values; the case name tags which case
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(SettingsLocation::recordFolder(c.setting, c.settingsFile, c.current, c.environment).toStdString(),
                  c.expected.toStdString())
            << c.name;
}

TEST(SettingsLocation, TheRecordsFolderIsMadeForItsOwnerOnly)
{
    QTemporaryDir home;
    const QString folder = home.filePath(".local/state/screening-station");
    // Missing parents (.local/state under the temporary home) are made too.
    ASSERT_TRUE(SettingsLocation::makeRecordFolder(folder));
    // The group read bit and the other users' read and write bits must all be clear.
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_TRUE(SettingsLocation::makeRecordFolder(folder)) << "there already";
    // A folder that cannot be made gives false rather than an exception.
    EXPECT_FALSE(SettingsLocation::makeRecordFolder(QStringLiteral("/proc/no-such/record")));
}

TEST(SettingsLocation, ThePicturesFolderTheScreensUse)
{
    StationSettings settings;
    // With no images folder set, the screens use images under the current directory, with a slash
    // appended.
    EXPECT_EQ(settings.picturesFolder(), QDir::current().absoluteFilePath("images") + "/");
    settings.imagesFolder = QStringLiteral("/usr/share/screening-station/images");
    // A folder that is set also gets the trailing slash.
    EXPECT_EQ(settings.picturesFolder(), QStringLiteral("/usr/share/screening-station/images/"));
}

} // namespace
