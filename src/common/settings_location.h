#pragma once

#include <QString>

// Where the station finds its settings file and its pictures, as an
// installed program expects them and as a run folder has them:
//
//   settings  the file named on the command line (--config FILE), else
//             station.ini in the current folder (a run folder), else the
//             system file /etc/screening-station/station.ini
//   pictures  the images folder beside the settings file, else the
//             package's /usr/share/screening-station/images
namespace SettingsLocation {

inline constexpr const char* kSystemSettingsFile = "/etc/screening-station/station.ini";
inline constexpr const char* kPackageImagesFolder = "/usr/share/screening-station/images";

// The settings file to read: `given` when not empty, else station.ini in
// `currentFolder` when it exists, else `systemFile`. Absolute.
QString settingsFile(const QString& given, const QString& currentFolder,
                     const QString& systemFile = QString::fromLatin1(kSystemSettingsFile));

// The pictures folder: "images" beside `settingsFile` when that folder
// exists, else `packageFolder`. Absolute.
QString imagesFolder(const QString& settingsFile, const QString& packageFolder = QString::fromLatin1(kPackageImagesFolder));

} // namespace SettingsLocation
