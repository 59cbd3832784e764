#pragma once

#include <QString>
#include <optional>

// Where a data source leads when its driver is FreeTDS's: the server section
// of freetds.conf that odbc.ini's Servername names (or odbc.ini's own Server
// and Port), read as FreeTDS reads them, for the checks that talk to the
// server without the driver.
struct FreeTdsServer {
    QString section;    // the freetds.conf section ("" when odbc.ini names the host)
    QString configFile; // the freetds.conf read ("" when none)
    QString host;
    int port = 1433;
    QString encryption; // "off", "request", "require", "strict"
    QString caFile;     // "" : any certificate is taken
};

namespace FreeTdsConfig {

// The freetds.conf FreeTDS reads: $FREETDSCONF, else ~/.freetds.conf, else
// /etc/freetds/freetds.conf; the first that exists ("" when none does).
QString configFile();

// The server of `dataSource` when odbc.ini gives it FreeTDS's driver; nullopt
// for another driver or a data source that names no server.
std::optional<FreeTdsServer> serverOf(const QString& dataSource);

// The server section `section` of the freetds.conf text `text` over its
// [global] section (key names without case, blanks inside them kept).
FreeTdsServer readSection(const QString& text, const QString& section);

// When `dataSource`'s driver is FreeTDS's and its odbcinst.ini entry lacks
// Threading=0: a sentence saying which entry to mend; else "".
QString threadingAdvice(const QString& dataSource);

} // namespace FreeTdsConfig
