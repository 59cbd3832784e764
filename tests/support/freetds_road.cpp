/*
 * Builds a unixODBC and FreeTDS configuration of the process's own in a temporary folder and turns
 * fault-knob keys into `labsim serve` options. The folder is made lazily by the first
 * freeTdsDataSource call: the build's odbcinst.ini and odbc.ini are copied, a global freetds.conf
 * section is written, and the environment variables are pointed at them. Each later port then adds
 * one server section and one DSN under the mutex.
 */
#include "support/freetds_road.h"

#include "faults/fault_knobs.h"
#include "support/odbc_config.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace TestSupport {

bool overFreeTds()
{
    return qEnvironmentVariable("STATION_TEST_ROAD") == QLatin1String("freetds");
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("freetds road: cannot read " + path.toStdString());
    return file.readAll();
}

void append(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error("freetds road: cannot write " + path.toStdString());
    file.write(text);
}

struct Config {
    QTemporaryDir dir;
    QSet<int> ports;
    std::mutex mutex;

    Config()
    {
        if (!dir.isValid())
            throw std::runtime_error("freetds road: no temporary folder");
        const QString build = buildOdbcDir();
        append(path("odbcinst.ini"), readAll(build + QStringLiteral("/odbcinst.ini")));
        append(path("odbc.ini"), readAll(build + QStringLiteral("/odbc.ini")));
        // What a laboratory's freetds.conf says for every server.
        append(path("freetds.conf"), "[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n");
        // The variables are set only after the files exist, so a driver manager reading them finds
        // complete files.
        setenv("ODBCSYSINI", dir.path().toUtf8().constData(), 1);
        setenv("ODBCINI", path("odbc.ini").toUtf8().constData(), 1);
        setenv("FREETDSCONF", path("freetds.conf").toUtf8().constData(), 1);
    }

    // Full path of a file inside the temporary folder.
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

Config& config()
{
    // A function-local static is built once, thread-safely, on first use.
    static Config instance;
    return instance;
}

} // namespace

QString freeTdsDataSource(int port)
{
    Config& c = config();
    const QString name = QStringLiteral("labsim_tds_%1").arg(port);
    std::lock_guard lock(c.mutex);
    // A port gets its sections only once; asking again for port 5000 just answers
    // "labsim_tds_5000".
    if (!c.ports.contains(port)) {
        c.ports.insert(port);
        append(c.path("freetds.conf"),
               QStringLiteral("\n[%1]\n\thost = 127.0.0.1\n\tport = %2\n").arg(name).arg(port).toUtf8());
        append(c.path("odbc.ini"),
               QStringLiteral("\n[%1]\nDescription=labsim serve on port %2\nDriver=FreeTDS\nServername=%1\n")
                   .arg(name)
                   .arg(port)
                   .toUtf8());
    }
    return name;
}

QStringList serveOptions(const QString& knobs, qint64 statementsSoFar)
{
    QStringList options;
    for (const QString& pair : knobs.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Skips a pair without '=' or with an empty key, such as "=5".
        if (eq <= 0)
            continue;
        const QString key = pair.left(eq).trimmed();
        QString value = pair.mid(eq + 1).trimmed();
        const auto& names = labsim::faultKnobNames();
        const auto name = std::find_if(names.begin(), names.end(), [&](const labsim::FaultKnobName& n) {
            return key.compare(QLatin1String(n.key), Qt::CaseInsensitive) == 0;
        });
        if (name == names.end())
            throw std::runtime_error("freetds road: labsim serve has no knob " + key.toStdString());
        if (name->member == &labsim::FaultKnobs::failStatement
            || name->member == &labsim::FaultKnobs::failStatementQuietly)
            value = QString::number(qMax<qint64>(1, value.toLongLong() - statementsSoFar));
        options << QLatin1String(name->option) << value;
    }
    return options;
}

bool countsStatements(const QString& knobs)
{
    // Any knob text containing "fail" in any case counts, for a key or a value.
    return knobs.contains(QLatin1String("Fail"), Qt::CaseInsensitive);
}

} // namespace TestSupport
