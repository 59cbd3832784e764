/*
 * Starts a program as a child process with stdin from /dev/null and with stdout and stderr both
 * going to one log file, truncated at start, and lets a test poll it. The constructor spawns the
 * child, and waitListening and waitExit poll it through hasExited. hasExited reaps the child
 * without blocking and keeps its status in exited_ and status_. output reads the log at any time,
 * and the destructor sends SIGTERM and reaps the child unless hasExited already has.
 */
#pragma once
// `labsim serve` run as a child of the test, its output kept in a file; it is
// stopped (SIGTERM, then waited for) when the object goes.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class ServeProcess {
public:
    // arguments must hold at least the program path, and its first element is used exactly as
    // given because posix_spawn, unlike posix_spawnp, does not search PATH.
    ServeProcess(const std::vector<std::string>& arguments, std::string logFile) : log_(std::move(logFile))
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Duplicating descriptor 1 onto 2 after the log is opened makes stderr share that file and
        // its offset, so both streams interleave in one log.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // posix_spawn returns an error number rather than setting errno, so any nonzero value
        // means no child was started.
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed)
            throw std::runtime_error("cannot start " + arguments[0]);
    }
    ~ServeProcess()
    {
        // A child already reaped by hasExited is skipped, since waiting on its pid a second time
        // would fail.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    // True once the server accepts connections on `port`; false when it
    // ended first or did not listen within the time limit.
    bool waitListening(int port, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Polls every 50 ms with a fresh socket per attempt, so the default 20 seconds allows
        // about 400 attempts. Checking hasExited first ends the wait early when the server has
        // died.
        while (std::chrono::steady_clock::now() < deadline) {
            if (hasExited())
                return false;
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            if (connected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The exit status once the process ended by itself within `limit`; -1
    // while it still runs.
    int waitExit(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!hasExited() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return exited_ ? status_ : -1;
    }

    std::string output() const
    {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    bool hasExited()
    {
        if (exited_)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // Death by a signal is reported as 128 plus its number; SIGTERM (15), for example,
            // gives 143.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }

    std::string log_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};
