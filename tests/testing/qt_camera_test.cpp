// The Qt camera backend itself, without a device: frames fed into its video
// sinks stand for what two USB cameras deliver.

#include "fed_qt_camera.h"

#include "common/station_error.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QColor kRed(200, 30, 30);
const QColor kBlue(30, 30, 200);
const QColor kGreen(30, 200, 30);

QColor stillColour(const QString& path)
{
    const QImage image(path);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

QColor liveColour(const QWidget& view)
{
    const auto* picture = view.findChild<QLabel*>();
    if (!picture || picture->pixmap().isNull())
        return QColor();
    const QImage image = picture->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(QtCameraBackend, BothViewsAreStoredWithoutReturningToTheEventLoop)
{
    FedQtCamera camera;
    QWidget view;
    view.resize(320, 240);
    camera.attachView(&view);
    // As the testing screen starts: camera 0, then camera 1 stays selected.
    ASSERT_EQ(camera.selectCamera(0), 1);
    ASSERT_EQ(camera.selectCamera(1), 1);
    camera.feed(0, kBlue);
    camera.feed(1, kRed);
    EXPECT_EQ(liveColour(view), kRed); // only the selected camera is shown

    // "take picture": the colour still, the other camera, its still at once.
    QTemporaryDir share;
    camera.writeStill(share.filePath("CLR_1_01.bmp"));
    ASSERT_EQ(camera.selectCamera(0), 1);
    EXPECT_EQ(liveColour(view), kBlue);
    camera.writeStill(share.filePath("BTM_1_01.bmp"));
    ASSERT_EQ(camera.selectCamera(1), 1);
    EXPECT_EQ(stillColour(share.filePath("CLR_1_01.bmp")), kRed);
    EXPECT_EQ(stillColour(share.filePath("BTM_1_01.bmp")), kBlue);

    // A still is the latest frame.
    camera.feed(1, kGreen);
    EXPECT_EQ(liveColour(view), kGreen);
    camera.writeStill(share.filePath("CLR_2_01.bmp"));
    EXPECT_EQ(stillColour(share.filePath("CLR_2_01.bmp")), kGreen);
    camera.attachView(nullptr);
}

TEST(QtCameraBackend, AJustStartedCameraIsWaitedForABoundedTime)
{
    QTemporaryDir share;
    FedQtCamera camera;
    ASSERT_EQ(camera.selectCamera(0), 1);
    // The first frame comes while the still waits for it.
    QTimer::singleShot(50, [&camera] { camera.feed(0, kBlue); });
    camera.writeStill(share.filePath("BTM_1_01.bmp"));
    EXPECT_EQ(stillColour(share.filePath("BTM_1_01.bmp")), kBlue);

    // A camera that delivers nothing: the wait ends, nothing is written.
    camera.firstFrameWaitMs = 100;
    ASSERT_EQ(camera.selectCamera(1), 1);
    EXPECT_THROW(camera.writeStill(share.filePath("CLR_1_01.bmp")), StationError);
    // A stopped camera keeps no old frame for the next session's stills.
    camera.close();
    EXPECT_THROW(camera.writeStill(share.filePath("BTM_2_01.bmp")), StationError);
    EXPECT_EQ(QDir(share.path()).entryList(QDir::Files), QStringList({"BTM_1_01.bmp"}));
}

TEST(QtCameraBackend, AMissingCameraCannotBeSelected)
{
    FedQtCamera camera(1);
    EXPECT_EQ(camera.selectCamera(0), 1);
    EXPECT_EQ(camera.selectCamera(1), 0);
    EXPECT_EQ(camera.selectCamera(2), 0);
    EXPECT_EQ(camera.selectedCamera(), 0);
}

} // namespace
