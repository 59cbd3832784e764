#pragma once

#include "bitmap.h"

#include <string>

// Writes an image as a baseline JPEG at `quality` (1 to 100), all or
// nothing: the picture is written under a temporary name beside `path` and
// renamed into place only when it is complete, so a reader never finds a
// half-written JPEG under the final name. Returns false with *error set;
// the temporary file is then removed and `path` is left as it was.
bool writeJpegAtomically(const Bitmap& image, const std::string& path, int quality, std::string* error);
