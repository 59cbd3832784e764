/*
 * Gathers a stored photograph's provenance from the capture's attribution and records it in two
 * places. keep fills a StationRecord::Photograph entry and an EXIF Provenance from the same
 * CaptureProvenance, annotates the JPEG, hashes the file as it then lies, and hands the entry to
 * StationRecord::keep. followKept later points that entry at the kept copy, with the copy's
 * digest. recordOf finds an entry again through the unique identifier read from the JPEG's EXIF.
 * Record failures are logged, never thrown.
 */
#include "testing/photograph_provenance.h"

#include "common/settings.h"
#include "testing/photograph_exif.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#ifndef STATION_VERSION
// The version text used when the build does not define one.
#define STATION_VERSION "development"
#endif

Q_LOGGING_CATEGORY(lcPhotographProvenance, "station.images.provenance")

namespace PhotographProvenance {

namespace {
// EXIF's unique image identifier holds 32 hexadecimal digits: the start of
// the bitmap's SHA-256, which finds the photograph's entry in the record.
constexpr int kUniqueIdDigits = 32;
} // namespace

QString software()
{
    return QStringLiteral("screening station %1").arg(QLatin1String(STATION_VERSION));
}

QString cameraName(const QString& view)
{
    const StationSettings& settings = Settings::current();
    // Only "COLOR" selects camera 1; every other view, "BOTTOM" included, selects camera 0.
    const int number = view == QLatin1String("COLOR") ? 1 : 0;
    const QString& device = settings.cameraDevices.at(static_cast<std::size_t>(number));
    const QString camera = QStringLiteral("%1 camera %2").arg(settings.cameraBackend).arg(number);
    // For example, backend "qt", camera 1 and device "/dev/video2" give "qt camera 1
    // (/dev/video2)", and with no device just "qt camera 1".
    return device.isEmpty() ? camera : camera + QStringLiteral(" (") + device + QLatin1Char(')');
}

QString sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read error gives "" rather than the digest of a partial file.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

void keep(const CaptureProvenance& capture, const QString& view, const QString& photograph,
          const QString& bitmapSha256, const QString& keptEarlier)
{
    StationRecord::Photograph entry;
    // Copies the Attribution part of the capture into the entry; the lines after it fill the
    // fields Attribution lacks.
    static_cast<Attribution&>(entry) = capture;
    entry.captured = capture.captured;
    entry.file = QFileInfo(photograph).fileName();
    entry.keptEarlier = keptEarlier.isEmpty() ? QString() : QFileInfo(keptEarlier).fileName();
    entry.view = view;
    entry.camera = cameraName(view);
    entry.bitmapSha256 = bitmapSha256;

    PhotographExif::Provenance exif;
    exif.captured = capture.captured;
    exif.artist = QStringLiteral("%1 (%2)").arg(capture.employeeName, capture.employeeNumber);
    exif.description = QStringLiteral("work order %1, lab id %2, run %3, view %4")
                           .arg(capture.workOrder, capture.labId)
                           .arg(capture.run)
                           .arg(view);
    exif.camera = entry.camera;
    exif.station = hostComputer(capture.host, capture.station);
    exif.software = software();
    // The first 32 of the 64 hex digits of the bitmap's digest; recordOf later looks the entry up
    // by this value.
    exif.uniqueId = bitmapSha256.left(kUniqueIdDigits);
    QString why;
    entry.annotated = PhotographExif::annotate(photograph, exif, &why);
    if (!entry.annotated) {
        entry.annotationFailure = why.isEmpty() ? QStringLiteral("not annotated") : why;
        qCWarning(lcPhotographProvenance).noquote()
            << "photograph" << photograph << "is kept without its provenance:" << entry.annotationFailure;
    }
    // The JPEG as it now lies on the share: its digest checks the file for
    // good, under this name or, after a later capture, under its kept name.
    entry.jpegSha256 = sha256(photograph);
    try {
        StationRecord::keep(entry);
    } catch (const std::exception& failure) {
        qCCritical(lcPhotographProvenance).noquote()
            << "photograph" << photograph << "is not in the station's record:" << failure.what();
    }
}

void followKept(const QString& photograph, const QString& kept)
{
    try {
        // An unreadable kept copy gives an empty digest here.
        StationRecord::photographKept(QFileInfo(photograph).fileName(), QFileInfo(kept).fileName(), sha256(kept));
    } catch (const std::exception& failure) {
        qCCritical(lcPhotographProvenance).noquote()
            << "the record's entry of" << photograph << "does not name its kept copy" << kept << ":" << failure.what();
    }
}

QString hostComputer(const QString& host, const QString& station)
{
    return host.isEmpty() ? station : QStringLiteral("%1 (%2)").arg(host, station);
}

std::optional<StationRecord::Photograph> recordOf(const QString& photograph)
{
    return StationRecord::photographOf(PhotographExif::read(photograph).uniqueId);
}

} // namespace PhotographProvenance
