/*
 * Manages the lifetime and diagnostics of ODBC handles. reset disconnects a connection handle
 * before freeing it. environment builds one shared ODBC 3 environment on first use. allocate
 * creates child handles and turns a failed allocation into a StationError carrying the parent's
 * first diagnostic. diagnostics copies every record a handle holds into ErrorRecords, which
 * callers read after a failed call on that handle.
 */
#include "db/odbc_handle.h"

#include "common/station_error.h"

#include <vector>

void OdbcHandle::reset() noexcept
{
    if (m_handle == SQL_NULL_HANDLE)
        return;
    // SQLFreeHandle refuses a connection handle that is still connected, so the disconnect comes
    // first; it runs unconditionally because the wrapper does not track whether a connection was
    // made.
    if (m_type == SQL_HANDLE_DBC)
        SQLDisconnect(m_handle); // harmless when not connected
    SQLFreeHandle(m_type, m_handle);
    // Clearing the handle lets a second reset, or the destructor after an explicit reset, return
    // at the null check.
    m_handle = SQL_NULL_HANDLE;
}

namespace Odbc {

std::shared_ptr<OdbcHandle> environment()
{
    // The function-local static is initialised once, and thread-safely; if the lambda throws, the
    // static stays uninitialised and the next call tries again.
    static std::shared_ptr<OdbcHandle> env = [] {
        SQLHANDLE handle = SQL_NULL_HANDLE;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
            throw StationError(QStringLiteral("The ODBC driver manager could not be started."));
        auto owned = std::make_shared<OdbcHandle>(SQL_HANDLE_ENV, handle);
        // The ODBC 3 version has to be set before any connection handle is allocated under this
        // environment; the return value is not checked.
        SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return owned;
    }();
    return env;
}

OdbcHandle allocate(SQLSMALLINT type, SQLHANDLE parent)
{
    SQLHANDLE handle = SQL_NULL_HANDLE;
    const SQLRETURN rc = SQLAllocHandle(type, parent, &handle);
    if (!succeeded(rc)) {
        // A statement's allocation errors are recorded on its connection, and a connection's on
        // its environment, so the parent's type is derived from the child's type.
        ErrorRecords records = diagnostics(type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, parent);
        QString text = QStringLiteral("An ODBC handle could not be allocated.");
        if (!records.isEmpty())
            text += QLatin1Char(' ') + records.first().Description;
        throw StationError(text);
    }
    return OdbcHandle(type, handle);
}

ErrorRecords diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    ErrorRecords records;
    if (handle == SQL_NULL_HANDLE)
        return records;
    std::vector<SQLCHAR> text(512);
    // Records are numbered from 1, and the loop ends at the first number that SQLGetDiagRec does
    // not return successfully.
    for (SQLSMALLINT number = 1;; ++number) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, number, state, &native, text.data(),
                                     static_cast<SQLSMALLINT>(text.size()), &length);
        // A length at or above the buffer size means the text was truncated; for example, a
        // 700-byte message in the 512-byte buffer grows the buffer to 701 and is read again.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            // The message was cut short: read the same record again, whole.
            text.resize(static_cast<size_t>(length) + 1);
            rc = SQLGetDiagRec(type, handle, number, state, &native, text.data(),
                               static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!succeeded(rc))
            break;
        ErrorRecord record;
        // A SQLSTATE is exactly five characters; the sixth byte of state only holds the
        // terminator.
        record.SqlState = QString::fromLatin1(reinterpret_cast<const char*>(state), 5);
        record.Description = QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                                               qMin<qsizetype>(length, static_cast<qsizetype>(text.size()) - 1));
        // Class 01 states are warnings and get number 0; an error keeps the driver's native code,
        // or -1 when that code is 0, so an error never reads as 0.
        if (record.SqlState.startsWith(QLatin1String("01")))
            record.Number = 0;
        else
            record.Number = native != 0 ? native : -1;
        records.append(record);
    }
    return records;
}

} // namespace Odbc
