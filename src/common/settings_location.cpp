/*
 * Decides where a station finds its settings file, its screen pictures and its record folder. Each
 * answer is an absolute path, chosen from candidates tried in a fixed order, and only
 * StateEnvironment::ofProcess reads the real environment. makeRecordFolder creates the chosen
 * record folder.
 */
#include "common/settings_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace SettingsLocation {

QString settingsFile(const QString& given, const QString& currentFolder, const QString& systemFile)
{
    // A given path is taken relative to currentFolder, not the process's folder. Without one, a
    // station.ini in currentFolder wins over systemFile.
    if (!given.isEmpty())
        return QFileInfo(QDir(currentFolder), given).absoluteFilePath();
    const QFileInfo local(QDir(currentFolder), QStringLiteral("station.ini"));
    if (local.exists())
        return local.absoluteFilePath();
    return QFileInfo(systemFile).absoluteFilePath();
}

QString imagesFolder(const QString& settingsFile, const QString& packageFolder)
{
    // An images folder beside the settings file wins over the package's: /srv/st/station.ini gives
    // /srv/st/images when that folder exists.
    const QFileInfo beside(QFileInfo(settingsFile).absoluteDir(), QStringLiteral("images"));
    if (beside.isDir())
        return beside.absoluteFilePath();
    return QFileInfo(packageFolder).absoluteFilePath();
}

StateEnvironment StateEnvironment::ofProcess()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return {env.value(QStringLiteral("STATE_DIRECTORY")), env.value(QStringLiteral("XDG_STATE_HOME")),
            env.value(QStringLiteral("HOME"))};
}

QString recordFolder(const QString& setting, const QString& settingsFile, const QString& currentFolder,
                     const StateEnvironment& environment)
{
    static const QString kOwnName = QStringLiteral("screening-station");
    // The setting is taken relative to the settings file's folder. With /srv/st/station.ini,
    // record gives /srv/st/record, and ../r gives /srv/r after cleanPath.
    if (!setting.isEmpty())
        return QDir::cleanPath(QFileInfo(settingsFile).absoluteDir().absoluteFilePath(setting));
    // A run folder: the station started in the folder of its settings file
    // (never the system's settings folder, which no station account writes).
    const QString runFolder = QDir(currentFolder).absolutePath();
    const QFileInfo settings(settingsFile);
    if (settings.absolutePath() == runFolder
        && settings.absoluteFilePath() != QFileInfo(QString::fromLatin1(kSystemSettingsFile)).absoluteFilePath())
        return runFolder;
    // STATE_DIRECTORY may list several folders separated by ':'; only the first is used, and only
    // when it is absolute.
    const QString unitState = environment.stateDirectory.section(QLatin1Char(':'), 0, 0);
    if (QDir::isAbsolutePath(unitState))
        return QDir::cleanPath(unitState);
    // The XDG rule: a relative XDG_STATE_HOME is to be ignored.
    if (QDir::isAbsolutePath(environment.xdgStateHome))
        return QDir(environment.xdgStateHome).absoluteFilePath(kOwnName);
    if (QDir::isAbsolutePath(environment.home))
        return QDir(environment.home).absoluteFilePath(QStringLiteral(".local/state/") + kOwnName);
    return runFolder;
}

bool makeRecordFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    // mkpath also creates missing parents, but only the final folder is narrowed to owner-only
    // access. A folder that already exists is left as it is.
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

} // namespace SettingsLocation
