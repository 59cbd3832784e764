// artwork OUTPUT_FOLDER: draws every picture file the station loads and
// writes them into OUTPUT_FOLDER (the run folder's images/).

#include "catalog.h"
#include "style.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: artwork OUTPUT_FOLDER\n");
    return 2;
  }
  // No window is ever shown: draw off screen whatever the environment says.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  QString error;
  if (!artwork::loadFonts(&error)) {
    std::fprintf(stderr, "artwork: %s\n", qPrintable(error));
    return 1;
  }
  const int written = artwork::generate(QString::fromLocal8Bit(argv[1]), &error);
  if (written < 0) {
    std::fprintf(stderr, "artwork: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("artwork: %d pictures written to %s\n", written, argv[1]);
  return 0;
}
