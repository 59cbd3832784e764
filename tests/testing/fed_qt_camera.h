#pragma once

// The Qt camera backend without a device: selecting camera n starts nothing
// and succeeds when the machine is to have more than n inputs; frames are
// fed into the backend's own video sinks, as Qt Multimedia delivers them.

#include "testing/qt_camera.h"

#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <cstring>

inline QVideoFrame videoFrameOf(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGBX8888);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_RGBX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return QVideoFrame();
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + static_cast<qsizetype>(y) * frame.bytesPerLine(0), image.constScanLine(y),
                    static_cast<std::size_t>(image.width()) * 4);
    frame.unmap();
    return frame;
}

inline QImage plainPicture(const QColor& colour, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class FedQtCamera : public QtCamera {
public:
    explicit FedQtCamera(int inputs = 2) : m_inputs(inputs) {}
    // Camera `number` delivers a frame of one colour.
    void feed(int number, const QColor& colour) { videoSink(number).setVideoFrame(videoFrameOf(plainPicture(colour))); }

protected:
    bool startStreaming(int number) override { return number < m_inputs; }

private:
    int m_inputs;
};
