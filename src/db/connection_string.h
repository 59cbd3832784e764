#pragma once

#include <QString>

// The connection string every database call uses.
extern QString g_Conn_String;

namespace ConnectionString {

// "DSN=..;UID=..;PWD=..;QuotedID=No". A value holding a character that would
// end or split its key (";", "{", "}", or blanks at either end) is written
// in braces, with "}" doubled, so it stays one value.
QString build(const QString& dataSource, const QString& user, const QString& password);

// The desktop-database string used when no connection string was set: the
// file "station.mdb" in the current directory.
QString fallback();

// The PWD value of a connection string ("" when there is none).
QString password(const QString& connectionString);

// Sets g_Conn_String to the fallback when it is empty.
void applyFallback();

} // namespace ConnectionString
