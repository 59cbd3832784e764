/*
 * Declares the implementations behind the exported ODBC calls. Each one takes an already looked-up
 * Env, Dbc or Stmt pointer rather than a raw handle, queues any diagnostic records on that object,
 * and answers with an ODBC return code. Handle lifetime sits in allocHandle and freeHandle,
 * connection setup and attributes work on Dbc, and execution, column description and cursor
 * movement work on Stmt. endTran and the diagnostic readers take a generic Handle along with its
 * type.
 */
#pragma once

// The driver's implementations. The exported ODBC entry points (entry.cpp)
// look the handle up, clear its records, call one of these inside a guard
// that turns any exception into an HY000 record, and remember the answer.

#include "driver/handles.h"

namespace labsim::odbc {

// Takes raw handles because the output handle does not exist yet; its caller runs it without the
// per-handle guard.
SQLRETURN allocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output);
SQLRETURN freeHandle(SQLSMALLINT type, SQLHANDLE handle);
// With SQL_DROP this frees stmt itself, so its caller must not touch stmt once it returns.
SQLRETURN freeStmt(Stmt* stmt, SQLUSMALLINT option);

SQLRETURN setEnvAttr(Env* env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
SQLRETURN getEnvAttr(Env* env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* length);

// The caller zeroes its copy of the connection string after this returns normally.
SQLRETURN driverConnect(Dbc* dbc, const std::string& in, SQLCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength);
// User and password are taken by value, so the caller's temporaries move straight in.
SQLRETURN connect(Dbc* dbc, const std::string& dsn, std::string user, std::string password);
SQLRETURN disconnect(Dbc* dbc);
SQLRETURN setConnectAttr(Dbc* dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
SQLRETURN getConnectAttr(Dbc* dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                         SQLINTEGER* length);

SQLRETURN setStmtAttr(Stmt* stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
SQLRETURN getStmtAttr(Stmt* stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                      SQLINTEGER* length);

SQLRETURN execDirect(Stmt* stmt, const std::string& text);
SQLRETURN prepare(Stmt* stmt, const std::string& text);
SQLRETURN execute(Stmt* stmt);
SQLRETURN numResultCols(Stmt* stmt, SQLSMALLINT* count);
SQLRETURN describeCol(Stmt* stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                      SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* decimals,
                      SQLSMALLINT* nullable);
SQLRETURN colAttribute(Stmt* stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                       SQLSMALLINT bufferLength, SQLSMALLINT* textLength, SQLLEN* number);
SQLRETURN fetch(Stmt* stmt);
SQLRETURN moreResults(Stmt* stmt);
SQLRETURN closeCursor(Stmt* stmt);
SQLRETURN rowCount(Stmt* stmt, SQLLEN* count);
SQLRETURN cancel(Stmt* stmt);

SQLRETURN getInfo(Dbc* dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT bufferLength, SQLSMALLINT* length);
SQLRETURN endTran(SQLSMALLINT handleType, Handle* handle, SQLSMALLINT completion);

// The diagnostic functions leave the handle's records and answer as they are.
SQLRETURN getDiagRec(Handle* handle, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                     SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
SQLRETURN getDiagField(Handle* handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                       SQLSMALLINT bufferLength, SQLSMALLINT* length);

} // namespace labsim::odbc
