// Where the program finds its settings file and its pictures.

#include "common/settings.h"
#include "common/settings_location.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touchFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(SettingsLocation, TheCommandLineThenTheCurrentFolderThenTheSystemFile)
{
    QTemporaryDir run;
    QTemporaryDir elsewhere;
    const QString system = QStringLiteral("/etc/screening-station/station.ini");

    // Nothing in the current folder: the system file.
    EXPECT_EQ(SettingsLocation::settingsFile(QString(), run.path()), system);
    // A run folder's station.ini wins over the system file.
    touchFile(run.filePath("station.ini"));
    EXPECT_EQ(SettingsLocation::settingsFile(QString(), run.path()), run.filePath("station.ini"));
    // --config wins over both, absolute or relative to the current folder,
    // even when the file it names is missing (the reader says so then).
    const QString named = elsewhere.filePath("lab.ini");
    EXPECT_EQ(SettingsLocation::settingsFile(named, run.path()), named);
    EXPECT_EQ(SettingsLocation::settingsFile(QStringLiteral("conf/other.ini"), run.path()), run.filePath("conf/other.ini"));
}

TEST(SettingsLocation, PicturesBesideTheSettingsFileElseThePackages)
{
    QTemporaryDir run;
    const QString settings = run.filePath("station.ini");
    EXPECT_EQ(SettingsLocation::imagesFolder(settings), QStringLiteral("/usr/share/screening-station/images"));
    EXPECT_EQ(SettingsLocation::imagesFolder(settings, QStringLiteral("/opt/pictures")), QStringLiteral("/opt/pictures"));
    ASSERT_TRUE(QDir(run.path()).mkdir("images"));
    EXPECT_EQ(SettingsLocation::imagesFolder(settings), run.filePath("images"));
}

TEST(SettingsLocation, ThePicturesFolderTheScreensUse)
{
    StationSettings settings;
    EXPECT_EQ(settings.picturesFolder(), QDir::current().absoluteFilePath("images") + "/");
    settings.imagesFolder = QStringLiteral("/usr/share/screening-station/images");
    EXPECT_EQ(settings.picturesFolder(), QStringLiteral("/usr/share/screening-station/images/"));
}

} // namespace
