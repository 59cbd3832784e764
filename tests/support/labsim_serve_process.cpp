#include "support/labsim_serve_process.h"

#include "support/odbc_config.h"

#include <QFile>

namespace {
// The configuration is in use before the server starts: tests open their
// FreeTDS connections right after.
const QStringList& withBuildOdbcConfig(const QStringList& arguments)
{
    TestSupport::useBuildOdbcConfig();
    return arguments;
}
} // namespace

LabsimServeProcess::LabsimServeProcess(const QString& databasePath, const QStringList& extraArguments)
    : LabsimServer(databasePath, withBuildOdbcConfig(extraArguments), IfItFails::Report)
{
}

bool freetdsOdbcAvailable()
{
    QFile ini(TestSupport::buildOdbcDir() + QStringLiteral("/odbcinst.ini"));
    return ini.open(QIODevice::ReadOnly) && ini.readAll().contains("[FreeTDS]");
}
