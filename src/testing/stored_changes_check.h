#pragma once

#include "records/stored_ratings.h"

#include <QStringList>
#include <QVariant>

class QWidget;
class Screen;

// Saves one sample's record (Save_Screen), first reading its stored ratings
// again: where another station changed them since this one read them, the
// technician is shown which ratings, the stored and the new values, and
// chooses to overwrite them, keep the stored ones (the record takes them
// and the rest is saved), or cancel. A cancel throws StationError and
// sends nothing; the record keeps its ratings for a later save. A record
// that sends nothing (unchanged, no sample) reads nothing.
//
// `found` (when given) tells what the save found (records/stored_ratings.h).
bool Save_Screen_Asking(Screen& record, const QVariant& empNum, const QVariant& station, QWidget* owner,
                        FoundBeforeSave* found = nullptr);
