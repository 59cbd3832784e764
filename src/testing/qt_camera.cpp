#include "testing/qt_camera.h"

#include "common/station_error.h"

#include <QLoggingCategory>
#include <QMediaDevices>

Q_LOGGING_CATEGORY(lcCamera, "station.camera")

int chooseVideoInput(const QList<VideoInput>& inputs, const QString& named, int number)
{
    if (named.isEmpty())
        return number >= 0 && number < inputs.size() ? number : -1;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (inputs.at(i).id == named || inputs.at(i).description == named)
            return static_cast<int>(i);
    }
    return -1;
}

QtCamera::QtCamera(std::array<QString, 2> deviceNames) : m_deviceNames(std::move(deviceNames))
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
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    QList<VideoInput> inputs;
    for (const QCameraDevice& device : devices)
        inputs.append({QString::fromUtf8(device.id()), device.description()});
    const QString named = number == 0 || number == 1 ? m_deviceNames[static_cast<std::size_t>(number)] : QString();
    const int place = number == 0 || number == 1 ? chooseVideoInput(inputs, named, number) : -1;
    if (place < 0) {
        qCWarning(lcCamera).noquote() << "no camera" << number
                                      << (named.isEmpty() ? QString() : QStringLiteral("(\"%1\")").arg(named)) << "among"
                                      << inputs.size() << "video inputs";
        return 0;
    }
    if (m_camera)
        m_camera->stop();
    m_lastFrame = QVideoFrame();
    m_camera = std::make_unique<QCamera>(devices.at(place));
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
std::unique_ptr<Camera> create(const QString& backend, const std::array<QString, 2>& deviceNames)
{
    if (backend == QLatin1String("synthetic"))
        return std::make_unique<SyntheticCamera>();
    return std::make_unique<QtCamera>(deviceNames);
}
} // namespace CameraBackends
