#pragma once

#include <QDateTime>
#include <QString>

// A new capture replaces the photograph under a sample's "_01" name (the
// name the laboratory's systems read); the earlier photograph is kept beside
// it under a name carrying its capture time, so no capture is ever lost:
//
//   CLR_04100027_01.jpg  ->  CLR_04100027_01.20261213T051500.jpg
//
// The earlier file is copied, not moved, so the "_01" name never goes
// missing while the converter runs.
namespace KeptPhotographs {

// The name an earlier photograph taken at `captured` (local time) is kept
// under, beside `photograph`.
QString keptPath(const QString& photograph, const QDateTime& captured);

// When the photograph was taken: its EXIF original time when it carries one,
// otherwise its modification time.
QDateTime captureTime(const QString& photograph);

// Copies the photograph under `photograph` (if any) to its kept name before
// it is replaced. Returns the kept copy's path, "" when there was nothing to
// keep. Throws StationError when the copy cannot be made, so nothing is
// replaced that was not kept.
QString keepEarlier(const QString& photograph);

// After a conversion that did not replace the photograph: the kept copy is a
// duplicate of what still lies under the "_01" name and goes away.
// `before`: the photograph's modification time before the conversion.
void dropKeptIfUnreplaced(const QString& kept, const QString& photograph, const QDateTime& before);

} // namespace KeptPhotographs
