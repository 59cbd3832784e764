/*
 * Writes finished pictures to disk: JPEG through Qt's image writer at quality 92, and GIF through
 * giflib. For GIF, toIndexed first cuts the picture down to at most 256 averaged colours plus one
 * index per pixel. writeGif then pads that palette to a power-of-two table, writes the descriptors
 * and one line per row, and closes the file and frees the table on every path after they are
 * created. Both writers return false on failure and, if error isn't null, store a message that
 * starts with the path.
 */
#include "writers.h"

#include <QImageWriter>

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>

namespace artwork {

bool writeJpeg(const QImage& image, const QString& path, QString* error) {
  QImageWriter writer(path, "jpeg");
  writer.setQuality(92);
  // Converting to RGB32 discards any alpha channel before encoding.
  if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
    if (error) *error = path + QStringLiteral(": ") + writer.errorString();
    return false;
  }
  return true;
}

IndexedImage toIndexed(const QImage& source) {
  const QImage img = source.convertToFormat(QImage::Format_RGB32);
  IndexedImage out;
  out.width = img.width();
  out.height = img.height();

  // Find the finest grid on which the picture has at most 256 colours.
  struct Sum { std::uint64_t r = 0, g = 0, b = 0, n = 0; };
  std::map<std::uint32_t, Sum> buckets;
  // Starts with exact colours. Each pass drops one more low bit per channel, halving the grid. At
  // 8 dropped bits every key is 0, so a non-empty picture always ends the search with one bucket
  // at most.
  int dropBits = 0;
  auto keyOf = [&](QRgb c, int drop) {
    const std::uint32_t r = static_cast<std::uint32_t>(qRed(c)) >> drop;
    const std::uint32_t g = static_cast<std::uint32_t>(qGreen(c)) >> drop;
    const std::uint32_t b = static_cast<std::uint32_t>(qBlue(c)) >> drop;
    // The three reduced channels are packed into one 24-bit key.
    return (r << 16) | (g << 8) | b;
  };
  for (; dropBits <= 8; ++dropBits) {
    buckets.clear();
    for (int y = 0; y < img.height(); ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        Sum& s = buckets[keyOf(line[x], dropBits)];
        s.r += qRed(line[x]);
        s.g += qGreen(line[x]);
        s.b += qBlue(line[x]);
        ++s.n;
      }
    }
    if (buckets.size() <= 256) break;
  }
  for (const auto& [key, s] : buckets) {
    (void)key;
    // Each palette entry is the rounded mean of the real pixels in its bucket. For example, reds
    // 10 and 13 give (23 + 1) / 2 = 12.
    out.palette.push_back(qRgb(static_cast<int>((s.r + s.n / 2) / s.n),
                               static_cast<int>((s.g + s.n / 2) / s.n),
                               static_cast<int>((s.b + s.n / 2) / s.n)));
  }

  // Each pixel takes its bucket's entry: the nearest of the merged colours.
  std::map<std::uint32_t, unsigned char> indexOf;
  // std::map visits keys in ascending order, the same order the palette loop used, so index k
  // matches palette[k]. With at most 256 buckets, every index fits in an unsigned char.
  unsigned char i = 0;
  for (const auto& [key, s] : buckets) {
    (void)s;
    indexOf[key] = i++;
  }
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      out.pixels[static_cast<size_t>(y) * out.width + x] = indexOf[keyOf(line[x], dropBits)];
  }
  return out;
}

bool writeGif(const QImage& image, const QString& path, QString* error) {
  const IndexedImage indexed = toIndexed(image);
  // GIF colour tables hold a power of two entries, at least 2.
  int tableSize = 2;
  while (tableSize < static_cast<int>(indexed.palette.size())) tableSize *= 2;
  // bits is log2 of the table size: 100 colours give a 128-entry table and 7 bits, and a single
  // colour gives 2 entries and 1 bit.
  int bits = 1;
  while ((1 << bits) < tableSize) ++bits;

  auto fail = [&](const QString& what, int code) {
    if (error) *error = path + QStringLiteral(": ") + what + QStringLiteral(" (") +
                        QString::fromLatin1(GifErrorString(code)) + QStringLiteral(")");
    return false;
  };

  ColorMapObject* map = GifMakeMapObject(tableSize, nullptr);
  if (!map) return fail(QStringLiteral("no memory for the colour table"), E_GIF_ERR_NOT_ENOUGH_MEM);
  for (int k = 0; k < tableSize; ++k) {
    // Table entries beyond the palette are filled with black.
    const QRgb c = k < static_cast<int>(indexed.palette.size()) ? indexed.palette[k] : qRgb(0, 0, 0);
    map->Colors[k].Red = static_cast<GifByteType>(qRed(c));
    map->Colors[k].Green = static_cast<GifByteType>(qGreen(c));
    map->Colors[k].Blue = static_cast<GifByteType>(qBlue(c));
  }

  int code = 0;
  const QByteArray name = path.toLocal8Bit();
  // Passing false skips the existence test, so an existing file is overwritten.
  GifFileType* gif = EGifOpenFileName(name.constData(), false, &code);
  if (!gif) {
    GifFreeMapObject(map);
    return fail(QStringLiteral("cannot create file"), code);
  }
  // One global colour table with background index 0, and one non-interlaced image covering the
  // whole screen with no local table.
  bool ok = EGifPutScreenDesc(gif, indexed.width, indexed.height, bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, indexed.width, indexed.height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(indexed.width));
  for (int y = 0; ok && y < indexed.height; ++y) {
    std::copy_n(indexed.pixels.begin() + static_cast<std::ptrdiff_t>(y) * indexed.width, indexed.width,
                line.begin());
    ok = EGifPutLine(gif, line.data(), indexed.width) == GIF_OK;
  }
  // The error code is read before EGifCloseFile, because closing frees the gif structure.
  const int writeError = gif->Error;
  int closeCode = 0;
  const bool closed = EGifCloseFile(gif, &closeCode) == GIF_OK;
  GifFreeMapObject(map);
  // A write error takes precedence over a close error in the message.
  if (!ok) return fail(QStringLiteral("write failed"), writeError);
  if (!closed) return fail(QStringLiteral("close failed"), closeCode);
  return true;
}

}  // namespace artwork
