#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Programs the tests start beside themselves (a server, a relay): started
// with fork and exec, stopped with SIGTERM and, when that is not enough, a
// kill. Safe in a process with threads: the child only rearranges its
// descriptors before exec.
namespace ChildProcess {

// Starts program with arguments; the child's stdin, stdout and stderr are
// the descriptors given (-1 keeps the parent's). Returns the child's pid,
// or -1.
pid_t start(const std::vector<std::string>& arguments, int in, int out, int err);

// Whether the child has ended (it is then reaped).
bool ended(pid_t pid);

// SIGTERM, up to ms to end, then SIGKILL.
void stop(pid_t pid, int ms);

} // namespace ChildProcess
