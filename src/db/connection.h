#pragma once

#include "db/error_record.h"
#include "db/link_socket.h"
#include "db/odbc_handle.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// One open database connection. The gateway takes one from the connection
// pool for each call; between calls it may wait, open, in the pool.
class Connection {
public:
    struct Options {
        int loginTimeoutSeconds = -1;   // -1: the driver's default
        int commandTimeoutSeconds = -1; // -1: the driver's default
    };

    // Opens a connection; throws StationError with the driver's message
    // (secrets of the connection string masked) when it cannot be opened.
    static std::shared_ptr<Connection> open(const QString& connectionString, const Options& options);

    // Runs a statement text as it is. Returns the statement handle, or an
    // empty handle when the statement failed. Either way Errors() then holds
    // the records the statement left.
    OdbcHandle execute(const QString& sql);

    // Stops the statement this connection runs, or the next one before it
    // starts; the connection is then in doubt. Safe from another thread
    // while execute() runs (a wait given up).
    void cancel();

    // Ends the connection's link at once (see LinkSocket::cut), so a call
    // blocked in the driver fails; the connection is then lost, and what
    // the server did with the statement is not known. Safe from another
    // thread while execute() runs. False when the link is not known (a
    // driver in the process): nothing was cut.
    bool cutLink();

    // Reads the records a statement handle holds now and adds them to Errors().
    void takeErrors(const OdbcHandle& statement);

    const ErrorRecords& Errors() const { return m_errors; }
    const Options& options() const { return m_options; }
    // Masks the secrets of this connection's string in a text meant for a
    // person or a log.
    QString masked(const QString& text) const;

    // Starts a new call on a connection that served an earlier one: its
    // own options, no error records.
    void beginCall(const Options& options);

    // Whether the connection may serve another call: false once a statement
    // left a connection-level error (lost link, time-out, cancel), failed
    // without saying why, or an answer could not be read to its end.
    bool reusable() const { return !m_suspect && !m_linkCut; }
    void markSuspect() { m_suspect = true; }
    // Whether a statement of this call ended with the link itself failing
    // (lost, timed out, cancelled, or the link found gone however the
    // driver worded it) rather than with the server's refusal: what the
    // server did with it is not known.
    bool linkFailed() const { return m_linkFailed || m_linkCut || knownDead(); }
    // Whether a statement of this call got no answer in time: the driver
    // said its time-out struck (HYT00, HYT01), or the link was cut at the
    // statement's deadline. The server may be stopped or stuck.
    bool timedOut() const;
    // Whether the link is known to be gone, without a round trip: the
    // driver says so, or the server closed or reset the link's socket while
    // the connection waited (a restarted server).
    bool knownDead() const;

    std::chrono::steady_clock::time_point lastUsed() const { return m_lastUsed; }
    void touch() { m_lastUsed = std::chrono::steady_clock::now(); }

private:
    Connection() = default;

    std::shared_ptr<OdbcHandle> m_environment;
    OdbcHandle m_connection;
    Options m_options;
    QString m_password;
    ErrorRecords m_errors;
    bool m_suspect = false;
    bool m_linkFailed = false;
    LinkSocket m_link;
    std::mutex m_runningMutex;            // guards the two below
    SQLHSTMT m_running = SQL_NULL_HANDLE; // the statement execute() is running
    bool m_cancelled = false;
    std::atomic<bool> m_linkCut{false};
    std::chrono::steady_clock::time_point m_lastUsed = std::chrono::steady_clock::now();
};
