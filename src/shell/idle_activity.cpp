/*
 * Stamps g_Last_Activity with the clock's current time whenever a counted press, release, touch,
 * key or wheel event passes through while the station is ACTIVE.
 */
#include "shell/idle_activity.h"

#include "common/clock.h"
#include "shell/session_globals.h"

#include <QCoreApplication>
#include <QEvent>

IdleActivity::IdleActivity(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool IdleActivity::counts(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

bool IdleActivity::eventFilter(QObject* watched, QEvent* event)
{
    if (counts(*event) && g_Station_State == QLatin1String("ACTIVE"))
        g_Last_Activity = Clock::current().now();
    // The event always goes on to its target: the filter only observes, so no screen loses a touch
    // to the idle check.
    return QObject::eventFilter(watched, event);
}
