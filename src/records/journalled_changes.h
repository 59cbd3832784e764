#pragma once

#include "records/record_changes.h"
#include "records/work_journal.h"

#include <memory>

// Keeps every change to a screening record in the station's work journal,
// with who made it, where (station, rack, place) and when; a save the
// database accepted marks the sample's entries saved.
class JournalledChanges : public RecordChanges {
public:
    explicit JournalledChanges(std::unique_ptr<WorkJournal> journal);
    void changing(const Screen& record, const QString& field, const QString& value, const QString& stored) override;
    void saved(const Screen& record) override;
    WorkJournal& journal() { return *m_journal; }

private:
    std::unique_ptr<WorkJournal> m_journal;
};

namespace WorkJournalling {
// Opens `station_work.db` in the record's folder (StationRecord::filePath)
// and installs it. Returns what the
// technician must be told: "" or that a damaged journal was set aside.
// A journal that cannot be opened at all throws StationError.
QString start();
// The installed journal, or nullptr.
WorkJournal* installed();
// Nothing this run holds is unsaved any more, or the technician let it go:
// its unsaved entries are discarded.
void letGo();
} // namespace WorkJournalling
