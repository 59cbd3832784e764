#pragma once

#include <QPixmap>
#include <QString>

class Picture;

// The pictures of the images folder (buttons, indicators, the rating
// panel's reference pictures) are decoded once and kept: a touch on a field
// button shows up to nine of them, and decoding them on every touch would
// make the panel lag behind the finger. An entry is decoded again when its
// file changed (time or size). Photographs are not kept: they change.
namespace PictureCache {

// The decoded picture, or a null pixmap when the file is missing or cannot
// be read (logged).
QPixmap pixmap(const QString& path);

// Shows the picture in a picture control; a missing picture leaves the
// control empty. True when a picture is shown.
bool show(Picture* target, const QString& path);

// Forgets every decoded picture (tests, benchmarks).
void clear();

} // namespace PictureCache
