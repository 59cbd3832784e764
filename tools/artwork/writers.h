#pragma once
// Writing pictures: JPEG through Qt's image writer, GIF through giflib
// (Qt reads GIF but cannot write it). Both give the same bytes for the
// same picture on every run.

#include <QImage>
#include <QString>

#include <vector>

namespace artwork {

// Writes a JPEG at a fixed quality; returns false and sets error on failure.
bool writeJpeg(const QImage& image, const QString& path, QString* error);

// An indexed picture: one palette entry per colour, one index per pixel.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<QRgb> palette;               // at most 256 entries
  std::vector<unsigned char> pixels;       // width * height indexes
};

// Reduces a picture to at most 256 colours: exact when it has no more;
// otherwise colours are merged on a progressively coarser grid (7, 6, 5...
// bits per channel) until at most 256 cells remain; each cell's entry is the
// mean of its pixels and each pixel takes its cell's entry. Deterministic.
IndexedImage toIndexed(const QImage& image);

// Writes a single-frame GIF without transparency; false and error on failure.
bool writeGif(const QImage& image, const QString& path, QString* error);

}  // namespace artwork
