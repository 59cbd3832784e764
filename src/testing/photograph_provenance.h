#pragma once

#include "work/station_record.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Who took a sample's photographs, of what, when and with what: written into
// each stored JPEG as EXIF and kept in the station's record with the SHA-256
// of the bitmap the JPEG was made from.
struct CaptureProvenance : Attribution {
    QDateTime captured; // local time, with its offset
};

namespace PhotographProvenance {

// The program's name and version as the photographs carry it.
QString software();

// The camera serving a view ("COLOR": camera 1, "BOTTOM": camera 0) as named
// by the settings.
QString cameraName(const QString& view);

// SHA-256 (hex) of a file's content; "" when it cannot be read.
QString sha256(const QString& path);

// Annotates the freshly stored `photograph` of `view` and keeps its entry in
// the station's record. A JPEG that cannot be annotated is left as the
// converter wrote it, and its entry says why. Never throws: the photograph
// is stored whatever happens to its provenance (failures are logged).
void keep(const CaptureProvenance& capture, const QString& view, const QString& photograph,
          const QString& bitmapSha256, const QString& keptEarlier);

// The earlier photograph under `photograph` was copied to `kept` before a
// capture replaced it: its entry in the station's record (found by name and
// JPEG digest) now names the kept copy. Never throws (logged).
void followKept(const QString& photograph, const QString& kept);

// The HostComputer a photograph carries: the machine's host name and the
// station's word ("labpc7 (VISUAL)"); the word alone without a host name.
QString hostComputer(const QString& host, const QString& station);

// The station's entry of a photograph, found from the file alone (the
// identifier its EXIF carries).
std::optional<StationRecord::Photograph> recordOf(const QString& photograph);

} // namespace PhotographProvenance
