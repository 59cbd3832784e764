#pragma once

#include "common/camera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QVideoFrame>
#include <QVideoSink>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>

// USB cameras through Qt Multimedia: cameras 0 and 1 are the video inputs
// the settings name, or else the first two video inputs of the machine.
//
// Each camera has its own capture session and video sink and keeps
// streaming once it was selected, so switching between them is immediate
// and each always holds its latest frame: a capture writes one view,
// selects the other camera and writes its still at once, without returning
// to the event loop in between. The live picture of the selected camera is
// drawn into the screen's view; a still is that camera's latest frame,
// written as a bitmap. A camera that has not delivered a frame yet (just
// started) is waited for, a bounded time, while the screens keep painting.
class QtCamera : public Camera {
public:
    explicit QtCamera(std::array<QString, 2> deviceNames = {});
    ~QtCamera() override;
    QtCamera(const QtCamera&) = delete;
    QtCamera& operator=(const QtCamera&) = delete;

    int selectCamera(int number) override;
    int selectedCamera() const override { return m_selected; }
    void writeStill(const QString& path) override;
    void attachView(QWidget* view) override;
    void close() override;

    // The sink camera `number` (0 or 1) delivers its frames into.
    QVideoSink& videoSink(int number);

    // How long a still waits for a camera's first frame.
    int firstFrameWaitMs = 5000;

protected:
    // Connects camera `number` to its video input and starts it streaming
    // into its sink, unless it streams already; false when there is no such
    // input or it does not start. (A test replaces it and feeds the sinks.)
    virtual bool startStreaming(int number);

private:
    struct Stream {
        QVideoSink sink;
        QMediaCaptureSession session;
        std::unique_ptr<QCamera> camera;
        bool streaming = false; // started, and not failed or stopped since
        QVideoFrame lastFrame;
        int framesSeen = 0; // guarded by m_framesMutex
    };

    Stream& stream(int number) { return *m_streams.at(static_cast<std::size_t>(number)); }
    void takeFrame(int number, const QVideoFrame& frame);
    // The camera stopped or failed: it has no picture to give.
    void lose(int number);
    void waitForFirstFrame(int number);
    void stopAll();

    std::array<std::unique_ptr<Stream>, 2> m_streams;
    std::array<QString, 2> m_deviceNames;
    int m_selected = 0;
    LiveView m_live;
    std::mutex m_framesMutex;
    std::condition_variable m_frameArrived;
};

// One video input as the system lists it.
struct VideoInput {
    QString id;          // e.g. "/dev/video2"
    QString description; // e.g. "QuickCam Pro 9000"
};

// The place in `inputs` of the input serving as camera `number`: the one
// `named` names, or, when nothing is named, the input at place `number`; -1
// when there is no such input (a named camera that is not plugged in is
// never replaced by another one).
//
// A name is an input's exact id or description, or a path that leads to the
// input's device: the stable names udev keeps for a camera whatever number
// it got at this boot (/dev/v4l/by-path/... for the USB port it is plugged
// into, /dev/v4l/by-id/... for the camera itself) are links to /dev/videoN.
int chooseVideoInput(const QList<VideoInput>& inputs, const QString& named, int number);

// One picture format a video input offers.
struct VideoFormat {
    QSize resolution;
    bool compressed = false; // motion JPEG: a fraction of the USB bandwidth
};

// The place in `formats` of the format a camera streams in: 640 x 480 (the
// stored photographs' size), compressed where offered, so that both cameras
// stream at once even on one USB bus; -1 (the camera's own choice) when the
// input has no 640 x 480 format.
int chooseVideoFormat(const QList<VideoFormat>& formats);

namespace CameraBackends {
// The camera the settings name: backend "qt" or "synthetic", and for "qt"
// the video inputs of cameras 0 and 1.
std::unique_ptr<Camera> create(const QString& backend, const std::array<QString, 2>& deviceNames = {});
} // namespace CameraBackends
