#pragma once

#include <QObject>

class QEvent;

// The idle lock counts a person's every touch and key as activity: watching
// the whole application, each press, release, touch, key or wheel turn on
// any screen or dialog starts a new idle period (g_Last_Activity) while a
// technician is logged in (ACTIVE). Moves of a pointer alone do not count.
// Input a database wait drops never reaches the screens and is not counted.
class IdleActivity : public QObject {
public:
    explicit IdleActivity(QObject* parent);
    // Whether the event is a person's touch or key as counted above.
    static bool counts(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
