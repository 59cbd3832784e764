#pragma once

#include "db/error_record.h"
#include "db/odbc_handle.h"

#include <QString>
#include <memory>

// One open database connection. The gateway opens one per statement and the
// connection closes when its last holder (the gateway call or the result set
// it returned) lets go of it.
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

    // Reads the records a statement handle holds now and adds them to Errors().
    void takeErrors(const OdbcHandle& statement);

    const ErrorRecords& Errors() const { return m_errors; }
    const Options& options() const { return m_options; }
    // Masks the secrets of this connection's string in a text meant for a
    // person or a log.
    QString masked(const QString& text) const;

private:
    Connection() = default;

    std::shared_ptr<OdbcHandle> m_environment;
    OdbcHandle m_connection;
    Options m_options;
    QString m_password;
    ErrorRecords m_errors;
};
