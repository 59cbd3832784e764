#pragma once

#include <QString>

class WorkJournal;

// The station's work journal as the session uses it, without the record
// types (the login screen ends sessions through it).
namespace WorkJournalling {
// Opens the journal in this station's file (StationWorkDb::station), the
// one the record keeps, and installs it. Returns what the
// technician must be told: "" or that a damaged journal was set aside.
// A journal that cannot be opened at all throws StationError.
QString start();
// The installed journal, or nullptr.
WorkJournal* installed();
// The technician answered NO to saving: this run's unsaved entries are
// discarded.
void letGo();
// Nothing this run's records hold differs from what the database holds (a
// rating set back to its stored value): its unsaved entries are superseded.
// Never called on a NO, so only a NO discards.
void nothingUnsaved();
// The locked session is ended by another technician: its unsaved work is
// kept as a stopped session's (still credited to whoever made it), offered
// at the next login. False without a journal: nothing could keep it.
bool handOverUnsaved();
} // namespace WorkJournalling
