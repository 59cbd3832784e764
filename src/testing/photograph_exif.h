#pragma once

#include <QDateTime>
#include <QString>

// Provenance written into a stored photograph as EXIF, so the file says by
// itself when, by whom, of which sample and with which camera and program it
// was taken.
namespace PhotographExif {

struct Provenance {
    QDateTime captured;  // written with its offset from UTC
    QString artist;      // the technician: "name (employee number)"
    QString description; // work order, lab id, run and view
    QString camera;      // the camera's name
    QString station;     // HostComputer: the machine and the station's word
    QString software;    // the program and its version
    QString uniqueId;    // links the file to its entry in the station's record
};

// Adds the provenance to the JPEG. False, with the reason in `why`, when the
// file cannot be annotated; the file is then left as it was.
bool annotate(const QString& jpeg, const Provenance& provenance, QString* why);

// The provenance the JPEG carries; fields it does not carry stay empty (an
// unreadable file gives an empty provenance).
Provenance read(const QString& jpeg);

// When the JPEG says it was taken (invalid when it says nothing).
QDateTime captureTime(const QString& jpeg);

} // namespace PhotographExif
