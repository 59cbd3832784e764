#include "common/settings_location.h"

#include <QDir>
#include <QFileInfo>

namespace SettingsLocation {

QString settingsFile(const QString& given, const QString& currentFolder, const QString& systemFile)
{
    if (!given.isEmpty())
        return QFileInfo(QDir(currentFolder), given).absoluteFilePath();
    const QFileInfo local(QDir(currentFolder), QStringLiteral("station.ini"));
    if (local.exists())
        return local.absoluteFilePath();
    return QFileInfo(systemFile).absoluteFilePath();
}

QString imagesFolder(const QString& settingsFile, const QString& packageFolder)
{
    const QFileInfo beside(QFileInfo(settingsFile).absoluteDir(), QStringLiteral("images"));
    if (beside.isDir())
        return beside.absoluteFilePath();
    return QFileInfo(packageFolder).absoluteFilePath();
}

} // namespace SettingsLocation
