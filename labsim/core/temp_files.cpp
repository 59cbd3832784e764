#include "core/temp_files.h"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <mutex>

namespace labsim {

namespace {

std::atomic<std::int64_t> g_limit{0};

constexpr int kTemporaryKinds = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB
    | SQLITE_OPEN_SUBJOURNAL;

// Our file: a header, then the platform's file right after it.
struct CappedFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool capped;
};

sqlite3_file* real(sqlite3_file* f)
{
    return reinterpret_cast<CappedFile*>(f)->real;
}

int xClose(sqlite3_file* f)
{
    return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), data, amount, offset);
}
int xWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    const std::int64_t limit = g_limit.load();
    if (reinterpret_cast<CappedFile*>(f)->capped && limit > 0 && offset + amount > limit)
        return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags)
{
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

// One table for each version the platform's files may have: a method the
// platform's file lacks is not offered either.
std::array<sqlite3_io_methods, 3> makeMethods()
{
    std::array<sqlite3_io_methods, 3> all{};
    for (int v = 1; v <= 3; ++v) {
        sqlite3_io_methods& m = all[static_cast<std::size_t>(v - 1)];
        m = sqlite3_io_methods{v, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock,
                               xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
                               v >= 2 ? xShmMap : nullptr, v >= 2 ? xShmLock : nullptr,
                               v >= 2 ? xShmBarrier : nullptr, v >= 2 ? xShmUnmap : nullptr,
                               v >= 3 ? xFetch : nullptr, v >= 3 ? xUnfetch : nullptr};
    }
    return all;
}
const std::array<sqlite3_io_methods, 3> kMethods = makeMethods();

sqlite3_vfs* platform(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* f = reinterpret_cast<CappedFile*>(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->capped = (flags & kTemporaryKinds) != 0;
    const int rc = platform(vfs)->xOpen(platform(vfs), name, f->real, flags, outFlags);
    if (f->real->pMethods) {
        const int version = f->real->pMethods->iVersion < 1 ? 1 : f->real->pMethods->iVersion > 3 ? 3
                                                                                                   : f->real->pMethods->iVersion;
        f->base.pMethods = &kMethods[static_cast<std::size_t>(version - 1)];
    }
    return rc;
}
int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return platform(vfs)->xDelete(platform(vfs), name, syncDir);
}
int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return platform(vfs)->xAccess(platform(vfs), name, flags, out);
}
int xFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return platform(vfs)->xFullPathname(platform(vfs), name, size, out);
}
void* xDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return platform(vfs)->xDlOpen(platform(vfs), name);
}
void xDlError(sqlite3_vfs* vfs, int size, char* out)
{
    platform(vfs)->xDlError(platform(vfs), size, out);
}
void (*xDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return platform(vfs)->xDlSym(platform(vfs), handle, symbol);
}
void xDlClose(sqlite3_vfs* vfs, void* handle)
{
    platform(vfs)->xDlClose(platform(vfs), handle);
}
int xRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return platform(vfs)->xRandomness(platform(vfs), size, out);
}
int xSleep(sqlite3_vfs* vfs, int microseconds)
{
    return platform(vfs)->xSleep(platform(vfs), microseconds);
}
int xCurrentTime(sqlite3_vfs* vfs, double* out)
{
    return platform(vfs)->xCurrentTime(platform(vfs), out);
}
int xGetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    return platform(vfs)->xGetLastError ? platform(vfs)->xGetLastError(platform(vfs), size, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return platform(vfs)->xCurrentTimeInt64(platform(vfs), out);
}

constexpr const char* kName = "labsim_capped_temp";

} // namespace

void setTemporaryFileLimit(std::int64_t bytes)
{
    g_limit = bytes > 0 ? bytes : 0;
}

std::int64_t temporaryFileLimit()
{
    return g_limit.load();
}

const char* temporaryFilesVfs()
{
    static sqlite3_vfs vfs{};
    static bool registered = false;
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (!base || base->iVersion < 2)
            return;
        vfs.iVersion = 2;
        vfs.szOsFile = static_cast<int>(sizeof(CappedFile)) + base->szOsFile;
        vfs.mxPathname = base->mxPathname;
        vfs.zName = kName;
        vfs.pAppData = base;
        vfs.xOpen = xOpen;
        vfs.xDelete = xDelete;
        vfs.xAccess = xAccess;
        vfs.xFullPathname = xFullPathname;
        vfs.xDlOpen = xDlOpen;
        vfs.xDlError = xDlError;
        vfs.xDlSym = xDlSym;
        vfs.xDlClose = xDlClose;
        vfs.xRandomness = xRandomness;
        vfs.xSleep = xSleep;
        vfs.xCurrentTime = xCurrentTime;
        vfs.xGetLastError = xGetLastError;
        vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    });
    return registered ? kName : nullptr;
}

} // namespace labsim
