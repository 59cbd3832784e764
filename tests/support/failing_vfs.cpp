#include "support/failing_vfs.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// An open file: ours in front, the platform VFS's right behind it.
struct FaultFile {
    sqlite3_file base;
    FailingVfs* owner; // null: a file of another database, never failed
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* of(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return of(file)->real(); }

int faultClose(sqlite3_file* f)
{
    return real(f)->pMethods->xClose(real(f));
}
int faultRead(sqlite3_file* f, void* to, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), to, amount, offset);
}
int faultWrite(sqlite3_file* f, const void* from, int amount, sqlite3_int64 offset)
{
    if (of(f)->owner && of(f)->owner->shouldFail(FailingVfs::Call::Write))
        return SQLITE_IOERR_WRITE;
    return real(f)->pMethods->xWrite(real(f), from, amount, offset);
}
int faultTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int faultSync(sqlite3_file* f, int flags)
{
    if (of(f)->owner && of(f)->owner->shouldFail(FailingVfs::Call::Sync))
        return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}
int faultFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int faultLock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int faultUnlock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int faultCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int faultFileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int faultSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int faultDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int faultShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int faultShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void faultShmBarrier(sqlite3_file* f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int faultShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int faultFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int faultUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

const sqlite3_io_methods kMethods = {
    3, faultClose, faultRead, faultWrite, faultTruncate, faultSync, faultFileSize, faultLock, faultUnlock,
    faultCheckReservedLock, faultFileControl, faultSectorSize, faultDeviceCharacteristics, faultShmMap,
    faultShmLock, faultShmBarrier, faultShmUnmap, faultFetch, faultUnfetch,
};

int faultOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* owner = static_cast<FailingVfs*>(vfs->pAppData);
    auto* ours = of(file);
    ours->base.pMethods = nullptr;
    ours->owner = owner->watches(name) ? owner : nullptr;
    sqlite3_vfs* under = owner->platform();
    const int rc = under->xOpen(under, name, ours->real(), flags, outFlags);
    // SQLite closes a file that failed to open only when it has methods.
    if (ours->real()->pMethods)
        ours->base.pMethods = &kMethods;
    return rc;
}

} // namespace

FailingVfs::FailingVfs(const QString& folder)
{
    // SQLite opens a file by its full, resolved name.
    m_prefix = QDir(folder).canonicalPath() + QLatin1Char('/');
    m_platform = sqlite3_vfs_find(nullptr);
    if (!m_platform)
        throw std::runtime_error("SQLite has no VFS to wrap");
    // Its other calls (names, access, time, randomness) are the platform's own.
    m_vfs = new sqlite3_vfs(*m_platform);
    m_vfs->pNext = nullptr;
    m_vfs->zName = "station-test-faults";
    m_vfs->szOsFile = static_cast<int>(sizeof(FaultFile)) + m_platform->szOsFile;
    m_vfs->pAppData = this;
    m_vfs->xOpen = faultOpen;
    sqlite3_vfs_register(m_vfs, 1);
}

FailingVfs::~FailingVfs()
{
    sqlite3_vfs_unregister(m_vfs);
    delete m_vfs;
}

void FailingVfs::failNth(Call call, int n)
{
    m_failAt = 0;
    m_seen = 0;
    m_failed = false;
    m_call = call;
    m_failAt = n;
}

bool FailingVfs::watches(const char* fileName) const
{
    return fileName && QFile::decodeName(fileName).startsWith(m_prefix);
}

bool FailingVfs::shouldFail(Call call)
{
    if (call != m_call || m_failAt <= 0)
        return false;
    if (++m_seen != m_failAt)
        return false;
    m_failed = true;
    return true;
}
