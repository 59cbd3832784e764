#pragma once

#include <QString>

// A sample's saves in the station's record as a text table, oldest first:
// when, who, the station's word and the machine's host name, lab id, run,
// the answer's status and priority, the check states sent, the reference
// pictures (digest start) and what the save changed: each rating and check
// whose sent value differs from the one stored just before the save
// (stored > sent), and each stored rating of another station that the
// technician kept. "" when the record holds no save of it.
QString Save_History_Table(const QString& workOrder);
