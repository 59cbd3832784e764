/*
 * Writes and reads the station's own SQLite record of saves and photographs. Each public call
 * opens a fresh Db, which creates the tables if needed and sets WAL, full sync and foreign keys,
 * and closes it on return. Statement prepares one SQL text on that Db, binds values in call order
 * and steps it, turning any SQLite failure into a StationError that names the file. keep adds an
 * entry and then drops entries older than the configured number of days. savesOf and photographOf
 * read entries back, and they return nothing when the file does not exist yet.
 */
#include "records/station_record.h"

#include "common/clock.h"
#include "common/settings.h"
#include "common/station_error.h"

#include <QDir>
#include <QFile>
#include <memory>
#include <utility>
#include <sqlite3.h>

namespace StationRecord {

namespace {
// Runs on every opening, and the if-not-exists clauses make it harmless on an existing file.
// Deleting a save_record row removes its field rows through the cascade, which needs foreign_keys
// on.
const char* const kSchema = R"(
create table if not exists save_record (
  id integer primary key, saved_at text not null, employee_name text, employee_number text,
  station text, lab_id text, work_order text, run integer, checks text, status text, priority text,
  reference_pictures text);
create table if not exists save_record_field (
  save_id integer not null references save_record(id) on delete cascade,
  field text not null, stored text, sent text);
create index if not exists save_record_by_work_order on save_record(work_order);
create table if not exists photograph_record (
  id integer primary key, captured_at text not null, file text, kept_earlier text,
  employee_name text, employee_number text, station text, lab_id text, work_order text, run integer,
  view text, camera text, bitmap_sha256 text, annotated integer, annotation_failure text);
create index if not exists photograph_record_by_digest on photograph_record(bitmap_sha256);
)";

// One open connection to the record's file; statements bound by value, never
// by text.
class Db {
public:
    Db()
    {
        // The destructor does not run when the constructor throws, so the catch closes the handle
        // itself before rethrowing; sqlite3_close accepts a null handle.
        try {
            // sqlite3_open_v2 can fail and still set m_db, which lets fail report SQLite's own
            // message; m_db stays null only when memory ran out, the case fail names.
            if (sqlite3_open_v2(QFile::encodeName(filePath()).constData(), &m_db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                != SQLITE_OK)
                fail("cannot be opened");
            // A statement waits up to 5000 ms for another connection or station process that holds
            // the file's lock before it fails as busy.
            sqlite3_busy_timeout(m_db, 5000);
            exec("pragma journal_mode=WAL; pragma synchronous=FULL; pragma foreign_keys=ON;");
            exec(kSchema);
        } catch (...) {
            sqlite3_close(m_db);
            throw;
        }
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("cannot be written");
    }
    sqlite3* handle() const { return m_db; }
    [[noreturn]] void fail(const char* what) const
    {
        // The message reads "The station's record <path> <what>: <SQLite message>".
        throw StationError(QStringLiteral("The station's record %1 %2: %3")
                               .arg(filePath(), QLatin1String(what),
                                    QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory")));
    }

private:
    sqlite3* m_db = nullptr;
};

class Statement {
public:
    Statement(Db& db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            db.fail("cannot be read");
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        // Placeholders are numbered from 1 in call order, so binds must follow the order of the ?
        // marks. SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is
        // gone when bind returns.
        sqlite3_bind_text(m_stmt, ++m_bound, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(qint64 value)
    {
        sqlite3_bind_int64(m_stmt, ++m_bound, value);
        return *this;
    }
    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        // Any result other than a row or done throws. A statement without result rows returns
        // false on its single step.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            m_db.fail("cannot be written");
        return rc == SQLITE_ROW;
    }
    QString text(int column) const
    {
        // A NULL column gives a null pointer, which reads as an empty string.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)));
    }
    qint64 number(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    Db& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_bound = 0;
};

// Converting to a fixed offset keeps the UTC offset in the ISO text, so julianday later compares
// entries as instants whatever zone they were written in.
QString timeText(const QDateTime& time) { return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate); }

void dropOld(Db& db)
{
    const int days = Settings::current().recordKeptDays;
    // Zero or a negative number of days keeps every entry. With 30, rows stamped more than 30 days
    // before now are deleted.
    if (days <= 0)
        return;
    const QString cutoff = Clock::current().now().toUTC().addDays(-days).toString(Qt::ISODate);
    // Compared as instants: julianday reads the stored offset.
    Statement(db, "delete from save_record where julianday(saved_at) < julianday(?)").bind(cutoff).step();
    Statement(db, "delete from photograph_record where julianday(captured_at) < julianday(?)").bind(cutoff).step();
}
} // namespace

namespace {
QString g_folder;
}

QString filePath()
{
    // An empty g_folder means the current directory.
    const QDir folder = g_folder.isEmpty() ? QDir::current() : QDir(g_folder);
    return folder.filePath(QStringLiteral("station_work.db"));
}

QString useFolder(const QString& folder)
{
    // The previous folder is returned so a caller can restore it.
    return std::exchange(g_folder, folder);
}

void keep(const Save& save)
{
    Db db;
    // begin immediate takes the write lock at once, so the save row, its field rows and the
    // pruning commit together. If any step throws, the Db closes without a commit and SQLite
    // discards all of it.
    db.exec("begin immediate");
    Statement insert(db, "insert into save_record (saved_at, employee_name, employee_number, station, lab_id, "
                         "work_order, run, checks, status, priority, reference_pictures) "
                         "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(timeText(save.when)).bind(save.employeeName).bind(save.employeeNumber).bind(save.station);
    insert.bind(save.labId).bind(save.workOrder).bind(qint64{save.run}).bind(save.checks).bind(save.status);
    insert.bind(save.priority).bind(save.referencePictures).step();
    // This is the id of the save row just inserted on this connection, and it ties each field row
    // to that save.
    const qint64 id = sqlite3_last_insert_rowid(db.handle());
    for (const FieldValues& f : save.fields)
        Statement(db, "insert into save_record_field (save_id, field, stored, sent) values (?, ?, ?, ?)")
            .bind(id)
            .bind(f.field)
            .bind(f.stored)
            .bind(f.sent)
            .step();
    // Pruning runs inside the same transaction, so it commits only with the new save.
    dropOld(db);
    db.exec("commit");
}

void keep(const Photograph& p)
{
    Db db;
    Statement insert(db, "insert into photograph_record (captured_at, file, kept_earlier, employee_name, "
                         "employee_number, station, lab_id, work_order, run, view, camera, bitmap_sha256, "
                         "annotated, annotation_failure) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(timeText(p.captured)).bind(p.file).bind(p.keptEarlier).bind(p.employeeName).bind(p.employeeNumber);
    insert.bind(p.station).bind(p.labId).bind(p.workOrder).bind(qint64{p.run}).bind(p.view).bind(p.camera);
    insert.bind(p.bitmapSha256).bind(qint64{p.annotated ? 1 : 0}).bind(p.annotationFailure).step();
    // There is no transaction here, so the insert and each delete commit on their own.
    dropOld(db);
}

std::vector<Save> savesOf(const QString& workOrder)
{
    // The existence check comes first so that reading never creates an empty record file.
    if (!QFile::exists(filePath()))
        return {};
    Db db;
    std::vector<Save> saves;
    Statement rows(db, "select id, saved_at, employee_name, employee_number, station, lab_id, work_order, run, "
                       "checks, status, priority, reference_pictures from save_record "
                       "where trim(work_order, ' ') = trim(?, ' ') order by julianday(saved_at), id");
    rows.bind(workOrder);
    while (rows.step()) {
        Save s;
        s.when = QDateTime::fromString(rows.text(1), Qt::ISODate);
        s.employeeName = rows.text(2);
        s.employeeNumber = rows.text(3);
        s.station = rows.text(4);
        s.labId = rows.text(5);
        s.workOrder = rows.text(6);
        s.run = static_cast<int>(rows.number(7));
        s.checks = rows.text(8);
        s.status = rows.text(9);
        s.priority = rows.text(10);
        s.referencePictures = rows.text(11);
        // A second statement is prepared per save while rows is still stepping. Ordering by rowid
        // gives the fields in the order keep inserted them.
        Statement fields(db, "select field, stored, sent from save_record_field where save_id = ? order by rowid");
        fields.bind(rows.number(0));
        while (fields.step())
            s.fields.push_back({fields.text(0), fields.text(1), fields.text(2)});
        saves.push_back(std::move(s));
    }
    return saves;
}

std::optional<Photograph> photographOf(const QString& digestPrefix)
{
    // An empty prefix would match every digest, so it finds nothing instead.
    if (digestPrefix.isEmpty() || !QFile::exists(filePath()))
        return std::nullopt;
    Db db;
    Statement rows(db, "select captured_at, file, kept_earlier, employee_name, employee_number, station, lab_id, "
                       "work_order, run, view, camera, bitmap_sha256, annotated, annotation_failure "
                       "from photograph_record where substr(bitmap_sha256, 1, length(?1)) = ?1 "
                       "order by id desc limit 1");
    // The prefix is lowered so that an upper-case prefix matches a digest stored in lower case,
    // since the substr comparison is case-sensitive.
    rows.bind(digestPrefix.toLower());
    if (!rows.step())
        return std::nullopt;
    Photograph p;
    p.captured = QDateTime::fromString(rows.text(0), Qt::ISODate);
    p.file = rows.text(1);
    p.keptEarlier = rows.text(2);
    p.employeeName = rows.text(3);
    p.employeeNumber = rows.text(4);
    p.station = rows.text(5);
    p.labId = rows.text(6);
    p.workOrder = rows.text(7);
    p.run = static_cast<int>(rows.number(8));
    p.view = rows.text(9);
    p.camera = rows.text(10);
    p.bitmapSha256 = rows.text(11);
    p.annotated = rows.number(12) != 0;
    p.annotationFailure = rows.text(13);
    return p;
}

} // namespace StationRecord
