#pragma once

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

// One rating field of a save: what the database held as the station read it,
// and what the save sent.
struct FieldValues {
    QString field;
    QString stored;
    QString sent;
};

// Who did the work, at which station, on which sample, as every entry
// names them.
struct Attribution {
    QString employeeName;
    QString employeeNumber;
    QString station;
    QString labId;
    QString workOrder;
    int run = 0;
};

struct Save : Attribution {
    QDateTime when;
    std::vector<FieldValues> fields;
    QString checks;   // the check states, "VISUAL=0 SPAT=-1 IMAGE=0"
    QString status;   // as the database answered
    QString priority; // as the database answered
    QString referencePictures; // digest of the rating pictures on screen
};

struct Photograph : Attribution {
    QDateTime captured;
    QString file; // the stored JPEG's name on the share
    QString keptEarlier; // where the photograph it replaced was kept ("" none)
    QString view;
    QString camera;
    QString bitmapSha256;
    bool annotated = false;
    QString annotationFailure; // why it was not annotated
};

// The record's file: station_work.db in the folder given to useFolder (the
// program gives the one SettingsLocation::recordFolder decides), else in
// the current directory.
QString filePath();
// Keeps the record in `folder` from now on ("" : the current directory
// again) and returns the folder used before. Tests give each test a record
// of its own while other station processes share the run folder. The work
// journal opened after this call shares the folder.
QString useFolder(const QString& folder);

// Adds an entry. Throws StationError when the record cannot be written.
// The file stays open from the first entry on (until useFolder); saves come
// from the interface thread and photographs from the worker, one at a time.
void keep(const Save& save);
void keep(const Photograph& photograph);

// A sample's saves, oldest first (the work order compared trimmed).
std::vector<Save> savesOf(const QString& workOrder);
// The photograph whose bitmap's SHA-256 starts with `digestPrefix`.
std::optional<Photograph> photographOf(const QString& digestPrefix);

} // namespace StationRecord
