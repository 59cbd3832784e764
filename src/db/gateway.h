#pragma once

#include "db/connection.h"
#include "db/connection_string.h"
#include "db/record_set.h"
#include "db/sql_literal.h"

#include <QString>
#include <cstdint>

// The station's one road to the laboratory database, with g_Conn_String.
// Each call takes a connection of its own from the connection pool (a
// waiting one or a new one) and runs on the database worker while the
// interface waits without freezing (common/interface_wait.h); the caller
// gets the answer as if the call had run in its own thread.

namespace Gateway {
// What a call does to the database. A read changes nothing, so the
// technician may give it up from the waiting panel (InterfaceWait::GivenUp).
// A save may not, since the server may still carry it out; except a save of
// a sample's results (Results), whose caller keeps what it sent and sends it
// again later: given up once the statement may have gone out, or cut off
// without an answer, it throws SaveInDoubt (db/save_in_doubt.h). A call that
// does not say what it is counts as a save.
enum class Call { Save, Read, Results };
} // namespace Gateway

// Runs a statement that answers rows (command time-out 60 s, connection
// time-out 300 s; a driver that waits on past the command time-out has its
// link cut a moment later, see db/statement_deadline.h). A connection that cannot be opened throws StationError; a
// statement that fails gives a result set that is not open and has no rows;
// a Results call whose link failed after the statement had gone out (lost,
// reset, timed out, cut at its deadline) with no answer read throws
// SaveInDoubt instead, since the server may have stored it or not.
RecordSet Get_Recordset(const QString& sql, bool showErrors, Gateway::Call call = Gateway::Call::Save);

// Runs a statement whose rows are not needed (the same time-outs); true when
// it left no error records with a non-zero number. It is a save.
bool Execute_Command(const QString& sql, bool showErrors);

// Counts the connection's error records with a non-zero number and, when
// asked, shows them in one message box.
std::int16_t Collect_Errors(const Connection& connection, bool showErrors);

namespace Gateway {
// The "Error[" message of a list of records ("" when no record counts).
QString errorMessage(const ErrorRecords& records, int* counted = nullptr);

// One line for the log: every record with its state and number.
QString logText(const ErrorRecords& records);

// The server's own words in a list of records: the text of each error the
// server raised (a native number above 0), without the drivers' "[...]"
// tags in front, one per line; "" when the server raised none (a lost
// link, a time-out, a driver's own failure).
QString serverWords(const ErrorRecords& records);

// Whether the last Get_Recordset or Execute_Command of this thread got no
// answer within its time-out: the server may be stopped or stuck, and the
// next statement would wait as long again.
bool lastCallTimedOut();

// The server's own words refusing the last Get_Recordset or
// Execute_Command of this thread (secrets masked); "" when it raised none.
QString lastRefusal();

constexpr int kCommandTimeoutSeconds = 60;
constexpr int kConnectionTimeoutSeconds = 300;

// The command time-out of every statement; tests shorten it.
int commandTimeoutSeconds();
void setCommandTimeoutSeconds(int seconds);
} // namespace Gateway
