#pragma once

#include "records/sqlite_handles.h"

#include <QString>
#include <memory>
#include <vector>

// One change a technician made to a sample's record, as the station's work
// journal keeps it. `stored` is what the database held as far as the
// record knew when the change was made, so a later restore can tell
// whether the stored results changed since.
struct JournalEntry {
    QString technician; // the employee's name
    QString empNum;
    QString station;
    QString rack;
    int place = -1; // counted from 0
    QString labId;
    QString workOrder;
    int runNo = 0;
    QString field; // a rating column ("SILT") or a check ("STATUS_VISUAL")
    QString value;
    QString stored;
    QString at; // ISO 8601 with offset
    QString process; // which run of the program wrote it
};

// The station's own work journal: a SQLite file in the run folder, written
// with synchronous = FULL so an entry that was added survives a crash or a
// power cut. Entries are "unsaved" until the database accepted the sample's
// save ("saved"), or the technician let them go ("discarded").
class WorkJournal {
public:
    // Opens (creates) the journal at `path`. A file that is no readable
    // journal is renamed aside (its name gets ".corrupt-<time>") and a
    // fresh journal is started; `setAside` then names the renamed file.
    // A journal that cannot be opened at all throws StationError.
    static std::unique_ptr<WorkJournal> open(const QString& path, QString* setAside = nullptr);
    ~WorkJournal();
    WorkJournal(const WorkJournal&) = delete;
    WorkJournal& operator=(const WorkJournal&) = delete;

    // Adds the entry and returns once it is on the disk; throws StationError
    // when it could not be written.
    void add(const JournalEntry& entry);
    // The sample's unsaved entries become saved.
    void markSaved(const QString& labId);
    // The unsaved entries of run `process` become discarded.
    void discardUnsaved(const QString& process);
    // The unsaved entries of other runs become run `process`'s own (restored
    // into its records), or are set aside as `state` ("declined").
    void adoptEarlier(const QString& process);
    void settleEarlier(const QString& process, const QString& state);
    // The unsaved entries, oldest first; those of `process` left out when given.
    std::vector<JournalEntry> unsaved(const QString& exceptProcess = QString()) const;
    // The entries whatever their state, oldest first, with it.
    std::vector<std::pair<JournalEntry, QString>> all() const;

    // This run of the program, as entries name it.
    static const QString& thisProcess();

private:
    explicit WorkJournal(SqliteConnection db);
    void setState(const char* sql, const QString& a, const QString& b);
    SqliteConnection m_db;
};
