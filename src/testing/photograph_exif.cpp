/*
 * Reads and writes a photograph's provenance as EXIF tags through exiv2. annotate copies the JPEG
 * to a ".exif-tmp" sibling, writes all eight tags into that copy with write, and renames the copy
 * over the original; on any failure it removes the copy. read and captureTime go through readExif,
 * which turns a missing or unreadable file into empty EXIF data, so they return empty fields or an
 * invalid time and do not throw. captureTimeOf rebuilds the capture time from the original-time
 * tag and, when present, its offset tag.
 */
#include "testing/photograph_exif.h"

#include <QFile>
#include <QTimeZone>
#include <cstdio>

// exiv2 0.27's headers still name std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace PhotographExif {

namespace {
const char* const kDateTimeOriginal = "Exif.Photo.DateTimeOriginal";
const char* const kOffsetTimeOriginal = "Exif.Photo.OffsetTimeOriginal";
const char* const kArtist = "Exif.Image.Artist";
const char* const kDescription = "Exif.Image.ImageDescription";
const char* const kModel = "Exif.Image.Model";
const char* const kHostComputer = "Exif.Image.HostComputer";
const char* const kSoftware = "Exif.Image.Software";
const char* const kUniqueId = "Exif.Photo.ImageUniqueID";
// EXIF's date layout, with colons in the date part as well as the time.
const QString kExifTime = QStringLiteral("yyyy:MM:dd HH:mm:ss");

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// "+01:00": the offset from UTC the capture time was taken in.
QString offsetText(const QDateTime& time)
{
    const int seconds = time.offsetFromUtc();
    // The offset is split as an absolute value and its sign is written separately. For example,
    // -5400 seconds gives 90 minutes, which is written "-01:30".
    const int minutes = (seconds < 0 ? -seconds : seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString text(const Exiv2::ExifData& exif, const char* key)
{
    // A missing tag yields an empty string; read leaves such fields empty.
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end())
        return QString();
    return QString::fromStdString(it->toString()).trimmed();
}

Exiv2::ExifData readExif(const QString& jpeg)
{
    if (!QFile::exists(jpeg))
        return {};
    try {
        // exiv2 reports an unopenable or corrupt file by throwing; the catch turns that into empty
        // data.
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(jpeg).toStdString());
        image->readMetadata();
        return image->exifData();
    } catch (const std::exception&) {
        return {};
    }
}

// Writes the provenance into the file in place; throws when it cannot.
void write(const QString& jpeg, const Provenance& provenance)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(jpeg).toStdString());
    // Anything exiv2 does not identify as JPEG is refused before its metadata is touched; annotate
    // catches the error as a std::exception.
    if (image->mimeType() != "image/jpeg")
        throw Exiv2::Error(Exiv2::kerNotAJpeg);
    image->readMetadata();
    // Starts from the existing tags, so tags this code does not set survive; operator[] adds each
    // key or overwrites it.
    Exiv2::ExifData exif = image->exifData();
    exif[kDateTimeOriginal] = utf8(provenance.captured.toString(kExifTime));
    exif[kOffsetTimeOriginal] = utf8(offsetText(provenance.captured));
    exif[kArtist] = utf8(provenance.artist);
    exif[kDescription] = utf8(provenance.description);
    exif[kModel] = utf8(provenance.camera);
    exif[kHostComputer] = utf8(provenance.station);
    exif[kSoftware] = utf8(provenance.software);
    exif[kUniqueId] = utf8(provenance.uniqueId);
    image->setExifData(exif);
    image->writeMetadata();
}

QDateTime captureTimeOf(const Exiv2::ExifData& exif)
{
    QDateTime time = QDateTime::fromString(text(exif, kDateTimeOriginal), kExifTime);
    // With no valid original-time tag, the offset tag is ignored and the result is invalid.
    if (!time.isValid())
        return {};
    const QString offset = text(exif, kOffsetTimeOriginal);
    // Only the exact "±HH:MM" form is applied: "+01:00" gives 3600 seconds. Any other form leaves
    // the time as parsed, in local time.
    if (offset.size() == 6) {
        const int sign = offset.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int seconds = sign * (offset.mid(1, 2).toInt() * 3600 + offset.mid(4, 2).toInt() * 60);
        time.setTimeZone(QTimeZone(seconds));
    }
    return time;
}
} // namespace

bool annotate(const QString& jpeg, const Provenance& provenance, QString* why)
{
    // exiv2 rewrites a file in place; the share's readers must only ever see
    // a whole photograph, so a copy is annotated and renamed over it.
    const QString annotated = jpeg + QStringLiteral(".exif-tmp");
    // Clears a leftover copy from an earlier failed run, since QFile::copy does not overwrite an
    // existing file.
    QFile::remove(annotated);
    if (!QFile::copy(jpeg, annotated)) {
        if (why)
            *why = QStringLiteral("the photograph cannot be copied to %1").arg(annotated);
        return false;
    }
    try {
        write(annotated, provenance);
    } catch (const std::exception& failure) {
        QFile::remove(annotated);
        if (why)
            *why = QString::fromUtf8(failure.what());
        return false;
    }
    // std::rename replaces an existing target in one step, which QFile::rename refuses to do.
    if (std::rename(QFile::encodeName(annotated).constData(), QFile::encodeName(jpeg).constData()) != 0) {
        QFile::remove(annotated);
        if (why)
            *why = QStringLiteral("the annotated photograph cannot replace %1").arg(jpeg);
        return false;
    }
    return true;
}


Provenance read(const QString& jpeg)
{
    const Exiv2::ExifData exif = readExif(jpeg);
    Provenance p;
    p.captured = captureTimeOf(exif);
    p.artist = text(exif, kArtist);
    p.description = text(exif, kDescription);
    p.camera = text(exif, kModel);
    p.station = text(exif, kHostComputer);
    p.software = text(exif, kSoftware);
    p.uniqueId = text(exif, kUniqueId);
    return p;
}

QDateTime captureTime(const QString& jpeg)
{
    return captureTimeOf(readExif(jpeg));
}

} // namespace PhotographExif

#pragma GCC diagnostic pop
