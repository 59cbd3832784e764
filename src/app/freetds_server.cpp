/*
 * Resolves where an ODBC data source that uses FreeTDS's driver leads. It reads odbc.ini and
 * odbcinst.ini through unixODBC's profile lookup. When the data source names a freetds.conf
 * section, it parses that section over [global]; otherwise it uses odbc.ini's own Server and Port.
 * It also produces advice when the driver's odbcinst.ini entry lacks Threading=0.
 */
#include "app/freetds_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <odbcinst.h>

namespace FreeTdsConfig {

namespace {

// A key of an odbc.ini data source or an odbcinst.ini driver, as unixODBC
// finds it (user file first, then the system's; $ODBCINI and $ODBCSYSINI
// honoured).
QString profileValue(const QString& section, const char* key, const char* file)
{
    // A missing key gives an empty default, so the result is "" rather than garbage; values longer
    // than the buffer are cut.
    char value[1024] = {};
    const QByteArray name = section.toUtf8();
    const int length = SQLGetPrivateProfileString(name.constData(), key, "", value, sizeof value, file);
    return length > 0 ? QString::fromUtf8(value, length).trimmed() : QString();
}

bool isFreeTdsDriver(const QString& driver)
{
    // odbc.ini names the driver by its odbcinst.ini entry or by its file.
    const QString file = driver.contains(QLatin1Char('/')) || driver.endsWith(QLatin1String(".so"))
        ? driver
        : profileValue(driver, "Driver", "ODBCINST.INI");
    // Only the file name is matched, so any folder qualifies. For example,
    // /usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so matches. An empty or unknown driver gives an
    // empty name and false.
    return QFileInfo(file).fileName().startsWith(QLatin1String("libtdsodbc"));
}

} // namespace

QString configFile()
{
    const QString named = qEnvironmentVariable("FREETDSCONF");
    // A $FREETDSCONF that names a missing file gives "" instead of falling back to the other
    // places.
    if (!named.isEmpty())
        return QFileInfo::exists(named) ? named : QString();
    const QString user = QDir::home().filePath(QStringLiteral(".freetds.conf"));
    if (QFileInfo::exists(user))
        return user;
    const QString system = QStringLiteral("/etc/freetds/freetds.conf");
    return QFileInfo::exists(system) ? system : QString();
}

FreeTdsServer readSection(const QString& text, const QString& section)
{
    FreeTdsServer server;
    server.section = section;
    // Defaults apply before any line is read. Keys from [global] and from the wanted section
    // override them in file order, so a [global] placed after the section wins.
    server.encryption = QStringLiteral("request");
    QString current;
    const QString wanted = section.toLower();
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Section names are compared without case.
            current = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        if (current != QLatin1String("global") && current != wanted)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // simplified collapses runs of blanks, so "ca   file" matches "ca file".
        const QString key = line.left(equals).simplified().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("host"))
            server.host = value;
        else if (key == QLatin1String("port"))
            server.port = value.toInt();
        else if (key == QLatin1String("encryption"))
            server.encryption = value.toLower();
        else if (key == QLatin1String("ca file"))
            server.caFile = value;
    }
    // A section that names no host is a host name itself, as for FreeTDS.
    if (server.host.isEmpty())
        server.host = section;
    return server;
}

std::optional<FreeTdsServer> serverOf(const QString& dataSource)
{
    if (!isFreeTdsDriver(profileValue(dataSource, "Driver", "odbc.ini")))
        return std::nullopt;
    const QString section = profileValue(dataSource, "Servername", "odbc.ini");
    if (!section.isEmpty()) {
        const QString file = configFile();
        QString text;
        if (!file.isEmpty()) {
            QFile conf(file);
            if (conf.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(conf.readAll());
        }
        // A config file that is missing or unreadable leaves the text empty. The result is then
        // the defaults, with the section name taken as the host.
        FreeTdsServer server = readSection(text, section);
        server.configFile = file;
        return server;
    }
    const QString host = profileValue(dataSource, "Server", "odbc.ini");
    if (host.isEmpty())
        return std::nullopt;
    // Empty text yields just the defaults, such as encryption "request" and port 1433.
    FreeTdsServer server = readSection(QString(), QString());
    server.section.clear();
    server.host = host;
    const int port = profileValue(dataSource, "Port", "odbc.ini").toInt();
    // A missing or non-numeric Port keeps the default 1433.
    if (port > 0)
        server.port = port;
    return server;
}

QString threadingAdvice(const QString& dataSource)
{
    const QString driver = profileValue(dataSource, "Driver", "odbc.ini");
    // A driver named by its file path has no odbcinst.ini entry to mend, so no advice is given.
    if (driver.isEmpty() || driver.contains(QLatin1Char('/')) || !isFreeTdsDriver(driver))
        return QString();
    // Only the exact value "0" counts; any other value still gets the advice.
    if (profileValue(driver, "Threading", "ODBCINST.INI") == QLatin1String("0"))
        return QString();
    return QStringLiteral("the driver entry [%1] of odbcinst.ini (odbcinst -j names the file) has no Threading=0: "
                          "add it, so that a call the station gave up does not hold up the next one")
        .arg(driver);
}

} // namespace FreeTdsConfig
