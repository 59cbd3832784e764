/*
 * Places a small File header in front of each file the platform VFS opens, in the room install
 * reserves through szOsFile, and forwards every file and VFS call to the platform's own methods.
 * xOpen decides once per file, by asking watches, whether its writes and syncs first pass through
 * checkWrite and checkSync; a non-OK answer ends that call there. The method table given to a file
 * matches the version of the platform file's table, so SQLite never sees a method the platform
 * file lacks. The VFS finds its PassThroughVfs through pAppData, set by install.
 */
#include "core/pass_through_vfs.h"

#include <sqlite3.h>

#include <array>

namespace labsim {

namespace {

// An open file: ours in front, the platform's right behind it.
struct File {
    // Kept as the first member so the sqlite3_file pointer SQLite hands back can be cast to File.
    sqlite3_file base;
    PassThroughVfs* watchedBy;  // nullptr: every call passes unchecked
    // The platform's file lives in the bytes just after this header; install sizes szOsFile as
    // sizeof(File) plus the platform's szOsFile to make that room.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* of(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}
sqlite3_file* real(sqlite3_file* f)
{
    return of(f)->real();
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
    // A non-OK check returns before the platform's xWrite runs, so the file's bytes stay as they
    // were.
    if (PassThroughVfs* vfs = of(f)->watchedBy)
        if (const int rc = vfs->checkWrite(offset, amount); rc != SQLITE_OK)
            return rc;
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags)
{
    // As with writes, a refused sync never reaches the platform's xSync.
    if (PassThroughVfs* vfs = of(f)->watchedBy)
        if (const int rc = vfs->checkSync(); rc != SQLITE_OK)
            return rc;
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
    // Version v fills slot v - 1: version 1 leaves the shared-memory and fetch methods null,
    // version 2 leaves only xFetch and xUnfetch null.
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
// Built once, and every open file's base.pMethods points into it, so it must outlive all open
// files.
const std::array<sqlite3_io_methods, 3> kMethods = makeMethods();

PassThroughVfs* self(sqlite3_vfs* vfs)
{
    return static_cast<PassThroughVfs*>(vfs->pAppData);
}
sqlite3_vfs* platform(sqlite3_vfs* vfs)
{
    return self(vfs)->platform();
}

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    File* f = of(file);
    // Cleared before the platform opens so that, when the platform leaves its own methods null,
    // SQLite finds none here and does not close this file.
    f->base.pMethods = nullptr;
    // Decided once per open: every later write and sync of this file is checked or not by this
    // answer.
    f->watchedBy = self(vfs)->watches(name, flags) ? self(vfs) : nullptr;
    const int rc = platform(vfs)->xOpen(platform(vfs), name, f->real(), flags, outFlags);
    // SQLite closes a file that failed to open only when it has methods.
    if (const sqlite3_io_methods* methods = f->real()->pMethods) {
        // Clamps the platform's table version to 1..3: a version 3 table gets kMethods[2], and a
        // version 4 table also gets kMethods[2], so methods past version 3 are not offered.
        const int version = methods->iVersion < 1 ? 1 : methods->iVersion > 3 ? 3 : methods->iVersion;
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
    // The platform may leave xGetLastError null; 0 is returned then.
    return platform(vfs)->xGetLastError ? platform(vfs)->xGetLastError(platform(vfs), size, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return platform(vfs)->xCurrentTimeInt64(platform(vfs), out);
}

} // namespace

// Captures whatever VFS is the default when this object is constructed; null when none is
// registered.
PassThroughVfs::PassThroughVfs() : platform_(sqlite3_vfs_find(nullptr)) {}

PassThroughVfs::~PassThroughVfs()
{
    // Unregisters only after a registration that succeeded.
    if (registered_)
        sqlite3_vfs_unregister(vfs_.get());
}

bool PassThroughVfs::install(const char* name, bool asDefault)
{
    // Version 2 calls are handed on as they are; an older platform has none.
    if (registered_ || !platform_ || platform_->iVersion < 2)
        return false;
    vfs_ = std::make_unique<sqlite3_vfs>();
    sqlite3_vfs& vfs = *vfs_;
    vfs.iVersion = 2;
    // Reserves the header plus the platform's own file size, the layout File::real relies on.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + platform_->szOsFile;
    vfs.mxPathname = platform_->mxPathname;
    // The pointer is kept, not copied, so the name's text must outlive this object.
    vfs.zName = name;
    vfs.pAppData = this;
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
    // registered_ records SQLite's answer, so a refused registration leaves the destructor with
    // nothing to unregister.
    registered_ = sqlite3_vfs_register(vfs_.get(), asDefault ? 1 : 0) == SQLITE_OK;
    return registered_;
}

// Passes every write on; a subclass overrides this to refuse some of them.
int PassThroughVfs::checkWrite(std::int64_t, int)
{
    return SQLITE_OK;
}

int PassThroughVfs::checkSync()
{
    return SQLITE_OK;
}

} // namespace labsim
