#pragma once

#include "records/stored_ratings.h"

#include <QMap>
#include <QString>
#include <utility>

class Employee;
class Screen;

// The station's record of one save: taken from the record before it is
// saved (the stored ratings and checks as the station knew them) and
// written to the station's record once the database has accepted the save.
class SaveTrace {
public:
    explicit SaveTrace(const Screen& record);
    // Keeps the accepted save: who, on which machine, when, the sample, every
    // rating's and check's stored value (as the save read it again just
    // before it went out, else as known) and sent value (exactly as the
    // statement sent it) and whose the sent value was, the answer's status
    // and priority and the reference pictures on screen (their digest). A
    // record that cannot be written is logged; the save itself stands.
    void accepted(const Screen& record, const Employee& employee, const FoundBeforeSave& found,
                  const QString& referencePictures) const;

private:
    StoredRatings m_stored;
    StoredChecks m_checks;
    // The latest unsaved change of each field this session made to the
    // sample, as the work journal holds it: value and who made it.
    QMap<QString, std::pair<QString, QString>> m_made;
};
