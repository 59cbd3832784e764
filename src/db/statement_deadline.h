#pragma once

#include <chrono>
#include <cstdint>

class Connection;

// A bound on a statement's answer that holds whatever the driver does.
// A driver may go on waiting past its own query time-out: FreeTDS, when its
// time-out strikes, sends the server a cancel and waits for the server to
// acknowledge it, which a stopped server never does, and gives up only when
// that wait has timed out as well. While a deadline is armed and passes,
// the connection's link is cut (Connection::cutLink): the call blocked in
// the driver fails at once, the connection counts as lost, and a save is in
// doubt. A driver in the process (no link of ours) keeps its own time-out.
//
// Armed for as long as the object lives, on the thread that runs the
// statement; one thread of its own watches every armed deadline.
class StatementDeadline {
public:
    // Armed at the statement's time-out and the grace; a time-out of 0 or
    // less (none) arms nothing.
    StatementDeadline(Connection& connection, int timeoutSeconds);
    ~StatementDeadline();

    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;

    // How long past the statement's own time-out the driver is given to
    // answer with its own failure before the link is cut.
    static constexpr std::chrono::milliseconds kGrace{1000};

private:
    std::uint64_t m_id = 0; // 0: not armed
};
