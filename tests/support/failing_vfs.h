#pragma once

#include <QString>

#include <atomic>

struct sqlite3_vfs;

// I/O faults for SQLite files, injected the way SQLite's own tests do it: a
// VFS that hands every call to the platform's VFS, counts the writes and
// syncs to the files under one folder (databases, their -wal and -journal)
// and fails the n-th of them with SQLite's I/O error. It is the default VFS
// while it lives, so code that opens a file by its name, as the station
// does, goes through it; connections opened before keep theirs. Close every
// connection it opened before it goes.
class FailingVfs {
public:
    enum class Call { Write, Sync };

    explicit FailingVfs(const QString& folder);
    ~FailingVfs();
    FailingVfs(const FailingVfs&) = delete;
    FailingVfs& operator=(const FailingVfs&) = delete;

    // From now on the n-th call of that kind (counted from 1) fails, once
    // (0: none); the counts start again.
    void failNth(Call call, int n);
    // Whether the fault armed last has happened.
    bool failed() const { return m_failed; }

    // For the VFS's own calls.
    bool watches(const char* fileName) const;
    bool shouldFail(Call call);
    sqlite3_vfs* platform() const { return m_platform; }

private:
    QString m_prefix;
    sqlite3_vfs* m_platform = nullptr; // the default VFS before this one
    sqlite3_vfs* m_vfs = nullptr;
    std::atomic<Call> m_call{Call::Write};
    std::atomic<int> m_failAt{0};
    std::atomic<int> m_seen{0};
    std::atomic<bool> m_failed{false};
};
