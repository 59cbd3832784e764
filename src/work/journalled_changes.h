#pragma once

#include "work/record_changes.h"
#include "work/work_journal.h"
#include "work/work_journalling.h"

#include <memory>

// Keeps every change to a screening record in the station's work journal,
// with who made it, where (station, rack, place) and when; a save the
// database accepted settles the entries whose values it sent.
class JournalledChanges : public RecordChanges {
public:
    explicit JournalledChanges(std::unique_ptr<WorkJournal> journal);
    void changing(const Screen& record, const QString& field, const QString& value, const QString& stored) override;
    void saved(const Screen& record) override;
    WorkJournal& journal() { return *m_journal; }

private:
    std::unique_ptr<WorkJournal> m_journal;
};
