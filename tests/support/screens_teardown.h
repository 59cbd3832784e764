#pragma once

#include "common/forms.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

// Ends every screen a test made: destroys them, runs the deletions they left
// for the event loop, and joins the threads Qt scales pictures on while the
// application still lives (a pooled thread still winding down when the
// process ends shows as a leak).
inline void destroyAllScreens()
{
    Forms::destroyAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
}
