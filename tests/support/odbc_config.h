#pragma once

#include <QString>

namespace TestSupport {

// Points unixODBC at the build's generated odbcinst.ini / odbc.ini (drivers
// "labsim", "SQLite3", "FreeTDS" and the DSN "labsim") by setting ODBCSYSINI
// and ODBCINI, unless they are set already. Safe to call any number of times;
// every LabsimFile calls it.
void useBuildOdbcConfig();

// The folder that holds the generated ini files.
QString buildOdbcDir();

} // namespace TestSupport
