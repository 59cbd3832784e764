#include "records/work_journal.h"

#include "common/station_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <sqlite3.h>

namespace {

const char* const kSchema = "create table if not exists work_journal ("
                            " id integer primary key,"
                            " technician text, emp_num text, station text, rack text, place integer,"
                            " lab_id text, work_order text, run_no integer, field text, value text,"
                            " stored text, at text, process text,"
                            " state text not null default 'unsaved')";

QString text(sqlite3_stmt* st, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return bytes ? QString::fromUtf8(bytes) : QString();
}

// A statement owned for one use.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            throw StationError(QStringLiteral("The work journal could not be read: %1")
                                   .arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void bind(int slot, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(m_st, slot, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int slot, int value) { sqlite3_bind_int(m_st, slot, value); }
    sqlite3_stmt* get() const { return m_st; }

private:
    sqlite3_stmt* m_st = nullptr;
};

// Opens the file as a journal: WAL, every commit synced, a busy timeout (the
// station's record of saves shares the file), the table present.
int openJournal(const QString& path, sqlite3** db)
{
    int rc = sqlite3_open_v2(path.toUtf8().constData(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_busy_timeout(*db, 5000);
    for (const char* sql : {"pragma journal_mode = wal", "pragma synchronous = full", kSchema}) {
        rc = sqlite3_exec(*db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(*db, "pragma quick_check", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check) == SQLITE_ROW && text(check, 0) == QLatin1String("ok") ? SQLITE_OK : SQLITE_CORRUPT;
        sqlite3_finalize(check);
    }
    return rc;
}

bool isDamaged(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

std::unique_ptr<WorkJournal> WorkJournal::open(const QString& path, QString* setAside)
{
    sqlite3* db = nullptr;
    int rc = openJournal(path, &db);
    if (isDamaged(rc)) {
        sqlite3_close(db);
        db = nullptr;
        const QString aside = path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddThhmmss"));
        // The write-ahead file belongs to the damaged journal: it goes with it.
        for (const char* tail : {"", "-wal", "-shm"}) {
            const QString from = path + QLatin1String(tail);
            if (QFile::exists(from) && !QFile::rename(from, aside + QLatin1String(tail)))
                throw StationError(QStringLiteral("The damaged work journal %1 could not be set aside.").arg(from));
        }
        if (setAside)
            *setAside = aside;
        rc = openJournal(path, &db);
    }
    if (rc != SQLITE_OK) {
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw StationError(QStringLiteral("The work journal %1 could not be opened: %2").arg(path, why));
    }
    return std::unique_ptr<WorkJournal>(new WorkJournal(db));
}

WorkJournal::WorkJournal(sqlite3* db)
    : m_db(db)
{
}

WorkJournal::~WorkJournal()
{
    sqlite3_close(m_db);
}

const QString& WorkJournal::thisProcess()
{
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

void WorkJournal::add(const JournalEntry& e)
{
    Statement st(m_db,
                 "insert into work_journal (technician, emp_num, station, rack, place, lab_id, work_order, run_no,"
                 " field, value, stored, at, process) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    st.bind(1, e.technician);
    st.bind(2, e.empNum);
    st.bind(3, e.station);
    st.bind(4, e.rack);
    st.bind(5, e.place);
    st.bind(6, e.labId);
    st.bind(7, e.workOrder);
    st.bind(8, e.runNo);
    st.bind(9, e.field);
    st.bind(10, e.value);
    st.bind(11, e.stored);
    st.bind(12, e.at);
    st.bind(13, e.process);
    if (sqlite3_step(st.get()) != SQLITE_DONE)
        throw StationError(QStringLiteral("The change to %1 of sample %2 could not be written to the work journal: %3")
                               .arg(e.field, e.labId, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void WorkJournal::setState(const char* sql, const QString& a, const QString& b)
{
    Statement st(m_db, sql);
    st.bind(1, a);
    st.bind(2, b);
    if (sqlite3_step(st.get()) != SQLITE_DONE)
        throw StationError(QStringLiteral("The work journal could not be updated: %1")
                               .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void WorkJournal::markSaved(const QString& labId)
{
    setState("update work_journal set state = ?2 where state = 'unsaved' and lab_id = ?1", labId,
             QStringLiteral("saved"));
}

void WorkJournal::discardUnsaved(const QString& process)
{
    setState("update work_journal set state = ?2 where state = 'unsaved' and process = ?1", process,
             QStringLiteral("discarded"));
}

void WorkJournal::adoptEarlier(const QString& process)
{
    setState("update work_journal set process = ?1 where state = 'unsaved' and process <> ?1", process, QString());
}

void WorkJournal::settleEarlier(const QString& process, const QString& state)
{
    setState("update work_journal set state = ?2 where state = 'unsaved' and process <> ?1", process, state);
}

namespace {
JournalEntry entryOf(sqlite3_stmt* st)
{
    JournalEntry e;
    e.technician = text(st, 0);
    e.empNum = text(st, 1);
    e.station = text(st, 2);
    e.rack = text(st, 3);
    e.place = sqlite3_column_int(st, 4);
    e.labId = text(st, 5);
    e.workOrder = text(st, 6);
    e.runNo = sqlite3_column_int(st, 7);
    e.field = text(st, 8);
    e.value = text(st, 9);
    e.stored = text(st, 10);
    e.at = text(st, 11);
    e.process = text(st, 12);
    return e;
}
constexpr const char* kColumns = "select technician, emp_num, station, rack, place, lab_id, work_order, run_no,"
                                 " field, value, stored, at, process, state from work_journal ";
} // namespace

std::vector<JournalEntry> WorkJournal::unsaved(const QString& exceptProcess) const
{
    const QByteArray sql = QByteArray(kColumns) + "where state = 'unsaved' and process <> ?1 order by id";
    Statement st(m_db, sql.constData());
    st.bind(1, exceptProcess);
    std::vector<JournalEntry> entries;
    while (sqlite3_step(st.get()) == SQLITE_ROW)
        entries.push_back(entryOf(st.get()));
    return entries;
}

std::vector<std::pair<JournalEntry, QString>> WorkJournal::all() const
{
    const QByteArray sql = QByteArray(kColumns) + "order by id";
    Statement st(m_db, sql.constData());
    std::vector<std::pair<JournalEntry, QString>> entries;
    while (sqlite3_step(st.get()) == SQLITE_ROW)
        entries.emplace_back(entryOf(st.get()), text(st.get(), 13));
    return entries;
}
