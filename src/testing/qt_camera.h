#pragma once

#include "common/camera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

// USB cameras through Qt Multimedia: cameras 0 and 1 are the first two
// video inputs of the machine. The live picture of the selected camera is
// drawn into the screen's view; a still is the latest frame, written as a
// bitmap.
class QtCamera : public Camera {
public:
    QtCamera();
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
    int m_selected = 0;
    LiveView m_live;
};

namespace CameraBackends {
// The camera the settings' backend word names ("qt" or "synthetic").
std::unique_ptr<Camera> create(const QString& backend);
} // namespace CameraBackends
