/*
 * Provides the installable camera slot, an atomic bitmap writer, a live view that paints frames
 * into a label over a widget, and SyntheticCamera, which draws pictures instead of reading
 * hardware. SyntheticCamera records each select and still in `calls`, draws a colour side view for
 * camera 1 and a bottom view for any other number, and stamps each frame with Clock::current().
 * attachView() puts a label on the given widget with a one-second timer that redraws it; passing
 * null, as the destructor does, removes both. ScopedSyntheticCamera installs one for a scope and
 * restores the previous camera afterwards.
 */
#include "common/camera.h"

#include "common/clock.h"
#include "common/seam.h"
#include "common/station_error.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTimer>

namespace {
using Instance = SeamInstance<Camera>;

// "CLR_01234567_01.bmp" -> "01234567".
QString captionFromPath(const QString& path)
{
    // completeBaseName drops only the last extension, so the prefix and the _01 suffix are cut
    // from the remaining name; a name with neither is returned unchanged.
    QString name = QFileInfo(path).completeBaseName();
    if (name.startsWith(QLatin1String("CLR_")) || name.startsWith(QLatin1String("BTM_")))
        name = name.mid(4);
    if (name.endsWith(QLatin1String("_01")))
        name.chop(3);
    return name;
}
} // namespace

Camera* Camera::installed()
{
    return Instance::get();
}

std::unique_ptr<Camera> Camera::install(std::unique_ptr<Camera> camera)
{
    return Instance::install(std::move(camera));
}

void writeBitmapAtomically(const QImage& image, const QString& path)
{
    if (image.isNull())
        throw StationError(QStringLiteral("The camera has no picture to write to %1.").arg(path));
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any earlier picture at path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw StationError(QStringLiteral("The picture %1 cannot be written: %2").arg(path, file.errorString()));
    if (!image.save(&file, "BMP")) {
        // Discards the partial temporary file before reporting the failure.
        file.cancelWriting();
        throw StationError(QStringLiteral("The picture %1 cannot be written.").arg(path));
    }
    if (!file.commit())
        throw StationError(QStringLiteral("The picture %1 cannot be written: %2").arg(path, file.errorString()));
}

void LiveView::attach(QWidget* view)
{
    // Removes the previous label before moving to the new widget; a null view leaves nothing
    // attached.
    delete m_picture;
    m_view = view;
    if (!view)
        return;
    m_picture = new QLabel(view);
    m_picture->setScaledContents(true);
    m_picture->setGeometry(view->rect());
    m_picture->show();
}

void LiveView::show(const QImage& frame)
{
    if (!m_picture || !m_view)
        return;
    // Resized on every frame, so the picture follows the widget when it changes size.
    m_picture->setGeometry(m_view->rect());
    m_picture->setPixmap(QPixmap::fromImage(frame));
}

SyntheticCamera::SyntheticCamera(int cameras)
    : m_cameras(cameras)
{
}

SyntheticCamera::~SyntheticCamera()
{
    attachView(nullptr);
}

int SyntheticCamera::selectCamera(int number)
{
    // Every request is recorded, including one that is refused.
    calls << QStringLiteral("select %1").arg(number);
    // Numbers run from 0 to cameras - 1: with two cameras, asking for 2 answers 0 and keeps the
    // current selection.
    if (number < 0 || number >= m_cameras)
        return 0;
    m_selected = number;
    redraw();
    return 1;
}

void SyntheticCamera::writeStill(const QString& path)
{
    calls << QStringLiteral("still ") + QFileInfo(path).fileName();
    // failStill lets a test force this error, and a camera count of 0 always fails.
    if (failStill || m_cameras == 0)
        throw StationError(QStringLiteral("The camera did not answer."));
    writeBitmapAtomically(frame(m_selected, captionFromPath(path), Clock::current().now()), path);
}

void SyntheticCamera::attachView(QWidget* view)
{
    // The old timer goes first, so two timers never redraw the same view.
    delete m_timer;
    m_live.attach(view);
    if (!view)
        return;
    // The clock on the live picture moves once a second.
    m_timer = new QTimer(view);
    m_timer->setInterval(1000);
    QObject::connect(m_timer, &QTimer::timeout, view, [this] { redraw(); });
    m_timer->start();
    redraw();
}

void SyntheticCamera::redraw()
{
    QWidget* view = m_live.view();
    if (!view)
        return;
    // A view not yet laid out has an empty size, so a 320 by 240 frame is drawn instead.
    const QSize size = view->size().isEmpty() ? QSize(320, 240) : view->size();
    m_live.show(frame(m_selected, QStringLiteral("live"), Clock::current().now(), size));
}

QImage SyntheticCamera::frame(int number, const QString& caption, const QDateTime& when, QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(28, 32, 36));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    const QColor oil(176, 112, 28);
    if (number == 1) {
        // Colour view: the bottle from the side, oil up to two thirds.
        const QRectF bottle(w * 0.38, h * 0.12, w * 0.24, h * 0.74);
        p.setPen(QPen(QColor(220, 220, 220), 3));
        p.setBrush(QColor(240, 240, 240, 40));
        p.drawRoundedRect(bottle, 12, 12);
        p.setBrush(QColor(60, 60, 200));
        p.drawRect(QRectF(w * 0.42, h * 0.05, w * 0.16, h * 0.08));
        QLinearGradient fill(bottle.topLeft(), bottle.bottomLeft());
        fill.setColorAt(0, oil.lighter(130));
        fill.setColorAt(1, oil.darker(150));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(bottle.adjusted(3, bottle.height() / 3, -3, -3), 10, 10);
    } else {
        // Bottom view: the oil seen through the bottle's floor, a few specks.
        const QPointF centre(w / 2, h / 2);
        const double r = std::min(w, h) * 0.36;
        QRadialGradient fill(centre, r);
        fill.setColorAt(0, oil.lighter(120));
        fill.setColorAt(1, oil.darker(170));
        p.setPen(QPen(QColor(210, 210, 210), 4));
        p.setBrush(fill);
        p.drawEllipse(centre, r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 30, 20));
        // Nine specks, radius 3 to 5 pixels from 3 + k % 3, at fixed positions, so every bottom
        // frame shows the same pattern.
        for (int k = 0; k < 9; ++k)
            p.drawEllipse(centre + QPointF(std::cos(k * 0.7) * r * 0.6, std::sin(k * 1.3) * r * 0.5), 3.0 + k % 3, 3.0 + k % 3);
    }
    p.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Text is an eighteenth of the height but at least 10 pixels: a frame 240 high gives 13.
    font.setPixelSize(std::max(10, size.height() / 18));
    p.setFont(font);
    const QString view = number == 1 ? QStringLiteral("COLOR") : QStringLiteral("BOTTOM");
    p.drawText(QRectF(8, 4, w - 16, h / 8), Qt::AlignLeft | Qt::AlignTop, view + QStringLiteral("  ") + caption);
    p.drawText(QRectF(8, h - h / 8 - 4, w - 16, h / 8), Qt::AlignRight | Qt::AlignBottom,
               when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return image;
}

ScopedSyntheticCamera::ScopedSyntheticCamera(int cameras)
{
    auto camera = std::make_unique<SyntheticCamera>(cameras);
    m_camera = camera.get();
    m_previous = Camera::install(std::move(camera));
}

ScopedSyntheticCamera::~ScopedSyntheticCamera()
{
    Camera::install(std::move(m_previous));
}
