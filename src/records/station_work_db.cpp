/*
 * Opens station_work.db with the settings every user of the shared file relies on: a 5000 ms busy
 * wait, WAL journaling, full sync, optional foreign keys, then the caller's schema.
 */
#include "records/station_work_db.h"

#include <sqlite3.h>

namespace StationWorkDb {

namespace {
constexpr int kBusyTimeoutMs = 5000;
}

SqliteConnection open(const QString& path, ForeignKeys foreignKeys, const char* schema)
{
    SqliteConnection connection = SqliteConnection::open(path);
    sqlite3_busy_timeout(connection.get(), kBusyTimeoutMs);
    connection.exec("pragma journal_mode = wal");
    connection.exec("pragma synchronous = full");
    if (foreignKeys == ForeignKeys::On)
        connection.exec("pragma foreign_keys = on");
    connection.exec(schema);
    return connection;
}

} // namespace StationWorkDb
