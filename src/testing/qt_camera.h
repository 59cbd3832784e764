#pragma once

#include "common/camera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

// USB cameras through Qt Multimedia: cameras 0 and 1 are the video inputs
// the settings name, or else the first two video inputs of the machine. The live picture of the selected camera is
// drawn into the screen's view; a still is the latest frame, written as a
// bitmap.
class QtCamera : public Camera {
public:
    explicit QtCamera(std::array<QString, 2> deviceNames = {});
    ~QtCamera() override;

    int selectCamera(int number) override;
    int selectedCamera() const override { return m_selected; }
    void writeStill(const QString& path) override;
    void attachView(QWidget* view) override;
    void close() override;

private:
    void showFrame(const QVideoFrame& frame);

    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
    QVideoFrame m_lastFrame;
    std::array<QString, 2> m_deviceNames;
    int m_selected = 0;
    LiveView m_live;
};

// One video input as the system lists it.
struct VideoInput {
    QString id;          // e.g. "/dev/video2"
    QString description; // e.g. "QuickCam Pro 9000"
};

// The place in `inputs` of the input serving as camera `number`: the one
// whose id or description is `named` exactly, or, when nothing is named, the
// input at place `number`; -1 when there is no such input (a named camera
// that is not plugged in is never replaced by another one).
int chooseVideoInput(const QList<VideoInput>& inputs, const QString& named, int number);

namespace CameraBackends {
// The camera the settings name: backend "qt" or "synthetic", and for "qt"
// the video inputs of cameras 0 and 1.
std::unique_ptr<Camera> create(const QString& backend, const std::array<QString, 2>& deviceNames = {});
} // namespace CameraBackends
