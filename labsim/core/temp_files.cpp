#include "core/temp_files.h"

#include "core/pass_through_vfs.h"

#include <sqlite3.h>

#include <atomic>

namespace labsim {

namespace {

std::atomic<std::int64_t> g_limit{0};

constexpr int kTemporaryKinds = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB
    | SQLITE_OPEN_SUBJOURNAL;

// Refuses a write that would take one temporary file past the cap.
class CappedTemporaryFiles final : public PassThroughVfs {
public:
    bool watches(const char*, int openFlags) override { return (openFlags & kTemporaryKinds) != 0; }

    int checkWrite(std::int64_t offset, int amount) override
    {
        const std::int64_t limit = g_limit.load();
        return limit > 0 && offset + amount > limit ? SQLITE_FULL : SQLITE_OK;
    }
};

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
    // Made once and kept for the life of the process: a connection may be
    // closed as late as the process's own exit, and its files still go
    // through it.
    static const bool registered = [] {
        auto* vfs = new CappedTemporaryFiles();
        if (vfs->install(kName, false))
            return true;
        delete vfs;
        return false;
    }();
    return registered ? kName : nullptr;
}

} // namespace labsim
