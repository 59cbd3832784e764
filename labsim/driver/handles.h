#pragma once

// The driver's three handle kinds. Every handle carries a magic number that
// is checked on entry and a list of diagnostic records that stays readable
// until the next call on the handle. Live handles are kept in a registry, so
// a handle that was freed (or never was ours) is refused without touching
// its memory.

#include "core/engine.h"
#include "driver/settings.h"

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace labsim::odbc {

enum Magic : std::uint32_t {
    kEnvMagic = 0x4c53454eu,  // "LSEN"
    kDbcMagic = 0x4c534443u,  // "LSDC"
    kStmtMagic = 0x4c535354u, // "LSST"
    kDeadMagic = 0xdeadbeefu,
};

struct DiagRecord {
    std::string sqlState;
    std::int32_t native = 0;
    std::string message;
};

struct Handle {
    explicit Handle(std::uint32_t m, SQLSMALLINT t) : magic(m), type(t) {}
    virtual ~Handle() { magic = kDeadMagic; }

    std::uint32_t magic;
    SQLSMALLINT type;
    std::vector<DiagRecord> diagnostics;
    SQLRETURN lastReturn = SQL_SUCCESS;

    void clearDiagnostics() { diagnostics.clear(); }
    void addDiagnostic(std::string state, std::int32_t native, std::string message)
    {
        diagnostics.push_back(DiagRecord{std::move(state), native, std::move(message)});
    }
    // Queues a record and answers SQL_ERROR.
    SQLRETURN fail(std::string state, std::string message, std::int32_t native = 0)
    {
        addDiagnostic(std::move(state), native, std::move(message));
        return SQL_ERROR;
    }
    // SQL_SUCCESS_WITH_INFO when records were queued during the call.
    SQLRETURN succeed() const { return diagnostics.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO; }
};

struct Dbc;
struct Stmt;

struct Env : Handle {
    Env() : Handle(kEnvMagic, SQL_HANDLE_ENV) {}
    SQLINTEGER odbcVersion = SQL_OV_ODBC3;
    std::mutex connectionsMutex; // connections may be made from several threads
    std::set<Dbc*> connections;
};

struct Dbc : Handle {
    explicit Dbc(Env* e) : Handle(kDbcMagic, SQL_HANDLE_DBC), env(e) {}
    Env* env;
    std::set<Stmt*> statements;

    std::unique_ptr<labsim::Database> database;
    Settings settings;         // what the connection string and the DSN gave
    std::string databaseKey;   // the file's counters in this process
    bool broken = false;       // the link was "lost" by a fault knob

    SQLULEN loginTimeout = 0;  // seconds, 0 = none
    SQLULEN queryTimeout = 0;  // default for new statements
    SQLULEN connectionTimeout = 0;
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    SQLULEN accessMode = SQL_MODE_READ_WRITE;
    SQLULEN txnIsolation = SQL_TXN_READ_COMMITTED;
    SQLULEN packetSize = 4096;

    bool connected() const { return database != nullptr; }
};

// The column as the driver describes it.
struct ColumnInfo {
    std::string name;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT decimals = 0;
    SQLLEN displaySize = 1;
};

struct Stmt : Handle {
    explicit Stmt(Dbc* d) : Handle(kStmtMagic, SQL_HANDLE_STMT), dbc(d), queryTimeout(d->queryTimeout) {}
    Dbc* dbc;

    SQLULEN queryTimeout;
    SQLULEN maxRows = 0;
    SQLULEN maxLength = 0;
    SQLULEN noScan = SQL_NOSCAN_OFF;
    SQLULEN rowArraySize = 1;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{false}; // the core is running a statement for it

    std::string prepared;
    bool hasPrepared = false;

    // The answer being read.
    bool executed = false;
    labsim::Answer answer;
    std::size_t resultIndex = 0;     // which of answer.results is current
    std::vector<ColumnInfo> columns; // of the current result
    long long row = -1;              // current row of the current result; -1 before the first
    std::size_t rowsFetched = 0;     // of the current result, for DropAfterRows

    // SQLGetData's progress on the current row.
    int dataColumn = 0;              // the column being read in pieces, 0 = none
    std::size_t dataOffset = 0;      // bytes of it already handed out
    bool dataDone = false;           // the column was read to its end

    bool cursorOpen() const { return executed && resultIndex < answer.results.size(); }
    const labsim::ResultSet* current() const { return cursorOpen() ? &answer.results[resultIndex] : nullptr; }
    void closeCursor()
    {
        executed = false;
        answer = labsim::Answer{};
        resultIndex = 0;
        columns.clear();
        row = -1;
        rowsFetched = 0;
        dataColumn = 0;
        dataOffset = 0;
        dataDone = false;
    }
};

// Registry of live handles.
void registerHandle(Handle* handle);
void unregisterHandle(Handle* handle);
// The handle when it is live and of that kind, else nullptr.
Env* toEnv(SQLHANDLE handle);
Dbc* toDbc(SQLHANDLE handle);
Stmt* toStmt(SQLHANDLE handle);
Handle* toHandle(SQLSMALLINT type, SQLHANDLE handle);

} // namespace labsim::odbc
