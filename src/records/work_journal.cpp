/*
 * Keeps a station's work journal in a SQLite file. open checks the file with quick_check, and sets
 * a damaged file aside before starting a fresh journal. add inserts one entry per changed field,
 * and the settle, hand-over and adopt calls move unsaved entries to another state or to another
 * process id. Every read and write goes through failingAs with a message naming what failed.
 * Entries carry the id of the program run that wrote them, so a run's own entries can be told
 * apart from those earlier runs left behind.
 */
#include "records/work_journal.h"

#include "common/station_error.h"
#include "records/station_work_db.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <sqlite3.h>

namespace {

// The state column defaults to 'unsaved', so every row that add inserts starts unsaved and the
// other calls move rows out of that state; "if not exists" lets an existing journal be opened
// again with the same schema.
const char* const kSchema = "create table if not exists work_journal ("
                            " id integer primary key,"
                            " technician text, emp_num text, station text, rack text, place integer,"
                            " lab_id text, work_order text, run_no integer, field text, value text,"
                            " stored text, at text, process text,"
                            " state text not null default 'unsaved')";

// Opens the file as a journal and makes sure SQLite can read all of it.
SqliteConnection openJournal(const QString& path)
{
    SqliteConnection db = StationWorkDb::open(path, StationWorkDb::ForeignKeys::Off, kSchema);
    SqliteStatement check(db, "pragma quick_check");
    bool whole = false;
    try {
        // The check passes only when its first row is exactly "ok"; no row, a row listing
        // problems, or a step that throws all leave whole false.
        whole = check.step() && check.text(0) == QLatin1String("ok");
    } catch (const SqliteFailure&) {
        // A check that cannot run through found damage.
    }
    // Any failed check is reported as SQLITE_CORRUPT, so callers see one kind of failure for a
    // damaged file, whatever the check found.
    if (!whole)
        throw SqliteFailure(SQLITE_CORRUPT, QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)));
    return db;
}

} // namespace

std::unique_ptr<WorkJournal> WorkJournal::open(const QString& path, QString* setAside)
{
    // Built once, before the first attempt, so both attempts report the same message.
    const QString cannotOpen = QStringLiteral("The work journal %1 could not be opened").arg(path);
    try {
        return std::unique_ptr<WorkJournal>(new WorkJournal(openJournal(path)));
    } catch (const SqliteFailure& failure) {
        // Only a damaged file is set aside; any other SQLite failure ends the open here as
        // StationError.
        if (!failure.damaged())
            throw StationError(QStringLiteral("%1: %2").arg(cannotOpen, failure.message()));
    }
    // Not a journal SQLite can read: kept aside for a look, and a fresh one
    // started.
    const QString aside = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddThhmmss"));
    // The write-ahead file belongs to the damaged journal: it goes with it.
    for (const char* tail : {"", "-wal", "-shm"}) {
        // The journal file itself (tail "") and its -wal and -shm companions each get the same
        // aside name plus their tail, e.g. journal.db-wal becomes journal.db.corrupt-<time>-wal. A
        // missing companion is skipped, and a failed rename stops the open before a fresh journal
        // is started.
        const QString from = path + QLatin1String(tail);
        if (QFile::exists(from) && !QFile::rename(from, aside + QLatin1String(tail)))
            throw StationError(QStringLiteral("The damaged work journal %1 could not be set aside.").arg(from));
    }
    // setAside is written only when files were renamed; on the normal path it stays as the caller
    // left it.
    if (setAside)
        *setAside = aside;
    // A second and last attempt on the now free path; any failure here goes through failingAs with
    // the same message.
    return failingAs(cannotOpen, [&] { return std::unique_ptr<WorkJournal>(new WorkJournal(openJournal(path))); });
}

WorkJournal::WorkJournal(SqliteConnection db)
    : m_db(std::move(db))
{
}

WorkJournal::~WorkJournal() = default;

const QString& WorkJournal::thisProcess()
{
    // Made on the first call and returned unchanged on every later one, so all entries added
    // during one run share one process id.
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

void WorkJournal::add(const JournalEntry& e)
{
    failingAs(QStringLiteral("The change to %1 of sample %2 could not be written to the work journal").arg(e.field, e.labId),
           [&] {
               SqliteStatement st(m_db, "insert into work_journal (technician, emp_num, station, rack, place, lab_id,"
                                        " work_order, run_no, field, value, stored, at, process)"
                                        " values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
               // Bound in the insert's column order, ?1 to ?13, with place and runNo as 64-bit
               // integers; state is left to its 'unsaved' default and id to SQLite.
               st.bind(e.technician).bind(e.empNum).bind(e.station).bind(e.rack).bind(qint64{e.place});
               st.bind(e.labId).bind(e.workOrder).bind(qint64{e.runNo}).bind(e.field).bind(e.value);
               st.bind(e.stored).bind(e.at).bind(e.process).step();
           });
}

// Binds a as ?1 and b as ?2; each caller writes its SQL so that ?1 is the process it selects by.
void WorkJournal::setState(const char* sql, const QString& a, const QString& b)
{
    failingAs(QStringLiteral("The work journal could not be updated"), [&] {
        SqliteStatement st(m_db, sql);
        st.bind(a).bind(b).step();
    });
}

// Runs sql once per id inside one transaction, with value as ?1 and the id as ?2, so a throw
// before commit changes no row. An empty list opens no transaction at all.
void WorkJournal::setStateOf(const char* sql, const std::vector<qint64>& ids, const QString& value)
{
    if (ids.empty())
        return;
    failingAs(QStringLiteral("The work journal could not be updated"), [&] {
        SqliteTransaction transaction(m_db);
        SqliteStatement st(m_db, sql);
        for (const qint64 id : ids) {
            st.bind(value).bind(id).step();
            // reset readies the same prepared statement for the next id.
            st.reset();
        }
        transaction.commit();
    });
}

// Settles one run's unsaved entries for a sample after its save. An entry becomes 'saved' only if
// it is its field's latest and `sent` holds that field with exactly its value; every other unsaved
// entry of the run becomes 'superseded'. Example: SILT entries 4='2' and 7='3' with sent SILT='3'
// give 7 saved and 4 superseded; had sent held '2', both would be superseded.
void WorkJournal::settleSaved(const QString& process, const QString& labId, int runNo,
                              const QMap<QString, QString>& sent)
{
    failingAs(QStringLiteral("The work journal could not be updated"), [&] {
        SqliteTransaction transaction(m_db);
        // The latest unsaved entry of each field of this run of the sample.
        QMap<QString, std::pair<qint64, QString>> latest;
        std::vector<qint64> all;
        {
            SqliteStatement st(m_db, "select id, field, value from work_journal where state = 'unsaved'"
                                     " and process = ?1 and lab_id = ?2 and run_no = ?3 order by id");
            st.bind(process).bind(labId).bind(qint64{runNo});
            while (st.step()) {
                const qint64 id = static_cast<qint64>(st.number(0));
                // Rows come in id order, so insert overwrites an earlier entry of the same field
                // and latest ends with the newest one.
                latest.insert(st.text(1), {id, st.text(2)});
                all.push_back(id);
            }
        }
        SqliteStatement set(m_db, "update work_journal set state = ?1 where id = ?2");
        for (const qint64 id : all) {
            QString state = QStringLiteral("superseded");
            for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
                // A field missing from sent, or sent with different text, leaves its latest entry
                // superseded too.
                if (it->first == id && sent.contains(it.key()) && sent.value(it.key()) == it->second)
                    state = QStringLiteral("saved");
            }
            set.bind(state).bind(id).step();
            set.reset();
        }
        transaction.commit();
    });
}

// Moves every unsaved entry of the given run to state; other runs' entries are untouched.
void WorkJournal::settleUnsaved(const QString& process, const QString& state)
{
    setState("update work_journal set state = ?2 where state = 'unsaved' and process = ?1", process, state);
}

// Unlike settleUnsaved, this picks the unsaved entries of every other run, limited to one rack.
void WorkJournal::settleEarlier(const QString& process, const QString& rack, const QString& state)
{
    failingAs(QStringLiteral("The work journal could not be updated"), [&] {
        SqliteStatement st(m_db, "update work_journal set state = ?2 where state = 'unsaved' and process <> ?1"
                                 " and rack = ?3");
        // The bind order follows the placeholders: ?1 the process to leave out, ?2 the new state,
        // ?3 the rack.
        st.bind(process).bind(state).bind(rack).step();
    });
}

// ?1 selects the unsaved entries of process, and ?2 makes `to` their owner.
void WorkJournal::handOver(const QString& process, const QString& to)
{
    setState("update work_journal set process = ?2 where state = 'unsaved' and process = ?1", process, to);
}

// Each listed entry still unsaved becomes the process's own; one settled meanwhile is left as it
// is.
void WorkJournal::adopt(const std::vector<qint64>& ids, const QString& process)
{
    setStateOf("update work_journal set process = ?1 where id = ?2 and state = 'unsaved'", ids, process);
}

// Like adopt, this changes only listed entries that are still unsaved.
void WorkJournal::settle(const std::vector<qint64>& ids, const QString& state)
{
    setStateOf("update work_journal set state = ?1 where id = ?2 and state = 'unsaved'", ids, state);
}

namespace {
// Reads one row of kColumns by position; state (index 13) is left to all(), and id is index 14.
JournalEntry entryOf(const SqliteStatement& st)
{
    JournalEntry e;
    e.technician = st.text(0);
    e.empNum = st.text(1);
    e.station = st.text(2);
    e.rack = st.text(3);
    e.place = static_cast<int>(st.number(4));
    e.labId = st.text(5);
    e.workOrder = st.text(6);
    e.runNo = static_cast<int>(st.number(7));
    e.field = st.text(8);
    e.value = st.text(9);
    e.stored = st.text(10);
    e.at = st.text(11);
    e.process = st.text(12);
    e.id = static_cast<qint64>(st.number(14));
    return e;
}
constexpr const char* kColumns = "select technician, emp_num, station, rack, place, lab_id, work_order, run_no,"
                                 " field, value, stored, at, process, state, id from work_journal ";
} // namespace

std::vector<JournalEntry> WorkJournal::unsaved(const QString& exceptProcess) const
{
    const QByteArray sql = QByteArray(kColumns) + "where state = 'unsaved' and process <> ?1 order by id";
    return failingAs(QStringLiteral("The work journal could not be read"), [&] {
        SqliteStatement st(m_db, sql.constData());
        st.bind(exceptProcess);
        std::vector<JournalEntry> entries;
        while (st.step())
            entries.push_back(entryOf(st));
        return entries;
    });
}

// The unsaved entries one run holds for one sample and run number, oldest first: the same rows
// settleSaved settles.
std::vector<JournalEntry> WorkJournal::unsavedOf(const QString& process, const QString& labId, int runNo) const
{
    const QByteArray sql = QByteArray(kColumns)
        + "where state = 'unsaved' and process = ?1 and lab_id = ?2 and run_no = ?3 order by id";
    return failingAs(QStringLiteral("The work journal could not be read"), [&] {
        SqliteStatement st(m_db, sql.constData());
        st.bind(process).bind(labId).bind(qint64{runNo});
        std::vector<JournalEntry> entries;
        while (st.step())
            entries.push_back(entryOf(st));
        return entries;
    });
}

// Every entry paired with its state text, oldest first.
std::vector<std::pair<JournalEntry, QString>> WorkJournal::all() const
{
    const QByteArray sql = QByteArray(kColumns) + "order by id";
    return failingAs(QStringLiteral("The work journal could not be read"), [&] {
        SqliteStatement st(m_db, sql.constData());
        std::vector<std::pair<JournalEntry, QString>> entries;
        while (st.step())
            entries.emplace_back(entryOf(st), st.text(13));
        return entries;
    });
}
