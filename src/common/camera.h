#pragma once

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QTimer;

// The camera control of the testing screen: one control feeds one of two
// cameras at a time (0 and 1), shows its live picture and writes still
// pictures. The screen relies on exactly this: selecting camera 0 or 1 with
// a success result, reporting the selected camera, writing a still for a
// path. Tests and the demo use the synthetic camera; the station uses USB
// cameras through Qt Multimedia (testing/qt_camera.h).
class Camera {
public:
    virtual ~Camera() = default;

    // Prepares the control for a session (each time the testing screen
    // starts).
    virtual void open() {}
    // Ends the session's use of the control (the screen is unloaded).
    virtual void close() { attachView(nullptr); }
    // Connects camera 0 or 1; non-zero when it could be selected.
    virtual int selectCamera(int number) = 0;
    // The number of the selected camera.
    virtual int selectedCamera() const = 0;
    // Writes the selected camera's current picture as a bitmap at `path`,
    // all or nothing. Throws StationError when there is no picture or the
    // file cannot be written.
    virtual void writeStill(const QString& path) = 0;
    // Shows the live picture in `view` (the screen places it); nullptr
    // detaches it.
    virtual void attachView(QWidget* view) = 0;

    // The installed camera, or nullptr.
    static Camera* installed();
    // Installs a camera and returns the previous one.
    static std::unique_ptr<Camera> install(std::unique_ptr<Camera> camera);
};

// The live picture of a camera, drawn into the view the screen placed.
class LiveView {
public:
    LiveView() = default;
    ~LiveView() { attach(nullptr); }
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // Draws into `view` from now on; nullptr stops drawing.
    void attach(QWidget* view);
    QWidget* view() const { return m_view; }
    // Shows a frame, stretched over the view.
    void show(const QImage& frame);

private:
    QPointer<QWidget> m_view;
    QPointer<QLabel> m_picture;
};

// Writes an image as a bitmap, all or nothing: the file under its final name
// is either the whole picture or the file as it was. Throws StationError.
void writeBitmapAtomically(const QImage& image, const QString& path);

// A camera for the demo and the tests: draws the colour view (camera 1: the
// bottle from the side) or the bottom view (camera 0: the oil seen from
// below) with the sample identifier taken from the file name and the time.
class SyntheticCamera : public Camera {
public:
    // `cameras`: how many cameras answer (0, 1 or 2).
    explicit SyntheticCamera(int cameras = 2);
    ~SyntheticCamera() override;

    int selectCamera(int number) override;
    int selectedCamera() const override { return m_selected; }
    void writeStill(const QString& path) override;
    void attachView(QWidget* view) override;

    // The picture camera `number` shows, with `caption` written on it.
    static QImage frame(int number, const QString& caption, const QDateTime& when, QSize size = QSize(640, 480));

    // Test knobs: every call recorded ("select 1", "still <path>"), and a
    // still that fails.
    QStringList calls;
    bool failStill = false;

private:
    void redraw();

    int m_cameras;
    int m_selected = 0;
    LiveView m_live;
    QPointer<QTimer> m_timer;
};

// Installs a synthetic camera for a scope (tests).
class ScopedSyntheticCamera {
public:
    explicit ScopedSyntheticCamera(int cameras = 2);
    ~ScopedSyntheticCamera();
    ScopedSyntheticCamera(const ScopedSyntheticCamera&) = delete;
    ScopedSyntheticCamera& operator=(const ScopedSyntheticCamera&) = delete;
    SyntheticCamera& operator*() { return *m_camera; }
    SyntheticCamera* operator->() { return m_camera; }

private:
    SyntheticCamera* m_camera;
    std::unique_ptr<Camera> m_previous;
};
