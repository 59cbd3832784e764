// Which video input serves as camera 0 or 1: the one station.ini names (by
// id, description or a stable device link), or the system's order when none
// is named.
#include "testing/qt_camera.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CameraChoice, NamedInputsWinAndAMissingNamedCameraIsNeverReplaced)
{
    const QList<VideoInput> inputs = {
        {QStringLiteral("/dev/video0"), QStringLiteral("Integrated Webcam")},
        {QStringLiteral("/dev/video2"), QStringLiteral("QuickCam Pro 9000")},
        {QStringLiteral("/dev/video4"), QStringLiteral("QuickCam Orbit")},
    };
    struct Case {
        const char* named;
        int number;
        int expected;
    } cases[] = {
        {"", 0, 0},                   // nothing named: the system's order
        {"", 1, 1},
        {"", 3, -1},                  // fewer inputs than cameras
        {"/dev/video4", 0, 2},        // named by id
        {"QuickCam Pro 9000", 1, 1},  // named by description
        {"quickcam pro 9000", 1, -1}, // names are compared exactly
        {"/dev/video9", 0, -1},       // named but not plugged in: no stand-in
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseVideoInput(inputs, QString::fromUtf8(c.named), c.number), c.expected)
            << "named \"" << c.named << "\" for camera " << c.number;
    EXPECT_EQ(chooseVideoInput({}, QString(), 0), -1);
}

TEST(CameraChoice, AStableNameLeadsToTheCameraWhateverNumberItGotAtThisBoot)
{
    // A stand-in for /dev: video2 and video4, and the links udev keeps under
    // v4l/by-path (the port) and v4l/by-id (the camera).
    QTemporaryDir dev;
    QDir folder(dev.path());
    ASSERT_TRUE(folder.mkpath("v4l/by-path") && folder.mkpath("v4l/by-id"));
    for (const char* node : {"video2", "video4"}) {
        QFile file(folder.filePath(node));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString byPath = folder.filePath("v4l/by-path/pci-0000:00:14.0-usb-0:2:1.0-video-index0");
    const QString byId = folder.filePath("v4l/by-id/usb-046d_QuickCam_Pro_9000_4A1B2C3D-video-index0");
    const QString unplugged = folder.filePath("v4l/by-id/usb-046d_QuickCam_Pro_9000_99999999-video-index0");
    ASSERT_TRUE(QFile::link("../../video4", byPath));
    ASSERT_TRUE(QFile::link("../../video2", byId));
    ASSERT_TRUE(QFile::link("../../video6", unplugged)); // a link left to a device that is gone

    // Two cameras of one model: one description, told apart by their links.
    const QList<VideoInput> inputs = {
        {folder.filePath("video2"), QStringLiteral("QuickCam Pro 9000")},
        {folder.filePath("video4"), QStringLiteral("QuickCam Pro 9000")},
    };
    EXPECT_EQ(chooseVideoInput(inputs, byPath, 0), 1);
    EXPECT_EQ(chooseVideoInput(inputs, byId, 1), 0);
    EXPECT_EQ(chooseVideoInput(inputs, unplugged, 0), -1);
    EXPECT_EQ(chooseVideoInput(inputs, folder.filePath("v4l/by-id/no-such-camera"), 0), -1);
    // A relative name is never looked up in the station's run folder.
    EXPECT_EQ(chooseVideoInput(inputs, QStringLiteral("video2"), 0), -1);
}

TEST(CameraChoice, BothCamerasStreamIn640By480CompressedWhereOffered)
{
    const QSize vga(640, 480);
    struct Case {
        QList<VideoFormat> formats;
        int expected;
    } cases[] = {
        {{{QSize(1600, 1200), true}, {vga, false}, {vga, true}, {QSize(320, 240), true}}, 2},
        {{{vga, true}, {vga, false}}, 0},
        {{{QSize(1280, 720), true}, {vga, false}}, 1},
        {{{QSize(1280, 720), true}}, -1}, // the camera's own choice
        {{}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseVideoFormat(c.formats), c.expected) << c.formats.size() << " formats";
}
