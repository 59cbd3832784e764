/*
 * Holds the process-wide busy indicator and implements the on-screen one. current() hands out
 * whatever was installed last, NoBusyIndicator until then, and install() swaps in a replacement
 * and returns the old one, which ScopedRecordingBusyIndicator uses to put the previous indicator
 * back when a test scope ends. OverlayBusyIndicator builds its panel on the first show() and
 * reuses it until hide() deletes it. m_giveUp, set by offerGiveUp(), decides whether the Stop
 * button shows and whether takesInput() lets events through.
 */
#include "common/busy_indicator.h"

#include "common/event_guard.h"
#include "common/seam.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace {
using Instance = SeamInstance<BusyIndicator, NoBusyIndicator>;
} // namespace

BusyIndicator& BusyIndicator::current()
{
    return *Instance::get();
}

std::unique_ptr<BusyIndicator> BusyIndicator::install(std::unique_ptr<BusyIndicator> indicator)
{
    return Instance::install(std::move(indicator));
}

OverlayBusyIndicator::~OverlayBusyIndicator()
{
    hide();
}

void OverlayBusyIndicator::show(const QString& text)
{
    // Without a widget application, as on a plain QCoreApplication, there is nothing to draw, so
    // the call does nothing, cursor included.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Qt stacks override cursors, so m_cursor makes repeated show() calls push only one, which
    // hide() pops.
    if (!m_cursor) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursor = true;
    }
    if (!m_panel) {
        // A tool tip window stays above the full-screen windows and never
        // takes the focus from the screen that is waiting.
        m_panel = new QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_panel->setObjectName(QStringLiteral("BusyIndicator"));
        m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_panel->setStyleSheet(QStringLiteral("QFrame#BusyIndicator { background: rgb(23, 49, 74); "
                                              "border: 3px solid rgb(87, 99, 110); } "
                                              "QLabel { color: rgb(233, 176, 25); } "
                                              "QPushButton { background: rgb(87, 99, 110); color: white; "
                                              "padding: 12px 24px; }"));
        auto* layout = new QVBoxLayout(m_panel);
        layout->setContentsMargins(24, 24, 24, 24);
        m_text = new QLabel(m_panel);
        m_text->setObjectName(QStringLiteral("BusyIndicatorText"));
        m_text->setAlignment(Qt::AlignCenter);
        QFont font = m_text->font();
        font.setPointSize(16);
        font.setBold(true);
        m_text->setFont(font);
        m_waited = new QLabel(m_panel);
        m_waited->setObjectName(QStringLiteral("BusyIndicatorWaited"));
        m_waited->setAlignment(Qt::AlignCenter);
        m_stop = new QPushButton(QStringLiteral("Stop waiting"), m_panel);
        m_stop->setObjectName(QStringLiteral("BusyIndicatorStop"));
        m_stop->setFocusPolicy(Qt::NoFocus);
        m_stop->setFont(font);
        m_stop->hide();
        // m_stop is the context object, so the connection ends with the button when hide() deletes
        // the panel.
        QObject::connect(m_stop, &QPushButton::clicked, m_stop, [this] {
            // The offer goes with the touch: the wait ends now.
            if (std::function<void()> giveUp = std::exchange(m_giveUp, {}))
                EventGuard::run("stop waiting", giveUp);
        });
        layout->addWidget(m_text);
        layout->addWidget(m_waited);
        layout->addWidget(m_stop, 0, Qt::AlignCenter);
    }
    m_text->setText(text);
    m_waited->clear();
    // The button follows an offer made before the panel existed as well as a current one.
    m_stop->setVisible(static_cast<bool>(m_giveUp));
    place();
    m_panel->show();
    m_panel->raise();
}

void OverlayBusyIndicator::place()
{
    // Fits the panel to its current text and button before centring it on the primary screen; with
    // no screen it stays where it is.
    m_panel->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place = m_panel->rect();
        place.moveCenter(screen->geometry().center());
        m_panel->move(place.topLeft());
    }
}

void OverlayBusyIndicator::showWaited(int seconds)
{
    if (!m_panel)
        return;
    // Minutes are unpadded and seconds padded to two digits: 125 seconds reads "Waited 2:05".
    m_waited->setText(QStringLiteral("Waited %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    place();
}

void OverlayBusyIndicator::offerGiveUp(std::function<void()> giveUp)
{
    // The offer is kept even with no panel, so a later show() displays the button.
    m_giveUp = std::move(giveUp);
    if (!m_panel)
        return;
    m_stop->setVisible(static_cast<bool>(m_giveUp));
    place();
}

bool OverlayBusyIndicator::takesInput(const QObject* receiver) const
{
    // Nothing passes while no way out is offered or no panel exists.
    if (!m_giveUp || !m_panel || !receiver)
        return false;
    // The panel's window gets an event first, then the widget under it.
    if (receiver == static_cast<const QObject*>(m_panel->windowHandle()))
        return true;
    for (const QObject* object = receiver; object; object = object->parent()) {
        if (object == m_panel.data())
            return true;
    }
    return false;
}

void OverlayBusyIndicator::hide()
{
    m_giveUp = {};
    // Out of reach first: its closing passes the input filter, which asks
    // takesInput() about it.
    QFrame* panel = m_panel.data();
    m_panel.clear();
    delete panel;
    // Restores only the cursor this indicator set, and only while an application exists, so the
    // destructor can still run after it is gone.
    if (m_cursor && QCoreApplication::instance()) {
        QGuiApplication::restoreOverrideCursor();
    }
    m_cursor = false;
}

ScopedRecordingBusyIndicator::ScopedRecordingBusyIndicator()
{
    // The raw pointer stays valid while the installed indicator lives, which is until the
    // destructor reinstalls the previous one.
    auto recording = std::make_unique<RecordingBusyIndicator>();
    m_recording = recording.get();
    m_previous = BusyIndicator::install(std::move(recording));
}

ScopedRecordingBusyIndicator::~ScopedRecordingBusyIndicator()
{
    BusyIndicator::install(std::move(m_previous));
}
