/*
 * Starts a program in a forked child with its standard descriptors rearranged, checks without
 * blocking whether a child has ended, and stops one with SIGTERM and then SIGKILL; stop polls
 * ended every 5 ms through endedWithin.
 */
#include "support/child_process.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

pid_t start(const std::vector<std::string>& arguments, int in, int out, int err)
{
    // execv wants non-const char pointers, so the strings are copied and their own buffers handed
    // over.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    // execv needs the argument array to end with a null pointer.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (in >= 0)
            dup2(in, STDIN_FILENO);
        if (out >= 0)
            dup2(out, STDOUT_FILENO);
        if (err >= 0)
            dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers the child
        // inherited from the parent.
        _exit(127);
    }
    return pid;
}

bool ended(pid_t pid, int* exitCode)
{
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (exitCode)
        *exitCode = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // ECHILD means there is nothing left to wait for, so the child counts as ended.
    return done == pid || (done < 0 && errno == ECHILD);
}

namespace {
bool endedWithin(pid_t pid, int ms, int* exitCode = nullptr)
{
    QElapsedTimer waited;
    waited.start();
    while (!ended(pid, exitCode)) {
        if (waited.elapsed() >= ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}
} // namespace

int stop(pid_t pid, int ms)
{
    if (pid <= 0)
        return -1;
    kill(pid, SIGTERM);
    int exitCode = -1;
    if (endedWithin(pid, ms, &exitCode))
        return exitCode;
    kill(pid, SIGKILL);
    endedWithin(pid, ms);
    return -1;
}

} // namespace ChildProcess
