#pragma once

#include <QString>

// Which set of reference pictures the rating panels show: a SHA-256 (hex)
// over the name and content of every rating picture of the ten fields in the
// images folder, so a change of the reference set shows in the station's
// record of later saves. A picture missing from the folder counts as such.
namespace ReferencePictures {
QString digest(const QString& imagesFolder);
} // namespace ReferencePictures
