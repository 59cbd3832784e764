#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdio>

// Saves the whole screen as OUT/NAME once the screens have had time to
// settle, and says what it wrote; the documentation's pictures are taken
// with it.
inline bool snap(const QDir& out, const QString& name, int settleMs = 600)
{
    QTest::qWait(settleMs);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool saved = shot.save(out.filePath(name));
    std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "FAILED", qPrintable(out.filePath(name)), shot.width(), shot.height());
    return saved;
}
