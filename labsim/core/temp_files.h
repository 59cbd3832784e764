#pragma once

// A cap on the temporary files SQLite makes while a statement runs (sorts,
// the queues of recursive expressions, materialised subqueries, the temp
// schema's tables). SQLite deletes those files as soon as it opens them, so
// nothing else sees or bounds them: a statement could fill the disk. The
// database file is opened through a VFS of labsim's (temporaryFilesVfs())
// that passes everything on to the platform's and refuses a write that would
// take one temporary file past the cap; the statement then fails, and its
// files go with it.

#include <cstdint>

namespace labsim {

// The cap for every connection this process opens from now on; 0 (the
// start value) means no cap.
void setTemporaryFileLimit(std::int64_t bytes);
std::int64_t temporaryFileLimit();

// The name of the VFS to open database files with (registered on first use);
// nullptr when it could not be registered (the platform's is used then).
const char* temporaryFilesVfs();

} // namespace labsim
