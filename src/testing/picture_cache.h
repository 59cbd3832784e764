#pragma once

#include <QPixmap>
#include <QString>

class QLabel;

// The reference pictures of the rating panel are decoded once and kept: a
// touch on a field button shows up to seven of them, and decoding seven
// JPEG files on every touch would make the panel lag behind the finger. An
// entry is decoded again when its file changed (time or size).
namespace PictureCache {

// The decoded picture, or a null pixmap when the file is missing or cannot
// be read (logged).
QPixmap pixmap(const QString& path);

// Shows the picture in a label (stretched as the label is); a missing
// picture leaves the label empty. True when a picture is shown.
bool show(QLabel* target, const QString& path);

// Forgets every decoded picture (tests, benchmarks).
void clear();

} // namespace PictureCache
