#pragma once

#include "core/pass_through_vfs.h"

#include <QString>

#include <atomic>

// I/O faults for SQLite files, injected the way SQLite's own tests do it: a
// VFS that hands every call to the platform's VFS, counts the writes and
// syncs to the files under one folder (databases, their -wal and -journal)
// and fails the n-th of them with SQLite's I/O error. It is the default VFS
// while it lives, so code that opens a file by its name, as the station
// does, goes through it; connections opened before keep theirs. Close every
// connection it opened before it goes.
class FailingVfs final : public labsim::PassThroughVfs {
public:
    enum class Call { Write, Sync };

    explicit FailingVfs(const QString& folder);

    // From now on the n-th call of that kind (counted from 1) fails, once
    // (0: none); the counts start again.
    void failNth(Call call, int n);
    // Whether the fault armed last has happened.
    bool failed() const { return m_failed; }

    bool watches(const char* fileName, int openFlags) override;
    int checkWrite(std::int64_t offset, int amount) override;
    int checkSync() override;

private:
    bool shouldFail(Call call);

    QString m_prefix;
    std::atomic<Call> m_call{Call::Write};
    std::atomic<int> m_failAt{0};
    std::atomic<int> m_seen{0};
    std::atomic<bool> m_failed{false};
};
