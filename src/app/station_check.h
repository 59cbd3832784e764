#pragma once

#include "common/settings.h"
#include "testing/qt_camera.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextStream>

// `screening-station --check`: everything a station needs on its first day,
// checked one by one with the station's own code (settings reader,
// database connection, converter arguments, camera choice), each giving one
// line. The database password never appears in a line.
namespace StationCheck {

struct Outcome {
    bool passed = false;
    QString text; // what was found, or what is wrong and where to look
};

// The settings file can be read and holds values the station can use; on
// success `settings` holds them, with the pictures folder found beside the
// file.
Outcome settingsFile(const QString& path, StationSettings* settings);
// The pictures folder holds the screens' pictures.
Outcome pictures(const StationSettings& settings);
// The folder of the station's record (station_work.db) is there or can be
// made, is writable, has `minimumFreeBytes` free, and the file, when it
// exists, opens for writing and passes SQLite's quick check.
Outcome recordFolder(const QString& folder, qint64 minimumFreeBytes = 50LL * 1000 * 1000);
// The data source connects with the station's login within `limitSeconds`
// and answers a read-only procedure. When it cannot connect and
// `dataSource` leads to FreeTDS, a second line says whether the server's
// encryption is the cause (TlsProbe).
Outcome database(const QString& connectionString, const QString& dataSource = QString(), int limitSeconds = 10);
// The image share is a folder where a file can be written and removed.
Outcome imageShare(const StationSettings& settings);
// The converter starts and turns a small bitmap into a JPEG within
// `limitSeconds`.
Outcome converter(const StationSettings& settings, int limitSeconds = 10);
// Cameras 0 and 1 are among the video inputs (always passes for the
// synthetic backend).
Outcome cameras(const StationSettings& settings, const QList<VideoInput>& inputs);
// The display's size and the touch screens the system reports, on Qt's
// platform `platform` ("offscreen": started without a display).
Outcome display(const QString& platform, const QSize& screenSize, const QStringList& touchScreens);

// The video inputs and touch screens of this machine, as Qt sees them.
QList<VideoInput> videoInputs();
QStringList touchScreens();

// Every check, one line each on `out`, the settings read from
// `settingsPath`. Returns the exit code: 0 all passed, 1 a check failed,
// 2 the settings cannot be used (nothing else is checked then).
int runAll(const QString& settingsPath, QTextStream& out);

// A multi-line text with its later lines indented under the first line's
// text (after the "[FAIL] " mark).
QString indented(const QString& text);

// `text` with every occurrence of `secret` replaced by "****".
QString masked(QString text, const QString& secret);

} // namespace StationCheck
