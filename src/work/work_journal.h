#pragma once

#include "work/attribution.h"
#include "work/sqlite_handles.h"
#include "work/station_work_db.h"

#include <QMap>
#include <QString>
#include <memory>
#include <vector>

// One change a technician made to a sample's record, as the station's work
// journal keeps it: who made it and where (the journal keeps no host name),
// the field and its new value. `stored` is what the database held as far
// as the record knew when the change was made, so a later restore can tell
// whether the stored results changed since.
struct JournalEntry : Attribution {
    qint64 id = 0; // the entry's number in the journal (0 before it is added)
    QString field; // a rating column ("SILT") or a check ("STATUS_VISUAL")
    QString value;
    QString stored;
    QString at; // ISO 8601 with offset
    QString process; // which run of the program wrote it
};

// The station's own work journal, in station_work.db (StationWorkDb),
// written with synchronous = FULL so an entry that was added survives a
// crash or a power cut. An entry is "unsaved" until its value reached the database
// ("saved"), the technician answered NO to saving it ("discarded"), it was
// declined at a restore ("declined"), or a stored value took its place
// ("superseded": a later change of the same run, a stored value kept by the
// technician, or the record holding what the database holds).
class WorkJournal {
public:
    // The journal in an open file.
    explicit WorkJournal(std::shared_ptr<StationWorkDb> file);
    // Opens (creates) a journal of its own at `path`. A file that is no
    // readable journal is renamed aside (its name gets ".corrupt-<time>")
    // and a fresh journal is started; `setAside` then names the renamed
    // file. A journal that cannot be opened at all throws StationError.
    static std::unique_ptr<WorkJournal> open(const QString& path, QString* setAside = nullptr);
    ~WorkJournal();
    WorkJournal(const WorkJournal&) = delete;
    WorkJournal& operator=(const WorkJournal&) = delete;

    // Adds the entry and returns once it is on the disk; throws StationError
    // when it could not be written.
    void add(const JournalEntry& entry);
    // A save of run `process` reached the database with `sent` (column or
    // check name -> value as sent) for a run of a sample: of that run's
    // unsaved entries for the sample, the latest of each field becomes
    // saved when its value is the one sent, every other one superseded.
    // Entries of other runs stay as they are: their values were not sent.
    void settleSaved(const QString& process, const QString& labId, int runNo, const QMap<QString, QString>& sent);
    // The unsaved entries of run `process` become `state` ("discarded" on
    // a NO, "superseded" when nothing the run holds differs from what is
    // stored).
    void settleUnsaved(const QString& process, const QString& state);
    // The unsaved entries of other runs on `rack` are set aside as `state`
    // ("declined").
    void settleEarlier(const QString& process, const QString& rack, const QString& state);
    // Entries restored into run `process`'s records become its own unsaved
    // work, still credited to whoever made them.
    void adopt(const std::vector<qint64>& ids, const QString& process);
    // The unsaved entries of run `process` become run `to`'s: work of a
    // session that was ended without being saved, offered from then on as a
    // stopped session's work is.
    void handOver(const QString& process, const QString& to);
    // Entries settled one by one (a restore keeping a stored value).
    void settle(const std::vector<qint64>& ids, const QString& state);
    // The unsaved entries, oldest first; those of `process` left out when given.
    std::vector<JournalEntry> unsaved(const QString& exceptProcess = QString()) const;
    // The unsaved entries of run `process` for a run of a sample, oldest first.
    std::vector<JournalEntry> unsavedOf(const QString& process, const QString& labId, int runNo) const;
    // The entries whatever their state, oldest first, with it.
    std::vector<std::pair<JournalEntry, QString>> all() const;

    // This run of the program, as entries name it.
    static const QString& thisProcess();

private:
    // Runs `work` on the file alone; a SQLite failure is thrown on as a
    // StationError that says `what` could not be done.
    template <typename Work>
    auto onFile(const QString& what, Work&& work) const
    {
        return failingAs(what, [&] { return m_file->alone(work); });
    }
    void setState(const char* sql, const QString& a, const QString& b);
    void setStateOf(const char* sql, const std::vector<qint64>& ids, const QString& value);
    std::shared_ptr<StationWorkDb> m_file;
};
