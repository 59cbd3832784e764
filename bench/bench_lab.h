#pragma once

// What the station benchmarks share: a demo laboratory reached through
// unixODBC with the delays of a laboratory network (its statements counted
// by LabsimFile), counted connections, and the resident memory of the
// process.

#include "db/connection_pool.h"
#include "support/labsim_file.h"

#include <QString>
#include <fstream>
#include <string>
#include <unistd.h>

namespace BenchLab {

// A network like a laboratory's: a connect costs 20 ms, a statement 2 ms.
inline const QString kLabNetwork = QStringLiteral("ConnectDelayMs=20;StatementDelayMs=2");

inline long long connectionsOpened()
{
    return ConnectionPool::counters().opened;
}

// Resident set size in KiB.
inline long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace BenchLab
