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

// Whether the child has ended (it is then reaped); its exit code goes to
// `exitCode` when given (-1: it ended by a signal).
bool ended(pid_t pid, int* exitCode = nullptr);

// SIGTERM, up to ms to end, then SIGKILL. Answers the exit code, or -1 when
// it had to be killed or ended by a signal.
int stop(pid_t pid, int ms);

} // namespace ChildProcess
