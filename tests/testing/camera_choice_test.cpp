// Which video input serves as camera 0 or 1: the one station.ini names, or
// the system's order when none is named.
#include "testing/qt_camera.h"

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
