#pragma once

#include "work/sqlite_handles.h"

#include <QString>
#include <memory>
#include <mutex>

// station_work.db: the station's own SQLite file, where the work journal
// and the station's record keep their tables. One object owns an open
// file: its one connection, the lock that makes the interface thread and
// the worker take turns on it, the pragmas and the tables. Every station
// process started in the same folder shares the file.
class StationWorkDb {
public:
    static constexpr const char* kFileName = "station_work.db";

    // Opens (creates) the file at `path` with WAL, every commit synced to
    // the disk (synchronous = FULL, so what was kept survives a crash or a
    // power cut), a busy time-out for the other processes, foreign keys
    // enforced and every table made (a file of an earlier station gets the
    // columns added since), and makes sure SQLite can read all of it.
    // A file SQLite cannot read whole throws SqliteFailure (damaged()),
    // unless `setAside` is given: the file (with its write-ahead files) is
    // then renamed aside (its name gets ".corrupt-<time>"), a fresh one is
    // started and `setAside` names the renamed file. Any other failure
    // throws SqliteFailure, or StationError when the damaged file cannot be
    // set aside.
    static std::shared_ptr<StationWorkDb> open(const QString& path, QString* setAside = nullptr);

    ~StationWorkDb();
    StationWorkDb(const StationWorkDb&) = delete;
    StationWorkDb& operator=(const StationWorkDb&) = delete;

    const QString& path() const { return m_path; }

    // Runs `work(connection)` while no other thread uses the connection.
    template <typename Work>
    auto alone(Work&& work)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return work(m_connection);
    }

    // This station's file: station_work.db in the folder given to useFolder
    // (the program gives the one SettingsLocation::recordFolder decides),
    // else in the current directory.
    static QString filePath();
    // Uses `folder` from now on ("" : the current directory again) and
    // returns the folder used before. Tests give each test a file of its
    // own while other station processes share the run folder.
    static QString useFolder(const QString& folder);
    // This station's file, opened on first use (as open() does) and kept
    // open. It follows the file: another folder given, the current folder
    // changed (tests run in folders of their own) or the file removed, and
    // the file is opened again; a file that could not be opened is tried
    // again next time.
    static std::shared_ptr<StationWorkDb> station(QString* setAside = nullptr);

private:
    StationWorkDb(QString path, SqliteConnection connection);

    QString m_path;
    std::mutex m_lock;
    SqliteConnection m_connection;
};
