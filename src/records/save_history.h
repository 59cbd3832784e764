#pragma once

#include <QString>

// A sample's saves in the station's record as a text table, oldest first:
// when, who, station, lab id, run, the answer's status and priority, the
// check states, the reference pictures (digest start) and each rating the
// save changed (stored > sent). "" when the record holds no save of it.
QString Save_History_Table(const QString& workOrder);
