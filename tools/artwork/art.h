#pragma once
// Drawing functions of every picture family. Each returns the finished
// picture at its display size; none touches the file system.

#include <QImage>
#include <QString>

namespace artwork {

// Login screen, header bar.
QImage drawSplash();
QImage drawHeaderBack();
QImage drawPadlock();
QImage drawIso();

// On-screen keyboard.
QImage drawKeyboard();

// Dialog panels.
QImage drawAlert();
QImage drawYesNo();
QImage drawSearch();
QImage drawPriorityDialog();

// Rack screen buttons. `state` is "on"/"off" for priorities, "idle"/"on"
// for save; `word` is a priority word or a navigation tag.
QImage drawPriorityButton(const QString& word, bool on);
QImage drawAllPrioritiesButton();
QImage drawNavButton(const QString& tag);
QImage drawSaveButton(const QString& state);
QImage drawExitButton();
QImage drawRackPointer();

// Testing screen buttons, indicators, panels.
QImage drawFieldButton(int index, const QString& state);
QImage drawCameraButton(const QString& which, const QString& state);  // "pic" or "view"
QImage drawAllNormalButton(const QString& group, const QString& state); // "Visual" or "Spat"
QImage drawIndicator(QChar letter, const QString& state);
QImage drawScreeningPanel();
QImage drawWaterPanel();
QImage drawCameraPanel();

// Rating reference pictures. `kind` names the family (see ratings.cpp),
// `level` the index on its scale, `code` the text printed on it.
QImage drawRating(const QString& kind, int level, const QString& code);

// Field names of the ten field buttons, in index order.
QString fieldButtonName(int index);

}  // namespace artwork
