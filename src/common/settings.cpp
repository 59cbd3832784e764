/*
 * Reads a station's settings file into a StationSettings and keeps one process-wide copy, which
 * Settings::current returns and Settings::install replaces. load checks in order that the file
 * exists and is readable, that its bytes are UTF-8 text made of section, key=value and comment
 * lines, and that QSettings parses it. It then reads each key over its default and refuses values
 * the station cannot use. The derived paths (share folder, converter, pictures) are worked out on
 * each call from the stored strings.
 */
#include "common/settings.h"

#include "common/station_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace {
// A function-local static built from the defaults on first use, so current() answers before any
// install.
StationSettings& instance()
{
    static StationSettings settings;
    return settings;
}

// An absent key gives the fallback. A line such as user=a,b comes back from QSettings as the list
// a, b and is joined again into a,b.
QString text(QSettings& ini, const char* key, const QString& fallback)
{
    const QVariant value = ini.value(QLatin1String(key));
    if (!value.isValid())
        return fallback;
    // A value holding a comma is read by QSettings as a list; keep it whole.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// QSettings passes over what it cannot read. A settings file holding
// anything but text lines of sections, keys and comments (a file damaged
// or overwritten with something else) is refused instead, with the line.
void checkIniText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StationError(QStringLiteral("The settings file %1 cannot be read.").arg(QFileInfo(path).absoluteFilePath()));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    const QString where = QFileInfo(path).absoluteFilePath();
    // Any byte below 0x20 other than tab, carriage return and line feed marks the file as not
    // text, even when it decodes as UTF-8; a NUL byte, for example, does.
    const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
    if (utf8.hasError() || control)
        throw StationError(QStringLiteral("The settings file %1 is not a text file.").arg(where));
    // Lines are judged after trimming. A line passes if it is empty, a ';' or '#' comment,
    // bracketed, or holds '=' anywhere, so a= passes while abc fails with its 1-based line number.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const bool fine = line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))
            || (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            || line.contains(QLatin1Char('='));
        if (!fine)
            throw StationError(QStringLiteral("The settings file %1 is not a valid settings file: line %2 is neither "
                                              "a [section], a key=value nor a comment.")
                                   .arg(where)
                                   .arg(n + 1));
    }
}
// A settings file that is there but closed to this account: the file holds
// the database password, so only its owner and its group read it. Says
// which group the account must join.
QString unreadableBecauseOfPermission(const QFileInfo& info)
{
    // The account is the effective user. When getpwuid finds no entry, its numeric id is shown
    // instead, just as numeric owner and group ids stand in for unknown names.
    const passwd* account = ::getpwuid(::geteuid());
    const QString name = account ? QString::fromLocal8Bit(account->pw_name) : QString::number(::geteuid());
    const QString group = info.group().isEmpty() ? QString::number(info.groupId()) : info.group();
    return QStringLiteral("The settings file %1 cannot be read by the account %2: a matter of permission. It holds the "
                          "database password and is readable only by %3 and the members of the group %4. Add the "
                          "account to that group (sudo adduser %2 %4); it counts from the account's next login.")
        .arg(info.absoluteFilePath(), name, info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner(), group);
}

} // namespace

QString StationSettings::imageShareFolder() const
{
    QString folder = QDir::fromNativeSeparators(imageShare);
    // For example, the share /mnt/img gives /mnt/img/; an empty share stays empty, with no
    // separator added.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QDir::toNativeSeparators(folder);
}

QString StationSettings::converterProgram() const
{
    if (!converter.isEmpty())
        return converter;
    // With converter unset and the share /mnt/img, this gives /mnt/img/pictview32/pvw32con; with
    // an empty share, it gives the relative pictview32/pvw32con.
    return QDir::toNativeSeparators(QDir::fromNativeSeparators(imageShareFolder()) + QStringLiteral("pictview32/pvw32con"));
}

QString StationSettings::picturesFolder() const
{
    const QString folder = imagesFolder.isEmpty() ? QDir::current().filePath(QStringLiteral("images")) : imagesFolder;
    return QDir(folder).absolutePath() + QLatin1Char('/');
}

StationSettings StationSettings::load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw StationError(QStringLiteral("The settings file %1 is missing.").arg(info.absoluteFilePath()));
    // A regular file that exists but cannot be read is reported as a permission matter; a folder
    // or other non-file gets the plainer message below.
    if (info.isFile() && !info.isReadable())
        throw StationError(unreadableBecauseOfPermission(info));
    if (!info.isFile() || !info.isReadable())
        throw StationError(QStringLiteral("The settings file %1 cannot be read.").arg(info.absoluteFilePath()));

    checkIniText(path);
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw StationError(QStringLiteral("The settings file %1 is not a valid settings file.").arg(info.absoluteFilePath()));

    StationSettings s;
    // Each key starts from the member's default, so an absent key keeps it. Most values are
    // trimmed, but user and password are kept exactly as written.
    s.dataSource = text(ini, "database/dsn", s.dataSource).trimmed();
    s.user = text(ini, "database/user", s.user);
    s.password = text(ini, "database/password", s.password);
    s.imageShare = text(ini, "images/share", s.imageShare).trimmed();
    s.converter = text(ini, "images/converter", s.converter).trimmed();
    s.documentServer = text(ini, "documents/server", s.documentServer).trimmed();
    s.browser = text(ini, "documents/browser", s.browser).trimmed();
    s.cameraBackend = text(ini, "camera/backend", s.cameraBackend).trimmed().toLower();
    s.cameraDevices[0] = text(ini, "camera/device0", QString()).trimmed();
    s.cameraDevices[1] = text(ini, "camera/device1", QString()).trimmed();

    const QString tpp = text(ini, "display/twips_per_pixel", QString()).trimmed();
    if (!tpp.isEmpty()) {
        bool ok = false;
        s.twipsPerPixel = tpp.toDouble(&ok);
        if (!ok || s.twipsPerPixel < 0)
            throw StationError(QStringLiteral("station.ini: display/twips_per_pixel must be 0 (from the screen) or a positive number, not \"%1\".").arg(tpp));
    }
    const QString keptDays = text(ini, "record/kept_days", QString()).trimmed();
    if (!keptDays.isEmpty()) {
        bool ok = false;
        // For example, 30 gives 30 days and 0 keeps records for ever, while -5 or 1.5 throws,
        // since toInt refuses a decimal.
        s.recordKeptDays = keptDays.toInt(&ok);
        if (!ok || s.recordKeptDays < 0)
            throw StationError(QStringLiteral("station.ini: record/kept_days must be 0 (for ever) or a number of days, not \"%1\".").arg(keptDays));
    }
    s.recordFolder = text(ini, "record/folder", QString()).trimmed();
    // These checks are needed despite the defaults, because a key written with an empty value,
    // such as dsn=, clears its default. The backend was lowercased above, so Qt passes as qt.
    if (s.dataSource.isEmpty())
        throw StationError(QStringLiteral("station.ini: database/dsn names no data source."));
    if (s.cameraBackend != QLatin1String("qt") && s.cameraBackend != QLatin1String("synthetic"))
        throw StationError(QStringLiteral("station.ini: camera/backend must be \"qt\" or \"synthetic\", not \"%1\".").arg(s.cameraBackend));
    if (s.browser.isEmpty())
        throw StationError(QStringLiteral("station.ini: documents/browser names no program."));
    return s;
}

namespace Settings {
const StationSettings& current()
{
    return instance();
}

// Replaces the whole shared copy in place, so references already taken from current() see the new
// values.
void install(const StationSettings& settings)
{
    instance() = settings;
}
} // namespace Settings
