#pragma once

#include "db/error_record.h"

#include <sql.h>
#include <sqlext.h>

#include <memory>

// Owns one ODBC handle; frees it exactly once, never throws on release.
class OdbcHandle {
public:
    OdbcHandle() = default;
    OdbcHandle(SQLSMALLINT type, SQLHANDLE handle) : m_type(type), m_handle(handle) {}
    ~OdbcHandle() { reset(); }

    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;
    OdbcHandle(OdbcHandle&& other) noexcept { swap(other); }
    OdbcHandle& operator=(OdbcHandle&& other) noexcept
    {
        OdbcHandle moved(std::move(other));
        swap(moved);
        return *this;
    }

    SQLHANDLE get() const { return m_handle; }
    SQLSMALLINT type() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }
    void reset() noexcept;

private:
    void swap(OdbcHandle& other) noexcept
    {
        std::swap(m_type, other.m_type);
        std::swap(m_handle, other.m_handle);
    }

    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

namespace Odbc {

// The process-wide environment (ODBC 3), created on first use and kept alive
// by every connection that holds it.
std::shared_ptr<OdbcHandle> environment();

// Allocates a child handle; throws StationError on failure.
OdbcHandle allocate(SQLSMALLINT type, SQLHANDLE parent);

// Every diagnostic record a handle holds, in order, with the number rule
// of ErrorRecord.
ErrorRecords diagnostics(SQLSMALLINT type, SQLHANDLE handle);

inline bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

} // namespace Odbc
