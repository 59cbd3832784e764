#pragma once

#include <QString>
#include <array>
#include <memory>

// The deployment settings of one station, read from its settings file
// (common/settings_location.h says which; QSettings INI format):
//
//   [database]  dsn, user, password
//   [images]    share      the mounted image share folder (photographs)
//               converter  the image converter program
//   [documents] server     scheme and address of the document web server
//               browser    the browser program
//   [camera]    backend    "qt" (USB cameras) or "synthetic"
//               device0, device1   the video inputs serving as cameras 0
//                          and 1 (id or description); empty: the first two
//   [display]   twips_per_pixel   0 or absent: taken from the screen
//   [record]    kept_days  how many days the station's own record keeps its
//                          saves and photographs (0: for ever)
//               folder     where the record (station_work.db) lives; empty:
//                          SettingsLocation::recordFolder decides
//
// The password is never logged, shown or written anywhere.
struct StationSettings {
    QString dataSource = QStringLiteral("LABDB");
    QString user = QStringLiteral("station");
    QString password;
    QString imageShare = QStringLiteral("/mnt/img_samples/KORVID/");
    // Empty: the converter in the share's pictview32 folder.
    QString converter;
    QString documentServer = QStringLiteral("http://docserver");
    QString browser = QStringLiteral("xdg-open");
    QString cameraBackend = QStringLiteral("qt");
    // Video inputs named for cameras 0 and 1; empty: the input at that place
    // in the system's list.
    std::array<QString, 2> cameraDevices;
    double twipsPerPixel = 0; // 0: from the screen
    // The folder of the screens' pictures: not a key of the file but where
    // the program found them; empty: images/ in the current folder.
    QString imagesFolder;
    int recordKeptDays = 365;
    QString recordFolder; // as written; relative to the settings file's folder

    // The image share folder, always ending in the platform's separator.
    QString imageShareFolder() const;
    // The converter program: the setting, or the share's pictview32 converter.
    QString converterProgram() const;
    // The pictures folder, absolute and ending in '/'.
    QString picturesFolder() const;

    // Reads a settings file; keys that are absent keep their defaults.
    // Throws StationError with a clear text when the file is missing,
    // unreadable or holds a value the station cannot use.
    static StationSettings load(const QString& path);
};

// The process-wide settings: the defaults until the program installs the
// ones it has read (tests install their own).
namespace Settings {
const StationSettings& current();
void install(const StationSettings& settings);
} // namespace Settings
