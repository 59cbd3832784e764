#pragma once

#include "records/sqlite_handles.h"

#include <QString>

// station_work.db: the station's own SQLite file in the run folder. The work
// journal and the station's record keep their tables in it, each on a
// connection of its own, and every station process started in the folder
// shares it.
namespace StationWorkDb {

inline constexpr const char* kFileName = "station_work.db";

enum class ForeignKeys { Off, On };

// Opens (creates) the file at `path` as every user of it needs it: WAL,
// every commit synced to the disk (synchronous = FULL, so what was kept
// survives a crash or a power cut), a busy time-out for the other
// connections, foreign keys enforced when asked; then runs `schema`.
// Throws SqliteFailure.
SqliteConnection open(const QString& path, ForeignKeys foreignKeys, const char* schema);

} // namespace StationWorkDb
