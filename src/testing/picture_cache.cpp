/*
 * Decoded pictures are kept in one process-wide hash keyed by path. Each entry holds the file's
 * modification time and size at decoding. pixmap reuses an entry only while both still match;
 * otherwise it decodes the file again with readPictureFile and replaces the entry. show puts the
 * result into a Picture control or clears the control.
 */
#include "testing/picture_cache.h"

#include "common/touch_widgets.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

namespace PictureCache {
namespace {

struct Entry {
    QDateTime modified;
    qint64 size = -1;
    QPixmap pixmap;
};

QHash<QString, Entry>& entries()
{
    // Created on first use and kept until clear() or the process ends.
    static QHash<QString, Entry> cache;
    return cache;
}

} // namespace

QPixmap pixmap(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        qCCritical(lcPictures).noquote() << "picture" << path << "is missing";
        // A vanished or unreadable file also drops its entry, so it is decoded afresh when it
        // returns.
        entries().remove(path);
        return QPixmap();
    }
    auto found = entries().constFind(path);
    // Both time and size must match, so a rewrite within the same timestamp but with a different
    // size still counts as a change.
    if (found != entries().constEnd() && found->modified == info.lastModified() && found->size == info.size())
        return found->pixmap;

    QString error;
    const QImage image = readPictureFile(path, &error);
    if (image.isNull()) {
        qCCritical(lcPictures).noquote() << "picture" << path << "cannot be read:" << error;
        entries().remove(path);
        return QPixmap();
    }
    Entry entry{info.lastModified(), info.size(), QPixmap::fromImage(image)};
    entries().insert(path, entry);
    return entry.pixmap;
}

bool show(Picture* target, const QString& path)
{
    const QPixmap picture = pixmap(path);
    if (picture.isNull()) {
        target->clearPicture();
        return false;
    }
    target->showPicture(picture, path);
    return true;
}

void clear()
{
    entries().clear();
}

} // namespace PictureCache
