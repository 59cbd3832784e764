// Test programs whose cases need a QApplication (widgets, fonts, pictures).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Screen tests never need a real display (test discovery runs the
    // program without the tests' environment).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
