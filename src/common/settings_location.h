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
//   record    the folder of the station's own record (station_work.db):
//             [record] folder when set; else the run folder when the
//             station was started in it (the folder of its settings file);
//             else where a system program keeps its state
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

// What the environment says about where state is kept: systemd's
// StateDirectory= (STATE_DIRECTORY), the XDG base directories, the home.
struct StateEnvironment {
    QString stateDirectory; // STATE_DIRECTORY: ':'-separated, the first one is ours
    QString xdgStateHome;
    QString home;
    static StateEnvironment ofProcess();
};

// The record's folder, absolute:
//   `setting` ([record] folder) when not empty, relative to the settings
//   file's folder;
//   `currentFolder` when it holds `settingsFile` (a run folder, as the demo
//   makes; never for the system settings file);
//   the unit's state directory when systemd gave one (the kiosk);
//   $XDG_STATE_HOME/screening-station, else ~/.local/state/screening-station
//   (a desktop account);
//   `currentFolder` when there is no home at all.
QString recordFolder(const QString& setting, const QString& settingsFile, const QString& currentFolder,
                     const StateEnvironment& environment);

// Makes `folder` (and its parents) when missing, readable by its owner
// only: it holds who rated what. Returns false when it is not there after.
bool makeRecordFolder(const QString& folder);

} // namespace SettingsLocation
