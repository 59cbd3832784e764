#include "common/busy_indicator.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {
std::unique_ptr<BusyIndicator>& instance()
{
    static std::unique_ptr<BusyIndicator> indicator = std::make_unique<NoBusyIndicator>();
    return indicator;
}
} // namespace

BusyIndicator& BusyIndicator::current()
{
    return *instance();
}

std::unique_ptr<BusyIndicator> BusyIndicator::install(std::unique_ptr<BusyIndicator> indicator)
{
    std::unique_ptr<BusyIndicator> previous = std::move(instance());
    instance() = std::move(indicator);
    return previous;
}

OverlayBusyIndicator::~OverlayBusyIndicator()
{
    hide();
}

void OverlayBusyIndicator::show(const QString& text)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!m_cursor) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursor = true;
    }
    if (!m_panel) {
        // A tool tip window stays above the full-screen windows and never
        // takes the focus from the screen that is waiting.
        m_panel = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_panel->setObjectName(QStringLiteral("BusyIndicator"));
        m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_panel->setAlignment(Qt::AlignCenter);
        m_panel->setMargin(24);
        QFont font = m_panel->font();
        font.setPointSize(16);
        font.setBold(true);
        m_panel->setFont(font);
        m_panel->setStyleSheet(QStringLiteral("QLabel { background: rgb(23, 49, 74); color: rgb(233, 176, 25); "
                                              "border: 3px solid rgb(87, 99, 110); }"));
    }
    m_panel->setText(text);
    m_panel->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place = m_panel->rect();
        place.moveCenter(screen->geometry().center());
        m_panel->move(place.topLeft());
    }
    m_panel->show();
    m_panel->raise();
}

void OverlayBusyIndicator::hide()
{
    delete m_panel.data();
    if (m_cursor && QCoreApplication::instance()) {
        QGuiApplication::restoreOverrideCursor();
    }
    m_cursor = false;
}

ScopedRecordingBusyIndicator::ScopedRecordingBusyIndicator()
{
    auto recording = std::make_unique<RecordingBusyIndicator>();
    m_recording = recording.get();
    m_previous = BusyIndicator::install(std::move(recording));
}

ScopedRecordingBusyIndicator::~ScopedRecordingBusyIndicator()
{
    BusyIndicator::install(std::move(m_previous));
}
