/*
 * Keeps the technicians' changes in the station file, and each call runs on that file alone
 * through onFile, so the interface thread and the worker take turns and a SQLite failure comes out
 * as a StationError. Entries go in as "unsaved" through add, tagged with thisProcess. The settle,
 * handOver and adopt calls then move them to a final state or to another run. Reads rebuild
 * JournalEntry values through entryOf, whose column positions must follow kColumns.
 */
#include "work/work_journal.h"

#include <QUuid>

std::unique_ptr<WorkJournal> WorkJournal::open(const QString& path, QString* setAside)
{
    // A holder is always passed, so a damaged file is always set aside and a fresh one started;
    // the caller learns the renamed name only when it asked for it.
    QString aside;
    auto journal = std::make_unique<WorkJournal>(
        failingAs(QStringLiteral("The work journal %1 could not be opened").arg(path),
                  [&] { return StationWorkDb::open(path, &aside); }));
    if (setAside)
        *setAside = aside;
    return journal;
}

WorkJournal::WorkJournal(std::shared_ptr<StationWorkDb> file)
    : m_file(std::move(file))
{
}

WorkJournal::~WorkJournal() = default;

const QString& WorkJournal::thisProcess()
{
    // Made once per program run, on the first call (a function-local static, whose first
    // initialisation is thread-safe). Every entry this run adds carries it, and that is how later
    // calls tell this run's work from a stopped run's.
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

void WorkJournal::add(const JournalEntry& e)
{
    onFile(QStringLiteral("The change to %1 of sample %2 could not be written to the work journal").arg(e.field, e.labId),
           [&](SqliteConnection& db) {
               SqliteStatement st(db, "insert into work_journal (technician, emp_num, station, rack, place, lab_id,"
                                        " work_order, run_no, field, value, stored, at, process)"
                                        " values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
               // The binds follow the placeholders ?1 to ?13 in the order of the column list;
               // place and run are widened to 64-bit integers.
               st.bind(e.employeeName).bind(e.employeeNumber).bind(e.station).bind(e.rack).bind(qint64{e.place});
               st.bind(e.labId).bind(e.workOrder).bind(qint64{e.run}).bind(e.field).bind(e.value);
               st.bind(e.stored).bind(e.at).bind(e.process).step();
           });
}

void WorkJournal::setState(const char* sql, const QString& a, const QString& b)
{
    onFile(QStringLiteral("The work journal could not be updated"), [&](SqliteConnection& db) {
        SqliteStatement st(db, sql);
        // a is ?1 and b is ?2: settleUnsaved passes the process and then the new state, handOver
        // the process and then the run taking over.
        st.bind(a).bind(b).step();
    });
}

void WorkJournal::setStateOf(const char* sql, const std::vector<qint64>& ids, const QString& value)
{
    // An empty list leaves the file untouched and opens no transaction.
    if (ids.empty())
        return;
    onFile(QStringLiteral("The work journal could not be updated"), [&](SqliteConnection& db) {
        SqliteTransaction transaction(db);
        SqliteStatement st(db, sql);
        for (const qint64 id : ids) {
            st.bind(value).bind(id).step();
            // The reset lets the same prepared statement run again for the next id. The state =
            // 'unsaved' in each caller's statement leaves entries that are already settled as they
            // are.
            st.reset();
        }
        transaction.commit();
    });
}

void WorkJournal::settleSaved(const QString& process, const QString& labId, int runNo,
                              const QMap<QString, QString>& sent)
{
    onFile(QStringLiteral("The work journal could not be updated"), [&](SqliteConnection& db) {
        // Reading and rewriting happen in one transaction, so the updates apply to the entries
        // just read and commit together.
        SqliteTransaction transaction(db);
        // The latest unsaved entry of each field of this run of the sample.
        QMap<QString, std::pair<qint64, QString>> latest;
        std::vector<qint64> all;
        {
            SqliteStatement st(db, "select id, field, value from work_journal where state = 'unsaved'"
                                     " and process = ?1 and lab_id = ?2 and run_no = ?3 order by id");
            st.bind(process).bind(labId).bind(qint64{runNo});
            while (st.step()) {
                const qint64 id = static_cast<qint64>(st.number(0));
                // Rows come in id order, so a later entry of the same field replaces the earlier
                // one in the map, and each field ends with its newest id and value.
                latest.insert(st.text(1), {id, st.text(2)});
                all.push_back(id);
            }
        }
        SqliteStatement set(db, "update work_journal set state = ?1 where id = ?2");
        for (const qint64 id : all) {
            QString state = QStringLiteral("superseded");
            for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
                // Example: SILT entries 5 ("2") and 9 ("3") with SILT=3 sent make 9 saved and 5
                // superseded. With SILT=2 sent, both are superseded, because the newest value is
                // not what reached the database.
                if (it->first == id && sent.contains(it.key()) && sent.value(it.key()) == it->second)
                    state = QStringLiteral("saved");
            }
            set.bind(state).bind(id).step();
            set.reset();
        }
        transaction.commit();
    });
}

void WorkJournal::settleUnsaved(const QString& process, const QString& state)
{
    setState("update work_journal set state = ?2 where state = 'unsaved' and process = ?1", process, state);
}

void WorkJournal::settleEarlier(const QString& process, const QString& rack, const QString& state)
{
    onFile(QStringLiteral("The work journal could not be updated"), [&](SqliteConnection& db) {
        // process <> ?1 picks the entries of other runs, limited to this rack; the binds go
        // process, state, rack as ?1, ?2, ?3.
        SqliteStatement st(db, "update work_journal set state = ?2 where state = 'unsaved' and process <> ?1"
                                 " and rack = ?3");
        st.bind(process).bind(state).bind(rack).step();
    });
}

void WorkJournal::handOver(const QString& process, const QString& to)
{
    setState("update work_journal set process = ?2 where state = 'unsaved' and process = ?1", process, to);
}

void WorkJournal::adopt(const std::vector<qint64>& ids, const QString& process)
{
    setStateOf("update work_journal set process = ?1 where id = ?2 and state = 'unsaved'", ids, process);
}

void WorkJournal::settle(const std::vector<qint64>& ids, const QString& state)
{
    setStateOf("update work_journal set state = ?1 where id = ?2 and state = 'unsaved'", ids, state);
}

namespace {
JournalEntry entryOf(const SqliteStatement& st)
{
    JournalEntry e;
    e.employeeName = st.text(0);
    e.employeeNumber = st.text(1);
    e.station = st.text(2);
    e.rack = st.text(3);
    e.place = static_cast<int>(st.number(4));
    e.labId = st.text(5);
    e.workOrder = st.text(6);
    e.run = static_cast<int>(st.number(7));
    e.field = st.text(8);
    e.value = st.text(9);
    e.stored = st.text(10);
    e.at = st.text(11);
    e.process = st.text(12);
    // Column 13 is the state, skipped here and read by all(); the id comes last, at 14.
    e.id = static_cast<qint64>(st.number(14));
    return e;
}
// The column order must match entryOf's indices, and the trailing space lets a where or order by
// clause be appended directly.
constexpr const char* kColumns = "select technician, emp_num, station, rack, place, lab_id, work_order, run_no,"
                                 " field, value, stored, at, process, state, id from work_journal ";
} // namespace

std::vector<JournalEntry> WorkJournal::unsaved(const QString& exceptProcess) const
{
    const QByteArray sql = QByteArray(kColumns) + "where state = 'unsaved' and process <> ?1 order by id";
    return onFile(QStringLiteral("The work journal could not be read"), [&](SqliteConnection& db) {
        SqliteStatement st(db, sql.constData());
        st.bind(exceptProcess);
        std::vector<JournalEntry> entries;
        while (st.step())
            entries.push_back(entryOf(st));
        return entries;
    });
}

std::vector<JournalEntry> WorkJournal::unsavedOf(const QString& process, const QString& labId, int runNo) const
{
    const QByteArray sql = QByteArray(kColumns)
        + "where state = 'unsaved' and process = ?1 and lab_id = ?2 and run_no = ?3 order by id";
    return onFile(QStringLiteral("The work journal could not be read"), [&](SqliteConnection& db) {
        SqliteStatement st(db, sql.constData());
        st.bind(process).bind(labId).bind(qint64{runNo});
        std::vector<JournalEntry> entries;
        while (st.step())
            entries.push_back(entryOf(st));
        return entries;
    });
}

std::vector<std::pair<JournalEntry, QString>> WorkJournal::all() const
{
    const QByteArray sql = QByteArray(kColumns) + "order by id";
    return onFile(QStringLiteral("The work journal could not be read"), [&](SqliteConnection& db) {
        SqliteStatement st(db, sql.constData());
        std::vector<std::pair<JournalEntry, QString>> entries;
        while (st.step())
            entries.emplace_back(entryOf(st), st.text(13));
        return entries;
    });
}
