/*
 * Keeps the photograph already stored under a sample's name before a capture replaces it.
 * keepEarlier builds a time-stamped name with keptPath from captureTime, which uses the EXIF time
 * or else the file's modification time, and adds a count when that name is taken. It then copies
 * the file there. dropKeptIfUnreplaced runs after the conversion with the modification time noted
 * before it, and deletes the copy when the photograph did not change.
 */
#include "testing/kept_photographs.h"

#include "common/station_error.h"
#include "testing/photograph_exif.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeptPhotographs, "station.images.kept")

namespace KeptPhotographs {

QString keptPath(const QString& photograph, const QDateTime& captured)
{
    // The suffix test is case-sensitive, so "X.JPG" keeps its suffix and becomes
    // "X.JPG.<time>.jpg".
    const QString stem = photograph.endsWith(QLatin1String(".jpg")) ? photograph.chopped(4) : photograph;
    return stem + QLatin1Char('.') + captured.toLocalTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss"))
           + QStringLiteral(".jpg");
}

QDateTime captureTime(const QString& photograph)
{
    const QDateTime exif = PhotographExif::captureTime(photograph);
    return exif.isValid() ? exif : QFileInfo(photograph).lastModified();
}

QString keepEarlier(const QString& photograph)
{
    if (!QFileInfo::exists(photograph))
        return QString();
    const QString base = keptPath(photograph, captureTime(photograph));
    // Two captures within one second: the later kept copy gets a count.
    QString kept = base;
    // Starts at 2 because the bare name counts as the first: "S.T.jpg" is tried first, then
    // "S.T-2.jpg", "S.T-3.jpg", and so on, stopping at the first name not on disk.
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = base.chopped(4) + QStringLiteral("-%1.jpg").arg(n);
    if (!QFile::copy(photograph, kept))
        throw StationError(QStringLiteral("the earlier photograph %1 could not be kept as %2.")
                               .arg(QFileInfo(photograph).fileName(), QFileInfo(kept).fileName()));
    qCInfo(lcKeptPhotographs).noquote() << "earlier photograph kept as" << kept;
    return kept;
}

void dropKeptIfUnreplaced(const QString& kept, const QString& photograph, const QDateTime& before)
{
    if (kept.isEmpty())
        return;
    const QFileInfo now(photograph);
    // An unchanged modification time means the conversion left the file alone, so the copy
    // duplicates it. A changed or missing photograph keeps its copy.
    if (now.exists() && now.lastModified() == before)
        QFile::remove(kept);
}

} // namespace KeptPhotographs
