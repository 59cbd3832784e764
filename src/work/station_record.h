#pragma once

#include "work/attribution.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The station's own record of what it gave the laboratory: every save the
// database accepted and every photograph it stored. Kept in the run folder's
// station_work.db (a SQLite file of this station, never the laboratory's
// database), in tables of its own; entries older than the kept number of
// days (station.ini record/kept_days) are dropped when the record is
// written.
namespace StationRecord {

// One rating field or check of a save: what the database held just before
// the save went out (as the station read it again), what the save sent, and
// whose the sent value was.
struct FieldValues {
    QString field;
    QString stored;
    QString sent;
    // kMine: the technician's own value, sent over the stored one; kKept: the
    // stored value of another station, kept at the overwrite question; ""
    // the stored value sent unchanged.
    QString origin;
    // Who gave the value sent, "Tom Hill (2002)", where it was a change made
    // at this station (a restored rating keeps its maker); "" otherwise. The
    // save's own employee is who saved it.
    QString madeBy;
};
inline constexpr const char* kMine = "mine";
inline constexpr const char* kKept = "kept";

struct Save : Attribution {
    QDateTime when;
    // The ten ratings, then the three checks (STATUS_VISUAL, STATUS_SPAT,
    // STATUS_IMAGE), each as the statement sent it.
    std::vector<FieldValues> fields;
    QString checks;   // the check states sent, "VISUAL=0 SPAT=-1 IMAGE=0"
    QString status;   // as the database answered
    QString priority; // as the database answered
    QString referencePictures; // digest of the rating pictures on screen
};

struct Photograph : Attribution {
    QDateTime captured;
    QString file; // the JPEG's name on the share; its kept name once a later capture replaced it
    QString keptEarlier; // where the photograph it replaced was kept ("" none)
    QString view;
    QString camera;
    QString bitmapSha256; // of the bitmap the JPEG was made from; its start is the JPEG's ImageUniqueID
    QString jpegSha256;   // of the JPEG as stored (annotated), checkable against `file` for good
    bool annotated = false;
    QString annotationFailure; // why it was not annotated
};

// Adds an entry. Throws StationError when the record cannot be written.
// The file (StationWorkDb::station) stays open from the first entry on;
// saves come from the interface thread and photographs from the worker, one
// at a time.
void keep(const Save& save);
void keep(const Photograph& photograph);

// A later capture replaced the photograph `file` after copying it to
// `keptFile` (names on the share): the entry of the photograph whose JPEG
// that copy is (same name, same JPEG digest) follows it to its kept name.
// Returns whether an entry followed.
bool photographKept(const QString& file, const QString& keptFile, const QString& jpegSha256);

// A sample's saves, oldest first (the work order compared trimmed).
std::vector<Save> savesOf(const QString& workOrder);
// The photograph whose bitmap's SHA-256 starts with `digestPrefix`.
std::optional<Photograph> photographOf(const QString& digestPrefix);

} // namespace StationRecord
