// The image converter: bitmaps of the kinds the cameras write, bad input,
// and the JPEG that is either whole or not there.

#include "bitmap.h"
#include "jpeg_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A small picture with a colour per quadrant, so row order and channel
// order both show.
QImage quadrants(QImage::Format format)
{
    // Each quadrant of the 6 by 4 picture has its own colour, so a swap of red and blue or of top
    // and bottom rows gives a wrong colour in expectQuadrants.
    QImage image(6, 4, format);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            image.setPixelColor(x, y, y < 2 ? (x < 3 ? QColor(255, 0, 0) : QColor(0, 255, 0)) : (x < 3 ? QColor(0, 0, 255) : QColor(250, 250, 0)));
    return image;
}

// Encodes with Qt's own BMP writer into memory, so the decoder is tested on the files Qt writes
// for each pixel format.
std::vector<std::uint8_t> bmpBytes(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "BMP"));
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Checks one corner pixel of each quadrant; the size assertions return before any pixel is read if
// the size is wrong.
void expectQuadrants(const Bitmap& image)
{
    ASSERT_EQ(image.width, 6);
    ASSERT_EQ(image.height, 4);
    auto px = [&](int x, int y) {
        std::uint8_t p[3];
        image.rgb(x, y, p);
        return QColor(p[0], p[1], p[2]);
    };
    EXPECT_EQ(px(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(px(5, 0), QColor(0, 255, 0));
    EXPECT_EQ(px(0, 3), QColor(0, 0, 255));
    EXPECT_EQ(px(5, 3), QColor(250, 250, 0));
}

TEST(ConvertBitmap, ReadsTheBitmapsCamerasWrite)
{
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32}) {
        Bitmap image;
        std::string error;
        ASSERT_TRUE(decodeBitmap(bmpBytes(quadrants(format)), &image, &error)) << error;
        expectQuadrants(image);
    }
}

TEST(ConvertBitmap, RefusesWhatIsNoUsableBitmap)
{
    const std::vector<std::uint8_t> whole = bmpBytes(quadrants(QImage::Format_RGB888));
    // Dropping the last 10 bytes leaves a header that promises more pixel data than is present.
    std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 10);
    std::vector<std::uint8_t> notBmp(whole);
    // A BMP starts with the signature "BM", so changing its first byte makes the signature wrong.
    notBmp[0] = 'X';
    std::vector<std::uint8_t> paletted = bmpBytes(quadrants(QImage::Format_RGB888).convertToFormat(QImage::Format_Indexed8));
    // The cut, renamed, paletted and empty inputs must each fail with an error text that is not
    // empty.
    for (const auto& bytes : {cut, notBmp, paletted, std::vector<std::uint8_t>{}}) {
        Bitmap image;
        std::string error;
        EXPECT_FALSE(decodeBitmap(bytes, &image, &error));
        EXPECT_FALSE(error.empty());
    }
}

class ConvertProgram : public ::testing::Test {
protected:
    // Runs the built converter with a 30-second limit and returns its exit code; stderr is read
    // only when errorText is given.
    int run(const QStringList& arguments, QString* errorText = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral(CONVERT_EXE), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        if (errorText)
            *errorText = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitCode();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
};

TEST_F(ConvertProgram, ConvertsTheShareCommandLine)
{
    // 24-bit and 32-bit bitmaps: channels in the right order, rows the right way up.
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_ARGB32}) {
        ASSERT_TRUE(quadrants(format).scaled(640, 480).save(path("CLR_01234567_01.bmp"), "BMP"));
        EXPECT_EQ(run({path("CLR_01234567_01.bmp"), "-j", "--o", path("CLR_01234567_01.jpg")}), 0);
        const QImage jpeg(path("CLR_01234567_01.jpg"), "JPG");
        ASSERT_FALSE(jpeg.isNull());
        EXPECT_EQ(jpeg.size(), QSize(640, 480));
        // The colour checks allow for JPEG loss, with red above 230 and green below 30 at the top
        // left, and blue above 230 at the bottom left, which shows the rows are the right way up.
        const QColor topLeft = jpeg.pixelColor(10, 10);
        EXPECT_GT(topLeft.red(), 230);
        EXPECT_LT(topLeft.green(), 30);
        const QColor bottomLeft = jpeg.pixelColor(10, 470);
        EXPECT_GT(bottomLeft.blue(), 230);
        EXPECT_LT(bottomLeft.red(), 30);
        // Only the bitmap and the JPEG may be in the folder, so no temporary file is left behind.
        EXPECT_EQ(entries(), QStringList({"CLR_01234567_01.bmp", "CLR_01234567_01.jpg"}));
    }
}

TEST_F(ConvertProgram, MissingOrBadBitmapFailsClearlyAndLeavesTheOldPhotograph)
{
    QFile old(path("BTM_1_01.jpg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the earlier photograph");
    old.close();
    QFile bad(path("BTM_2_01.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("BM and then nothing useful");
    bad.close();

    QString error;
    // A missing bitmap and a garbled one give exit code 1, and --o with no output name gives 2.
    EXPECT_EQ(run({path("BTM_1_01.bmp"), "-j", "--o", path("BTM_1_01.jpg")}, &error), 1);
    EXPECT_TRUE(error.contains("cannot read the bitmap")) << error.toStdString();
    EXPECT_EQ(run({path("BTM_2_01.bmp"), "-j", "--o", path("BTM_2_01.jpg")}, &error), 1);
    EXPECT_TRUE(error.contains("not a bitmap") || error.contains("unsupported")) << error.toStdString();
    EXPECT_EQ(run({path("BTM_2_01.bmp"), "--o"}, &error), 2);

    QFile kept(path("BTM_1_01.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the earlier photograph"));
    // Neither failed run made a JPEG, and BTM_1_01.jpg keeps its earlier bytes.
    EXPECT_EQ(entries(), QStringList({"BTM_1_01.jpg", "BTM_2_01.bmp"}));
}

TEST(ConvertJpeg, AFailedWriteLeavesNoFileUnderTheFinalNameNorATemporaryOne)
{
    QTemporaryDir dir;
    // 8*8*3 = 192 bytes, so each of the three channels of all 64 pixels holds grey 128.
    const Bitmap image = Bitmap::fromRgb(8, 8, std::vector<std::uint8_t>(8 * 8 * 3, 128));
    std::string error;
    // The target's folder does not exist: nothing can be created.
    const std::string missingFolder = dir.filePath("gone/CLR_1_01.jpg").toStdString();
    EXPECT_FALSE(writeJpegAtomically(image, missingFolder, 90, &error));
    EXPECT_FALSE(error.empty());
    // The final name is a folder: the finished picture cannot be moved there,
    // and the temporary file is removed again.
    ASSERT_TRUE(QDir(dir.path()).mkdir("CLR_2_01.jpg"));
    EXPECT_FALSE(writeJpegAtomically(image, dir.filePath("CLR_2_01.jpg").toStdString(), 90, &error));
    // The listing has files only, so the CLR_2_01.jpg folder is not in it; an empty list means no
    // visible file was left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    // A good write.
    EXPECT_TRUE(writeJpegAtomically(image, dir.filePath("CLR_3_01.jpg").toStdString(), 90, &error)) << error;
    EXPECT_EQ(QImage(dir.filePath("CLR_3_01.jpg")).size(), QSize(8, 8));
}

TEST(ConvertJpeg, AWriteThatFailsPartWayLeavesTheEarlierPhotographUntouched)
{
    QTemporaryDir dir;
    const QString earlier = dir.filePath("BTM_1_01.jpg");
    {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the earlier photograph");
    }
    // Wider than JPEG allows: the compressor gives up only once its output
    // is already open, so a write in place would have emptied the earlier
    // photograph by then.
    const Bitmap tooWide = Bitmap::fromRgb(70000, 1, std::vector<std::uint8_t>(70000 * 3, 90));
    std::string error;
    EXPECT_FALSE(writeJpegAtomically(tooWide, earlier.toStdString(), 90, &error));
    // The error must name the compressor's failure, not a failure to create a file.
    EXPECT_NE(error.find("JPEG compression failed"), std::string::npos) << error;
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the earlier photograph"));
    // Hidden and System entries are listed too, so a temporary file with a leading dot would also
    // show; only the earlier photograph may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"BTM_1_01.jpg"}));
}

} // namespace
