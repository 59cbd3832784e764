/*
 * Builds the station's ODBC connection strings, gives a desktop-database string for an empty
 * g_Conn_String, and reads the PWD value back out of a string. Values that could split a key=value
 * pair are brace-quoted on the way in, and password() undoes that quoting on the way out, so the
 * two agree on the format.
 */
#include "db/connection_string.h"

#include <QDir>

QString g_Conn_String;

namespace ConnectionString {

namespace {

QString attributeValue(const QString& value)
{
    const bool needsBraces = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{'))
        || value.contains(QLatin1Char('}')) || value.startsWith(QLatin1Char(' '))
        || value.endsWith(QLatin1Char(' '));
    if (!needsBraces)
        return value;
    QString escaped = value;
    // "a;b}" becomes "{a;b}}}": the inner "}" is doubled, then the whole is wrapped.
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

} // namespace

QString build(const QString& dataSource, const QString& user, const QString& password)
{
    return QStringLiteral("DSN=") + attributeValue(dataSource) + QStringLiteral(";UID=") + attributeValue(user)
        + QStringLiteral(";PWD=") + attributeValue(password) + QStringLiteral(";QuotedID=No");
}

QString fallback()
{
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    const QString file = QDir::toNativeSeparators(QDir::current().filePath(QStringLiteral("station.mdb")));
    return QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb)}; ") + QStringLiteral("DBQ=") + file
        + QStringLiteral("; ") + QStringLiteral("DefaultDIR=") + folder + QStringLiteral("; ");
}

QString password(const QString& connectionString)
{
    // Walk key=value pairs, honouring braced values.
    qsizetype i = 0;
    const qsizetype n = connectionString.size();
    while (i < n) {
        const qsizetype eq = connectionString.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = connectionString.mid(i, eq - i).trimmed();
        QString value;
        qsizetype j = eq + 1;
        // A braced value ends at a single "}"; "}}" stands for one "}". "PWD={x}}y};UID=u" gives
        // "x}y". Text after the closing brace up to the next ";" is skipped.
        if (j < n && connectionString.at(j) == QLatin1Char('{')) {
            ++j;
            while (j < n) {
                if (connectionString.at(j) == QLatin1Char('}')) {
                    if (j + 1 < n && connectionString.at(j + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += connectionString.at(j++);
            }
            const qsizetype semi = connectionString.indexOf(QLatin1Char(';'), j);
            j = semi < 0 ? n : semi;
        } else {
            const qsizetype semi = connectionString.indexOf(QLatin1Char(';'), j);
            const qsizetype end = semi < 0 ? n : semi;
            value = connectionString.mid(j, end - j);
            j = end;
        }
        // Keys are trimmed and compared without case, and the first PWD found wins.
        if (key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0)
            return value;
        // Steps past the ";"; when j reached the end, the loop ends.
        i = j + 1;
    }
    return QString();
}

void applyFallback()
{
    if (g_Conn_String.isEmpty())
        g_Conn_String = fallback();
}

} // namespace ConnectionString
