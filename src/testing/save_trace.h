#pragma once

#include "records/stored_ratings.h"

#include <QMap>
#include <QString>
#include <utility>

class Employee;
class Screen;

// The station's record of one save: taken from the record before it is
// saved (the stored ratings as the station read them) and written to the
// station's record once the database has accepted the save.
class SaveTrace {
public:
    explicit SaveTrace(const Screen& record);
    // Keeps the accepted save: who, when, the sample, every field's stored
    // and sent value, the check states, the answer's status and priority and
    // the reference pictures on screen. A record that cannot be written is
    // logged; the save itself stands.
    void accepted(const Screen& record, const Employee& employee, const QString& workOrder) const;

private:
    StoredRatings m_stored;
    // The latest unsaved change of each field this session made to the
    // sample, as the work journal holds it: value and who made it.
    QMap<QString, std::pair<QString, QString>> m_made;
};
