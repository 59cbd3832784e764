#pragma once

// Column descriptions and SQLGetData's conversions of the core's cells.

#include "driver/handles.h"

namespace labsim::odbc {

// How the driver describes the columns of a result: types as the server
// gives them, a text column as wide as its longest value (at least 1).
std::vector<ColumnInfo> describeColumns(const labsim::ResultSet& result);

// The text a cell reads as (numbers in their shortest exact form).
std::string cellText(const labsim::Value& value);

// SQLGetData on the statement's current row. Queues its records on the
// statement and answers the return code.
SQLRETURN getData(Stmt* stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN bufferLength,
                  SQLLEN* indicator);

// Copies text into an ODBC string buffer; SQL_SUCCESS_WITH_INFO (01004
// queued on the handle) when it was cut short. The full length goes to
// *length when given.
template <typename Length>
SQLRETURN copyString(Handle* handle, const std::string& text, SQLPOINTER buffer, SQLLEN bufferLength, Length* length);

} // namespace labsim::odbc

#include <algorithm>
#include <cstring>

template <typename Length>
SQLRETURN labsim::odbc::copyString(Handle* handle, const std::string& text, SQLPOINTER buffer, SQLLEN bufferLength,
                                   Length* length)
{
    if (length)
        *length = static_cast<Length>(text.size());
    if (!buffer || bufferLength <= 0) {
        if (!text.empty() && buffer) {
            handle->addDiagnostic("01004", 0, "String data, right truncated");
            return SQL_SUCCESS_WITH_INFO;
        }
        return SQL_SUCCESS;
    }
    auto* out = static_cast<char*>(buffer);
    const std::size_t room = static_cast<std::size_t>(bufferLength) - 1;
    const std::size_t n = std::min(room, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    if (n < text.size()) {
        handle->addDiagnostic("01004", 0, "String data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}
