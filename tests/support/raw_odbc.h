#pragma once

// Raw ODBC calls through the unixODBC driver manager, for tests that talk
// to a driver the way any ODBC application does: one environment and one
// connection freed in order, the diagnostic records of a handle, a cell
// read as text.

#include "db/odbc_handle.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <string>
#include <vector>

namespace TestSupport {

struct Diag {
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

inline std::vector<Diag> diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<Diag> records;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        records.push_back({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)});
    }
    return records;
}

inline std::string firstState(SQLSMALLINT type, SQLHANDLE handle)
{
    const std::vector<Diag> records = diagnostics(type, handle);
    return records.empty() ? std::string() : records.front().state;
}

// An environment of its own (ODBC 3) and one connection, owned by the
// station's handle owners: statements, then the connection (disconnected),
// then the environment are freed, in that order.
class RawConnection {
public:
    RawConnection()
        : m_env(ownEnvironment()), m_dbc(Odbc::allocate(SQL_HANDLE_DBC, m_env.get())), env(m_env.get()),
          dbc(m_dbc.get())
    {
    }

    SQLRETURN open(const QString& connectionString, std::string* completed = nullptr)
    {
        QByteArray text = connectionString.toUtf8();
        SQLCHAR out[1024] = {};
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out,
                                              sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
        if (completed)
            *completed = reinterpret_cast<char*>(out);
        return rc;
    }

    SQLHSTMT statement()
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)));
        m_statements.emplace_back(SQL_HANDLE_STMT, stmt);
        return stmt;
    }

    SQLRETURN run(SQLHSTMT stmt, const std::string& sql)
    {
        return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    }

private:
    static OdbcHandle ownEnvironment()
    {
        SQLHENV handle = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle);
        SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return OdbcHandle(SQL_HANDLE_ENV, handle);
    }

    // Declared in the order they are made: they are freed the other way round.
    OdbcHandle m_env;
    OdbcHandle m_dbc;
    std::vector<OdbcHandle> m_statements;

public:
    const SQLHENV env;
    const SQLHDBC dbc;
};

inline std::string charData(SQLHSTMT stmt, SQLUSMALLINT column, SQLRETURN* rc = nullptr, SQLLEN* indicator = nullptr)
{
    char buffer[512] = {};
    SQLLEN ind = 0;
    const SQLRETURN r = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &ind);
    if (rc)
        *rc = r;
    if (indicator)
        *indicator = ind;
    return ind == SQL_NULL_DATA ? std::string("<null>") : std::string(buffer);
}

inline double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

} // namespace TestSupport
