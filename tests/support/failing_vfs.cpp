/*
 * Counts the writes and syncs SQLite makes to files under one canonical folder and fails the
 * chosen n-th call with SQLite's I/O error; failNth arms a fault, and checkWrite and checkSync
 * report through shouldFail, which fires it at most once.
 */
#include "support/failing_vfs.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <stdexcept>

FailingVfs::FailingVfs(const QString& folder)
{
    // SQLite opens a file by its full, resolved name.
    m_prefix = QDir(folder).canonicalPath() + QLatin1Char('/');
    if (!install("station-test-faults", true))
        throw std::runtime_error("SQLite has no VFS to wrap");
}

void FailingVfs::failNth(Call call, int n)
{
    // Disarms first, so a call counted on another thread meanwhile cannot match the old n against
    // a count just reset.
    m_failAt = 0;
    m_seen = 0;
    m_failed = false;
    m_call = call;
    m_failAt = n;
}

bool FailingVfs::watches(const char* fileName, int)
{
    return fileName && QFile::decodeName(fileName).startsWith(m_prefix);
}

int FailingVfs::checkWrite(std::int64_t, int)
{
    return shouldFail(Call::Write) ? SQLITE_IOERR_WRITE : SQLITE_OK;
}

int FailingVfs::checkSync()
{
    return shouldFail(Call::Sync) ? SQLITE_IOERR_FSYNC : SQLITE_OK;
}

bool FailingVfs::shouldFail(Call call)
{
    if (call != m_call || m_failAt <= 0)
        return false;
    // After the fault fires, m_seen runs past m_failAt, so later calls pass.
    if (++m_seen != m_failAt)
        return false;
    m_failed = true;
    return true;
}
