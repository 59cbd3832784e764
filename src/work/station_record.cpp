/*
 * Reads and writes the station's record of saves and photographs, kept in the StationWorkDb file.
 * Every public function goes through onRecord, which opens the file and runs its work under
 * file->alone. onRecord turns SQLite failures into StationErrors naming the record and what could
 * not be done. Both keep() calls write in one immediate transaction that also drops entries older
 * than the kept-days setting. The reads and photographKept return nothing without opening anything
 * when the file does not exist yet. A save's fields go to save_record_field, linked by the save's
 * row id.
 */
#include "work/station_record.h"

#include "common/clock.h"
#include "common/settings.h"
#include "common/station_error.h"
#include "work/station_work_db.h"

#include <QFile>
#include <sqlite3.h>
#include <optional>

namespace StationRecord {

namespace {
// Runs `work` on the record's file, alone; a SQLite failure says what
// could not be done to the record.
template <typename Work>
auto onRecord(const char* failing, Work&& work)
{
    // The path is taken first only for the open failure's message; once the file is open, its own
    // path() is named.
    const QString path = StationWorkDb::filePath();
    const std::shared_ptr<StationWorkDb> file = failingAs(
        QStringLiteral("The station's record %1 cannot be opened").arg(path), [] { return StationWorkDb::station(); });
    // A failure then reads, for example, "The station's record <path> cannot be written: <SQLite's
    // reason>".
    return failingAs(QStringLiteral("The station's record %1 %2").arg(file->path(), QLatin1String(failing)),
                     [&] { return file->alone(work); });
}

// The time keeps its own offset in the text. Qt::ISODate stops at seconds.
QString timeText(const QDateTime& time) { return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate); }

// The who and where columns, in the order both tables hold them.
void bindAttribution(SqliteStatement& st, const Attribution& a)
{
    // These six values fill, in this order, the columns after the first in both inserts.
    // attributionAt reads them back in the same order. Host, rack and place are not bound here.
    st.bind(a.employeeName).bind(a.employeeNumber).bind(a.station).bind(a.labId).bind(a.workOrder);
    st.bind(qint64{a.run});
}

Attribution attributionAt(const SqliteStatement& row, int first)
{
    Attribution a;
    a.employeeName = row.text(first);
    a.employeeNumber = row.text(first + 1);
    a.station = row.text(first + 2);
    a.labId = row.text(first + 3);
    a.workOrder = row.text(first + 4);
    // Rack, place and host are left at their defaults; callers read the host from its own column.
    a.run = static_cast<int>(row.number(first + 5));
    return a;
}

void dropOld(SqliteConnection& db)
{
    const int days = Settings::current().recordKeptDays;
    // Zero or fewer days keeps every entry.
    if (days <= 0)
        return;
    // The cutoff is now in UTC minus the kept days, so with 30 days an entry saved 31 days ago is
    // dropped.
    const QString cutoff = Clock::current().now().toUTC().addDays(-days).toString(Qt::ISODate);
    // Compared as instants: julianday reads the stored offset.
    SqliteStatement(db, "delete from save_record where julianday(saved_at) < julianday(?)").bind(cutoff).step();
    // Photographs are dropped by the same cutoff as saves, in the same transaction as the caller's
    // insert.
    SqliteStatement(db, "delete from photograph_record where julianday(captured_at) < julianday(?)").bind(cutoff).step();
}
} // namespace

void keep(const Save& save)
{
    onRecord("cannot be written", [&](SqliteConnection& db) {
        // The save row, its field rows and the pruning commit together. A throw anywhere rolls all
        // of them back.
        SqliteTransaction transaction(db);
        SqliteStatement insert(db, "insert into save_record (saved_at, employee_name, employee_number, station, "
                                   "lab_id, work_order, run, checks, status, priority, reference_pictures, host) "
                                   "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(timeText(save.when));
        bindAttribution(insert, save);
        insert.bind(save.checks).bind(save.status).bind(save.priority).bind(save.referencePictures);
        insert.bind(save.host).step();
        // The id is read right after the save_record insert, before any other insert on this
        // connection replaces it.
        const qint64 id = db.lastInsertId();
        SqliteStatement field(db, "insert into save_record_field (save_id, field, stored, sent, origin, made_by) "
                                  "values (?, ?, ?, ?, ?, ?)");
        for (const FieldValues& f : save.fields) {
            field.bind(id).bind(f.field).bind(f.stored).bind(f.sent).bind(f.origin).bind(f.madeBy).step();
            // Resetting after each row lets the next field bind from slot 1 again.
            field.reset();
        }
        dropOld(db);
        transaction.commit();
    });
}

void keep(const Photograph& p)
{
    onRecord("cannot be written", [&](SqliteConnection& db) {
        // The entry and the dropping of old ones are one: a failure between
        // them must not leave the entry kept while the caller is told it
        // was not.
        SqliteTransaction transaction(db);
        SqliteStatement insert(db, "insert into photograph_record (captured_at, file, kept_earlier, employee_name, "
                                   "employee_number, station, lab_id, work_order, run, view, camera, bitmap_sha256, "
                                   "annotated, annotation_failure, host, jpeg_sha256) "
                                   "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The values follow the column list in order; `annotated` is stored as 1 or 0.
        insert.bind(timeText(p.captured)).bind(p.file).bind(p.keptEarlier);
        bindAttribution(insert, p);
        insert.bind(p.view).bind(p.camera).bind(p.bitmapSha256).bind(qint64{p.annotated ? 1 : 0});
        insert.bind(p.annotationFailure).bind(p.host).bind(p.jpegSha256).step();
        dropOld(db);
        transaction.commit();
    });
}

bool photographKept(const QString& file, const QString& keptFile, const QString& jpegSha256)
{
    // An empty file name or digest, or a missing record file, answers false without opening
    // anything.
    if (file.isEmpty() || jpegSha256.isEmpty() || !QFile::exists(StationWorkDb::filePath()))
        return false;
    return onRecord("cannot be written", [&](SqliteConnection& db) {
        // Only the newest entry with both the old file name and the digest is renamed. ?1 to ?3
        // take keptFile, file and the digest in bind order.
        SqliteStatement update(db, "update photograph_record set file = ?1 where id = (select max(id) from "
                                   "photograph_record where file = ?2 and jpeg_sha256 = ?3)");
        // The digest is lowered before the comparison; the stored column is compared as it is.
        update.bind(keptFile).bind(file).bind(jpegSha256.toLower()).step();
        // sqlite3_changes counts the rows the update changed: 1 when an entry matched, 0 when none
        // did.
        return sqlite3_changes(db.get()) > 0;
    });
}

std::vector<Save> savesOf(const QString& workOrder)
{
    if (!QFile::exists(StationWorkDb::filePath()))
        return {};
    return onRecord("cannot be read", [&](SqliteConnection& db) {
        std::vector<Save> saves;
        SqliteStatement rows(db, "select id, saved_at, employee_name, employee_number, station, lab_id, work_order, "
                                 "run, checks, status, priority, reference_pictures, host from save_record "
                                 "where trim(work_order, ' ') = trim(?, ' ') order by julianday(saved_at), id");
        SqliteStatement fields(db, "select field, stored, sent, origin, made_by from save_record_field where save_id = ? "
                                   "order by rowid");
        rows.bind(workOrder);
        while (rows.step()) {
            Save s;
            // Columns 2 to 7 hold the attribution, in bindAttribution's order.
            static_cast<Attribution&>(s) = attributionAt(rows, 2);
            // The stored offset is read back with the time.
            s.when = QDateTime::fromString(rows.text(1), Qt::ISODate);
            s.checks = rows.text(8);
            s.status = rows.text(9);
            s.priority = rows.text(10);
            s.referencePictures = rows.text(11);
            s.host = rows.text(12);
            // One field statement serves every save: bind its id, step through its rows, then
            // reset.
            fields.bind(rows.number(0));
            while (fields.step())
                s.fields.push_back({fields.text(0), fields.text(1), fields.text(2), fields.text(3), fields.text(4)});
            fields.reset();
            saves.push_back(std::move(s));
        }
        return saves;
    });
}

std::optional<Photograph> photographOf(const QString& digestPrefix)
{
    // An empty prefix would match every row, since the first zero characters of any digest equal
    // the empty text, so it is refused here.
    if (digestPrefix.isEmpty() || !QFile::exists(StationWorkDb::filePath()))
        return std::nullopt;
    return onRecord("cannot be read", [&](SqliteConnection& db) -> std::optional<Photograph> {
        SqliteStatement rows(db, "select captured_at, file, kept_earlier, employee_name, employee_number, station, "
                                 "lab_id, work_order, run, view, camera, bitmap_sha256, annotated, annotation_failure, "
                                 "host, jpeg_sha256 from photograph_record where substr(bitmap_sha256, 1, length(?1)) = ?1 "
                                 "order by id desc limit 1");
        rows.bind(digestPrefix.toLower());
        if (!rows.step())
            return std::nullopt;
        Photograph p;
        // Columns 3 to 8 hold the attribution.
        static_cast<Attribution&>(p) = attributionAt(rows, 3);
        p.captured = QDateTime::fromString(rows.text(0), Qt::ISODate);
        p.file = rows.text(1);
        p.keptEarlier = rows.text(2);
        p.view = rows.text(9);
        p.camera = rows.text(10);
        p.bitmapSha256 = rows.text(11);
        p.annotated = rows.number(12) != 0;
        p.annotationFailure = rows.text(13);
        p.host = rows.text(14);
        p.jpegSha256 = rows.text(15);
        return p;
    });
}

} // namespace StationRecord
