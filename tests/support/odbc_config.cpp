#include "support/odbc_config.h"

#include <cstdlib>
#include <mutex>

namespace TestSupport {

QString buildOdbcDir()
{
    return QStringLiteral(STATION_TEST_ODBC_DIR);
}

void useBuildOdbcConfig()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray dir = buildOdbcDir().toUtf8();
        // overwrite = 0: a developer's own settings win.
        setenv("ODBCSYSINI", dir.constData(), 0);
        setenv("ODBCINI", (dir + "/odbc.ini").constData(), 0);
    });
}

namespace {
// Before any test's first connect.
const bool g_configured = (useBuildOdbcConfig(), true);
} // namespace

} // namespace TestSupport
