#pragma once

#include "support/labsim_server.h"

// The launcher under the name the serve tests know: a server that may not
// come up (port() is 0 then, and errorOutput() says why), with the build's
// ODBC configuration in use for FreeTDS's driver.
class LabsimServeProcess : public LabsimServer {
public:
    explicit LabsimServeProcess(const QString& databasePath, const QStringList& extraArguments = {});

    QString errorOutput() const { return log(); }
};

// The FreeTDS ODBC driver is registered in the build's odbcinst.ini.
bool freetdsOdbcAvailable();
