/*
 * Drives two cameras through Qt Multimedia; each Stream owns its sink, capture session and
 * QCamera. selectCamera starts or keeps the chosen stream through startStreaming, which picks the
 * input with chooseVideoInput and the format with chooseVideoFormat. Each frame reaches takeFrame
 * through the sink, which stores it as lastFrame, counts it under m_framesMutex and wakes any
 * waiter. writeStill writes the selected stream's last frame, first waiting in waitForFirstFrame
 * when the stream runs but has no frame yet. lose clears the frame whenever a camera stops or
 * fails.
 */
#include "testing/qt_camera.h"

#include "common/interface_wait.h"
#include "common/station_error.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <chrono>

Q_LOGGING_CATEGORY(lcCamera, "station.camera")

namespace {
// The file a path leads to once every link is followed; "" for anything
// that is not an existing absolute path.
QString deviceBehind(const QString& path)
{
    // Relative ids are never resolved; canonicalFilePath gives "" when the file does not exist.
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    return QFileInfo(path).canonicalFilePath();
}
} // namespace

int chooseVideoInput(const QList<VideoInput>& inputs, const QString& named, int number)
{
    if (named.isEmpty())
        return number >= 0 && number < inputs.size() ? number : -1;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        // An exact id or description wins before any link is resolved.
        if (inputs.at(i).id == named || inputs.at(i).description == named)
            return static_cast<int>(i);
    }
    const QString device = deviceBehind(named);
    if (device.isEmpty())
        return -1;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        // A named link such as a /dev/v4l/by-id path matches the input whose id resolves to the
        // same /dev/videoN.
        if (deviceBehind(inputs.at(i).id) == device)
            return static_cast<int>(i);
    }
    return -1;
}

int chooseVideoFormat(const QList<VideoFormat>& formats)
{
    int chosen = -1;
    for (qsizetype i = 0; i < formats.size(); ++i) {
        if (formats.at(i).resolution != QSize(640, 480))
            continue;
        // The first 640 x 480 format is taken, then replaced once by the first compressed one. For
        // [640x480 raw, 1280x720 JPEG, 640x480 JPEG] the result is 2.
        if (chosen < 0 || (formats.at(i).compressed && !formats.at(chosen).compressed))
            chosen = static_cast<int>(i);
    }
    return chosen;
}

QtCamera::QtCamera(std::array<QString, 2> deviceNames) : m_deviceNames(std::move(deviceNames))
{
    for (int number = 0; number < 2; ++number) {
        m_streams.at(static_cast<std::size_t>(number)) = std::make_unique<Stream>();
        Stream& s = stream(number);
        s.session.setVideoSink(&s.sink);
        // The sink is the connection's context, so frames are handled in the sink's thread and the
        // connection ends with the sink.
        QObject::connect(&s.sink, &QVideoSink::videoFrameChanged, &s.sink,
                         [this, number](const QVideoFrame& frame) { takeFrame(number, frame); });
    }
}

QtCamera::~QtCamera()
{
    // The view is detached first, so takeFrame draws nothing while the cameras stop.
    m_live.attach(nullptr);
    stopAll();
}

QVideoSink& QtCamera::videoSink(int number)
{
    return stream(number).sink;
}

int QtCamera::selectCamera(int number)
{
    // Returns 0 on failure and leaves m_selected unchanged; 1 on success.
    if (number != 0 && number != 1)
        return 0;
    if (!startStreaming(number))
        return 0;
    // Set here rather than in startStreaming, so a test's replacement of startStreaming still
    // marks the stream as running.
    stream(number).streaming = true;
    m_selected = number;
    const QVideoFrame& frame = stream(number).lastFrame;
    // Shows the held frame at once, so a switch does not wait for the next frame to repaint.
    if (m_live.view() && frame.isValid())
        m_live.show(frame.toImage());
    return 1;
}

bool QtCamera::startStreaming(int number)
{
    Stream& s = stream(number);
    // Listed again on each call, so a camera plugged in since the last call is found.
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    QList<VideoInput> inputs;
    for (const QCameraDevice& device : devices)
        inputs.append({QString::fromUtf8(device.id()), device.description()});
    const QString& named = m_deviceNames.at(static_cast<std::size_t>(number));
    const int place = chooseVideoInput(inputs, named, number);
    if (place < 0) {
        qCWarning(lcCamera).noquote() << "no camera" << number
                                      << (named.isEmpty() ? QString() : QStringLiteral("(\"%1\")").arg(named)) << "among"
                                      << inputs.size() << "video inputs";
        return false;
    }
    // place indexes devices too, because inputs was built from devices in the same order.
    const QCameraDevice& device = devices.at(place);
    // Already streaming from that input (it may not report itself active
    // yet: a camera starts in the background).
    if (s.camera && s.camera->cameraDevice() == device && s.streaming)
        return true;
    if (s.camera)
        s.camera->stop();
    // Drops the previous device's frame before the new camera starts, so it cannot be written as a
    // still.
    lose(number);
    s.camera = std::make_unique<QCamera>(device);
    QList<VideoFormat> formats;
    for (const QCameraFormat& format : device.videoFormats())
        formats.append({format.resolution(), format.pixelFormat() == QVideoFrameFormat::Format_Jpeg});
    // With -1 the camera keeps its own default format.
    if (const int f = chooseVideoFormat(formats); f >= 0)
        s.camera->setCameraFormat(device.videoFormats().at(f));
    // A camera that fails or is unplugged keeps no picture: a still must
    // never be an old frame of a camera that has gone.
    QObject::connect(s.camera.get(), &QCamera::activeChanged, &s.sink, [this, number](bool active) {
        if (!active)
            lose(number);
    });
    QObject::connect(s.camera.get(), &QCamera::errorOccurred, &s.sink,
                     [this, number](QCamera::Error, const QString& text) {
                         qCWarning(lcCamera).noquote() << "camera" << number << "failed:" << text;
                         lose(number);
                     });
    s.session.setCamera(s.camera.get());
    s.camera->start();
    // Only a failure reported at once is caught here; later failures arrive through errorOccurred.
    if (s.camera->error() != QCamera::NoError) {
        qCWarning(lcCamera).noquote() << "camera" << number << "did not start:" << s.camera->errorString();
        return false;
    }
    return true;
}

void QtCamera::writeStill(const QString& path)
{
    const Stream& s = stream(m_selected);
    // Waits only for a running stream; a stopped one with no frame goes straight to the error
    // below.
    if (s.streaming && !s.lastFrame.isValid())
        waitForFirstFrame(m_selected);
    // Read again because the wait may have delivered a frame or cleared one through lose.
    const QVideoFrame frame = stream(m_selected).lastFrame;
    if (!frame.isValid())
        throw StationError(QStringLiteral("Camera %1 has not delivered a picture.").arg(m_selected));
    writeBitmapAtomically(frame.toImage(), path);
}

void QtCamera::waitForFirstFrame(int number)
{
    int seen = 0;
    {
        std::lock_guard lock(m_framesMutex);
        // The count before waiting, so any frame arriving after this point ends the wait, not just
        // a first frame ever.
        seen = stream(number).framesSeen;
    }
    // The frames arrive on the interface thread, which keeps running its
    // events while the worker waits here.
    const auto limit = std::chrono::milliseconds(firstFrameWaitMs);
    InterfaceWait::run(
        [this, number, seen, limit] {
            std::unique_lock lock(m_framesMutex);
            // Returns on timeout as well; writeStill then finds no valid frame and throws.
            m_frameArrived.wait_for(lock, limit, [&] { return stream(number).framesSeen != seen; });
        },
        QStringLiteral("Waiting for camera %1").arg(number));
}

void QtCamera::takeFrame(int number, const QVideoFrame& frame)
{
    stream(number).lastFrame = frame;
    {
        std::lock_guard lock(m_framesMutex);
        ++stream(number).framesSeen;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    m_frameArrived.notify_all();
    if (number == m_selected && m_live.view())
        m_live.show(frame.toImage());
}

void QtCamera::lose(int number)
{
    stream(number).streaming = false;
    stream(number).lastFrame = QVideoFrame();
}

void QtCamera::attachView(QWidget* view)
{
    m_live.attach(view);
}

void QtCamera::close()
{
    attachView(nullptr);
    // Does the same as the destructor: detaches the view, then stops and clears both streams.
    stopAll();
}

void QtCamera::stopAll()
{
    for (int number = 0; number < 2; ++number) {
        Stream& s = stream(number);
        if (s.camera)
            s.camera->stop();
        lose(number);
    }
}

namespace CameraBackends {
std::unique_ptr<Camera> create(const QString& backend, const std::array<QString, 2>& deviceNames)
{
    // Any backend name other than "synthetic" yields a QtCamera.
    if (backend == QLatin1String("synthetic"))
        return std::make_unique<SyntheticCamera>();
    return std::make_unique<QtCamera>(deviceNames);
}
} // namespace CameraBackends
