/*
 * Lists the picture files the screens load, each with a name, an expected size, a format and a
 * drawing function, and writes them into a folder. build() registers the families in turn,
 * capturing each variant's parameters in a lambda so nothing is drawn until generate runs.
 * catalog() builds that list on its first call and keeps it in a function-local static. generate()
 * draws each picture, rejects one whose drawn size differs from its listed size, writes it as JPEG
 * or GIF, and stops at the first failure.
 */
#include "catalog.h"

#include "art.h"
#include "geometry.h"
#include "writers.h"

#include <QDir>

namespace artwork {

namespace {

// The braces follow Picture's member order: name, size, format, draw.
void add(std::vector<Picture>& list, const QString& name, QSize size, Format format,
         std::function<QImage()> draw) {
  list.push_back({name, size, format, std::move(draw)});
}

void addJpeg(std::vector<Picture>& list, const QString& name, QSize size, std::function<QImage()> draw) {
  add(list, name, size, Format::Jpeg, std::move(draw));
}

// The order of this list is the order in which generate draws and writes the files.
std::vector<Picture> build() {
  std::vector<Picture> list;

  // Login screen and header bar.
  addJpeg(list, "splash.jpg", splashSize(), drawSplash);
  addJpeg(list, "header_back.jpg", headerSize(), drawHeaderBack);
  addJpeg(list, "padlock.jpg", headerButtonSize(), drawPadlock);
  addJpeg(list, "iso.jpg", headerButtonSize(), drawIso);

  // Keyboard and dialogs.
  addJpeg(list, "keyboard.jpg", keyboardSize(), drawKeyboard);
  addJpeg(list, "alert.jpg", alertSize(), drawAlert);
  addJpeg(list, "alert_yesno.jpg", yesNoSize(), drawYesNo);
  addJpeg(list, "search.jpg", searchSize(), drawSearch);
  addJpeg(list, "priority.jpg", prioritySize(), drawPriorityDialog);

  // Rack screen. NORMAL has no button of its own on the rack screen; its
  // pictures exist so that a priority list holding it still finds a file.
  for (const char* word : {"RETEST", "RUSH", "URGENT", "CRITICAL", "NORMAL"}) {
    const QString w = QString::fromLatin1(word);
    for (bool on : {true, false})
      add(list, "bttn_" + w + (on ? "_on.gif" : "_off.gif"), rackButtonSize(), Format::Gif,
          [w, on] { return drawPriorityButton(w, on); });
  }
  // Like the priority buttons, the all-priorities button is written as a GIF; every other picture
  // is a JPEG.
  add(list, "bttn_PRIORITY.gif", rackButtonSize(), Format::Gif, drawAllPrioritiesButton);
  for (const char* tag : {"PREV", "NEXT", "FIND"}) {
    const QString t = QString::fromLatin1(tag);
    addJpeg(list, "bttn_nav_" + t + ".jpg", rackButtonSize(), [t] { return drawNavButton(t); });
  }
  for (const char* state : {"idle", "on"}) {
    const QString s = QString::fromLatin1(state);
    addJpeg(list, "bttn_save_" + s + ".jpg", saveButtonSize(), [s] { return drawSaveButton(s); });
  }
  addJpeg(list, "bttn_exit.jpg", exitButtonSize(), drawExitButton);
  addJpeg(list, "rack_ptr.jpg", rackPointerSize(), drawRackPointer);

  // Status indicators (testing screen and rack grid).
  for (QChar letter : {QChar('s'), QChar('w'), QChar('p')})
    for (const char* state : {"ready", "done"}) {
      const QString s = QString::fromLatin1(state);
      addJpeg(list, QStringLiteral("cs_") + letter + "_" + s + ".jpg", indicatorSize(),
              [letter, s] { return drawIndicator(letter, s); });
    }

  // Testing screen buttons and panels.
  for (int i = 0; i <= 9; ++i)
    for (const char* state : {"idle", "off", "on"}) {
      const QString s = QString::fromLatin1(state);
      addJpeg(list, QStringLiteral("bttn_ScrnField_%1_%2.jpg").arg(i).arg(s), fieldButtonSize(),
              [i, s] { return drawFieldButton(i, s); });
    }
  for (const char* which : {"pic", "view"})
    for (const char* state : {"idle", "off", "on"}) {
      const QString w = QString::fromLatin1(which), s = QString::fromLatin1(state);
      addJpeg(list, "bttn_cam_" + w + "_" + s + ".jpg", fieldButtonSize(),
              [w, s] { return drawCameraButton(w, s); });
    }
  // These groups come only in idle and on; no off picture is listed.
  for (const char* group : {"Visual", "Spat"})
    for (const char* state : {"idle", "on"}) {
      const QString g = QString::fromLatin1(group), s = QString::fromLatin1(state);
      addJpeg(list, "bttn_" + g + "_" + s + ".jpg", fieldButtonSize(),
              [g, s] { return drawAllNormalButton(g, s); });
    }
  addJpeg(list, "panel_scrn_opt.jpg", screeningPanelSize(), drawScreeningPanel);
  addJpeg(list, "panel_water_opt.jpg", waterPanelSize(), drawWaterPanel);
  addJpeg(list, "panel_camera.jpg", cameraPanelSize(), drawCameraPanel);

  // Rating reference pictures. The "normal" bottom view is named with
  // ".jpg" by some lists and ".JPG" by others: both spellings exist.
  const QSize rp = ratingPictureSize();
  for (const char* name : {"BTM_NORMAL.jpg", "BTM_NORMAL.JPG"})
    addJpeg(list, QString::fromLatin1(name), rp, [] { return drawRating("normal", 0, "NORMAL"); });
  // Index 0, NONE, is skipped by the loops below, which run k = 1..6. For example, k = 4 gives
  // BTM_SILT_MODER.jpg.
  const QStringList amount = {"NONE", "VLITE", "LIGHT", "LTMOD", "MODER", "MDHVY", "HEAVY"};
  const struct { const char* prefix; const char* kind; } metals[] = {
      {"BTM_WHITE_METAL_", "white_metal"}, {"BTM_BABBITT_", "babbitt"},
      {"BTM_PRECIP_", "precip"}, {"BTM_SILT_", "silt"}};
  for (const auto& m : metals)
    for (int k = 1; k <= 6; ++k) {
      const QString kind = QString::fromLatin1(m.kind), code = amount[k];
      addJpeg(list, QString::fromLatin1(m.prefix) + code + ".jpg", rp,
              [kind, k, code] { return drawRating(kind, k, code); });
    }
  // The mat family's level 0 has its own file name, none_0.jpg. Levels 1–6 are mat_1 to mat_6,
  // with the amount code printed on each.
  addJpeg(list, "none_0.jpg", rp, [] { return drawRating("mat", 0, "NONE"); });
  for (int k = 1; k <= 6; ++k) {
    const QString code = amount[k];
    addJpeg(list, QStringLiteral("mat_%1.jpg").arg(k), rp, [k, code] { return drawRating("mat", k, code); });
  }
  // A file name and the printed code can differ: GLYCOL is the file name, GLYCL the printed text.
  const struct { const char* file; const char* code; } appear[] = {
      {"LAYRD", "LAYRD"}, {"MILKY", "MILKY"}, {"HAZY", "HAZY"}, {"GLYCOL", "GLYCL"}};
  for (int k = 1; k <= 4; ++k) {
    const QString code = QString::fromLatin1(appear[k - 1].code);
    addJpeg(list, "BTM_APPEAR_" + QString::fromLatin1(appear[k - 1].file) + ".JPG", rp,
            [k, code] { return drawRating("appear", k, code); });
  }
  const QStringList odor = {"NORML", "AMMON", "BURNT", "FREON", "SOLVT", "OTHER"};
  // k runs 1..5, so OTHER is drawn and NORML at index 0 is not.
  for (int k = 1; k <= 5; ++k) {
    const QString code = odor[k];
    addJpeg(list, "BTM_ODOR_" + code + ".JPG", rp, [k, code] { return drawRating("odor", k, code); });
  }
  // File names and printed codes differ here too: k = 3 writes BTM_WATER_1.JPG showing "1.0%".
  const struct { const char* file; const char* code; } water[] = {
      {".1", "0.1%"}, {".5", "0.5%"}, {"1", "1.0%"}, {"2", "2.0%"}, {"5", "5.0%"}, {"10", ">10%"}};
  for (int k = 1; k <= 6; ++k) {
    const QString code = QString::fromLatin1(water[k - 1].code);
    addJpeg(list, "BTM_WATER_" + QString::fromLatin1(water[k - 1].file) + ".JPG", rp,
            [k, code] { return drawRating("water", k, code); });
  }
  return list;
}

}  // namespace

const std::vector<Picture>& catalog() {
  // A function-local static, initialised once on the first call; later calls return the same list.
  static const std::vector<Picture> list = build();
  return list;
}

int generate(const QString& folder, QString* error) {
  QDir dir(folder);
  // mkpath(".") creates the folder and any missing parents, and succeeds if they already exist.
  if (!dir.mkpath(QStringLiteral("."))) {
    if (error) *error = QStringLiteral("cannot create folder ") + folder;
    return -1;
  }
  int written = 0;
  for (const Picture& pic : catalog()) {
    const QImage img = pic.draw();
    // Catches a drawing function that ignores its listed size before anything is written for that
    // picture. Files written earlier in the run stay in place.
    if (img.size() != pic.size) {
      if (error)
        *error = QStringLiteral("%1 drawn at %2x%3 instead of %4x%5")
                     .arg(pic.name).arg(img.width()).arg(img.height())
                     .arg(pic.size.width()).arg(pic.size.height());
      return -1;
    }
    const QString path = dir.filePath(pic.name);
    const bool ok = pic.format == Format::Jpeg ? writeJpeg(img, path, error) : writeGif(img, path, error);
    // The writer has already set the message; the count written so far is not reported.
    if (!ok) return -1;
    ++written;
  }
  return written;
}

}  // namespace artwork
