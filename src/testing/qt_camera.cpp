#include "testing/qt_camera.h"

#include "common/station_error.h"

#include <QLoggingCategory>
#include <QMediaDevices>

Q_LOGGING_CATEGORY(lcCamera, "station.camera")

QtCamera::QtCamera()
{
    m_session.setVideoSink(&m_sink);
    QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink, [this](const QVideoFrame& frame) { showFrame(frame); });
}

QtCamera::~QtCamera()
{
    if (m_camera)
        m_camera->stop();
}

int QtCamera::selectCamera(int number)
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (number < 0 || number >= inputs.size()) {
        qCWarning(lcCamera) << "no camera" << number << "among" << inputs.size() << "video inputs";
        return 0;
    }
    if (m_camera)
        m_camera->stop();
    m_lastFrame = QVideoFrame();
    m_camera = std::make_unique<QCamera>(inputs.at(number));
    m_session.setCamera(m_camera.get());
    m_camera->start();
    if (m_camera->error() != QCamera::NoError) {
        qCWarning(lcCamera).noquote() << "camera" << number << "did not start:" << m_camera->errorString();
        return 0;
    }
    m_selected = number;
    return 1;
}

void QtCamera::writeStill(const QString& path)
{
    if (!m_lastFrame.isValid())
        throw StationError(QStringLiteral("Camera %1 has not delivered a picture yet.").arg(m_selected));
    writeBitmapAtomically(m_lastFrame.toImage(), path);
}

void QtCamera::attachView(QWidget* view)
{
    m_live.attach(view);
}

void QtCamera::close()
{
    attachView(nullptr);
    if (m_camera)
        m_camera->stop();
}

void QtCamera::showFrame(const QVideoFrame& frame)
{
    m_lastFrame = frame;
    if (m_live.view())
        m_live.show(frame.toImage());
}

namespace CameraBackends {
std::unique_ptr<Camera> create(const QString& backend)
{
    if (backend == QLatin1String("synthetic"))
        return std::make_unique<SyntheticCamera>();
    return std::make_unique<QtCamera>();
}
} // namespace CameraBackends
