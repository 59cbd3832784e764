#include "work/station_work_db.h"

#include "common/station_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <utility>

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The work journal: every change a technician made, and what became of it.
// The station's record: every save the database accepted, with its fields,
// and every photograph stored.
const char* const kSchema = R"(
create table if not exists work_journal (
  id integer primary key,
  technician text, emp_num text, station text, rack text, place integer,
  lab_id text, work_order text, run_no integer, field text, value text,
  stored text, at text, process text,
  state text not null default 'unsaved');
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

// Columns added since the first tables: a file made by an earlier station
// gets them (empty in its old entries) when it is opened.
struct AddedColumn {
    const char* table;
    const char* column;
};
constexpr AddedColumn kAddedColumns[] = {
    {"save_record", "host"},
    {"save_record_field", "origin"},
    {"photograph_record", "host"},
    {"photograph_record", "jpeg_sha256"},
    {"save_record_field", "made_by"},
};

void addMissingColumns(SqliteConnection& db)
{
    for (const AddedColumn& added : kAddedColumns) {
        SqliteStatement has(db, "select count(*) from pragma_table_info(?) where name = ?");
        has.bind(QLatin1String(added.table)).bind(QLatin1String(added.column));
        if (has.step() && has.number(0) > 0)
            continue;
        // Both names are this file's own constants, never outside input.
        db.exec(QStringLiteral("alter table %1 add column %2 text")
                    .arg(QLatin1String(added.table), QLatin1String(added.column))
                    .toUtf8()
                    .constData());
    }
}

// Makes sure SQLite can read all of the file.
void checkWhole(SqliteConnection& db)
{
    SqliteStatement check(db, "pragma quick_check");
    bool whole = false;
    try {
        whole = check.step() && check.text(0) == QLatin1String("ok");
    } catch (const SqliteFailure&) {
        // A check that cannot run through found damage.
    }
    if (!whole)
        throw SqliteFailure(SQLITE_CORRUPT, QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)));
}

SqliteConnection openConnection(const QString& path)
{
    SqliteConnection db = SqliteConnection::open(path);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    db.exec("pragma journal_mode = wal");
    db.exec("pragma synchronous = full");
    db.exec("pragma foreign_keys = on");
    checkWhole(db);
    db.exec(kSchema);
    addMissingColumns(db);
    return db;
}

// The damaged file, and the write-ahead files that belong to it, kept aside
// for a look. Returns the name it was given.
QString setDamagedAside(const QString& path)
{
    const QString aside = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddThhmmss"));
    for (const char* tail : {"", "-wal", "-shm"}) {
        const QString from = path + QLatin1String(tail);
        if (QFile::exists(from) && !QFile::rename(from, aside + QLatin1String(tail)))
            throw StationError(QStringLiteral("The damaged work journal %1 could not be set aside.").arg(from));
    }
    return aside;
}

// The station's file, as station() keeps it.
struct StationFile {
    std::mutex lock;
    QString folder;
    std::shared_ptr<StationWorkDb> db;
};

StationFile& stationFile()
{
    static StationFile file;
    return file;
}

QString pathIn(const QString& folder)
{
    const QDir dir = folder.isEmpty() ? QDir::current() : QDir(folder);
    return dir.filePath(QLatin1String(StationWorkDb::kFileName));
}

} // namespace

StationWorkDb::StationWorkDb(QString path, SqliteConnection connection)
    : m_path(std::move(path)), m_connection(std::move(connection))
{
}

StationWorkDb::~StationWorkDb() = default;

std::shared_ptr<StationWorkDb> StationWorkDb::open(const QString& path, QString* setAside)
{
    try {
        return std::shared_ptr<StationWorkDb>(new StationWorkDb(path, openConnection(path)));
    } catch (const SqliteFailure& failure) {
        if (!failure.damaged() || !setAside)
            throw;
    }
    *setAside = setDamagedAside(path);
    return std::shared_ptr<StationWorkDb>(new StationWorkDb(path, openConnection(path)));
}

QString StationWorkDb::filePath()
{
    StationFile& file = stationFile();
    const std::lock_guard<std::mutex> hold(file.lock);
    return pathIn(file.folder);
}

QString StationWorkDb::useFolder(const QString& folder)
{
    StationFile& file = stationFile();
    const std::lock_guard<std::mutex> hold(file.lock);
    file.db.reset();
    return std::exchange(file.folder, folder);
}

std::shared_ptr<StationWorkDb> StationWorkDb::station(QString* setAside)
{
    StationFile& file = stationFile();
    const std::lock_guard<std::mutex> hold(file.lock);
    const QString path = pathIn(file.folder);
    if (file.db && (file.db->path() != path || !QFile::exists(path)))
        file.db.reset();
    if (!file.db)
        file.db = open(path, setAside);
    return file.db;
}
