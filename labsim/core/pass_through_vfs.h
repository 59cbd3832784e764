#pragma once

// A SQLite VFS that hands every call on to the VFS that was the default when
// it was made (the platform's), with a place to step in on the writes and
// syncs of the files it watches: a subclass says which files those are and
// what becomes of such a call. labsim caps its temporary files with it;
// tests fail the n-th write or sync of a file with it.

#include <cstdint>
#include <memory>

struct sqlite3_vfs;

namespace labsim {

class PassThroughVfs {
public:
    PassThroughVfs(const PassThroughVfs&) = delete;
    PassThroughVfs& operator=(const PassThroughVfs&) = delete;
    // Unregisters it. Close every connection opened through it first.
    virtual ~PassThroughVfs();

    // Registers it with SQLite under `name` (text that outlives it), as the
    // default VFS when asDefault: code that opens a file by its name alone
    // then goes through it. False when there is no platform VFS to hand the
    // calls to, or SQLite refuses.
    bool install(const char* name, bool asDefault);

    // Whether calls to a file being opened (its full name, nullptr for a
    // temporary file; SQLite's open flags) go through the two below.
    virtual bool watches(const char* fileName, int openFlags) = 0;

    // SQLITE_OK (0) hands a watched file's write or sync on; anything else is
    // the error the call fails with, the file left untouched.
    virtual int checkWrite(std::int64_t offset, int amount);
    virtual int checkSync();

    // The VFS the calls go on to.
    sqlite3_vfs* platform() const { return platform_; }

protected:
    // Wraps the default VFS of this moment.
    PassThroughVfs();

private:
    sqlite3_vfs* platform_ = nullptr;
    std::unique_ptr<sqlite3_vfs> vfs_;
    bool registered_ = false;
};

} // namespace labsim
