#pragma once
// The list of every picture file the station loads, with its size and how
// it is drawn. The generator writes exactly these files.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace artwork {

enum class Format { Jpeg, Gif };

struct Picture {
  QString name;                   // file name inside the images folder
  QSize size;                     // size the picture is drawn at
  Format format;
  std::function<QImage()> draw;
};

const std::vector<Picture>& catalog();

// Draws and writes every picture into `folder` (created when missing).
// Returns the number of files written; on the first failure returns -1 and
// sets `error`.
int generate(const QString& folder, QString* error);

}  // namespace artwork
