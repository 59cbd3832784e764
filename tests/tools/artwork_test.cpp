// Runs the artwork generator into temporary folders and checks what the
// screens rely on: every picture they load is there, decodes, has its
// display size, lines up with the touch areas laid over it, and comes out
// byte for byte the same on every run.

#include "geometry.h"
#include "writers.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using namespace artwork;

namespace {

// Outcome of one generator run; exitCode stays -1 by default and when the process crashed, so the
// checks against 0 and 1 fail for a crash as well as for a wrong code.
struct RunResult {
  int exitCode = -1;
  QString stdErr;
};

// Starts the executable the build names as ARTWORK_EXE with the target folder as its only
// argument, waits up to 120 seconds for it, and keeps its standard error so a failed check can
// print the tool's own message.
RunResult runGenerator(const QString& folder) {
  QProcess proc;
  proc.start(QStringLiteral(ARTWORK_EXE), {folder});
  proc.waitForFinished(120000);
  // A crashed process reports -1 here rather than whatever exitCode() holds.
  return {proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1,
          QString::fromLocal8Bit(proc.readAllStandardError())};
}

// With no '~' in the text the result is a one-element list holding the whole string.
QStringList splitList(const QString& joined) { return joined.split(QLatin1Char('~')); }

// The rating picture lists of the ten field buttons, as the testing screen
// names them.
const std::vector<QStringList>& ratingLists() {
  // Built on the first call and returned by reference, so expectedFiles and the rating test walk
  // the same eight lists; they hold 7, 7, 7, 7, 7, 5, 6 and 7 names, with BTM_NORMAL.jpg opening
  // the first four and BTM_NORMAL.JPG the last three.
  static const std::vector<QStringList> lists = {
      splitList("BTM_NORMAL.jpg~BTM_WHITE_METAL_VLITE.jpg~BTM_WHITE_METAL_LIGHT.jpg~"
                "BTM_WHITE_METAL_LTMOD.jpg~BTM_WHITE_METAL_MODER.jpg~BTM_WHITE_METAL_MDHVY.jpg~"
                "BTM_WHITE_METAL_HEAVY.jpg"),
      splitList("BTM_NORMAL.jpg~BTM_BABBITT_VLITE.jpg~BTM_BABBITT_LIGHT.jpg~"
                "BTM_BABBITT_LTMOD.jpg~BTM_BABBITT_MODER.jpg~BTM_BABBITT_MDHVY.jpg~BTM_BABBITT_HEAVY.jpg"),
      splitList("BTM_NORMAL.jpg~BTM_PRECIP_VLITE.jpg~BTM_PRECIP_LIGHT.jpg~"
                "BTM_PRECIP_LTMOD.jpg~BTM_PRECIP_MODER.jpg~BTM_PRECIP_MDHVY.jpg~BTM_PRECIP_HEAVY.jpg"),
      splitList("BTM_NORMAL.jpg~BTM_SILT_VLITE.jpg~BTM_SILT_LIGHT.jpg~BTM_SILT_LTMOD.jpg~"
                "BTM_SILT_MODER.jpg~BTM_SILT_MDHVY.jpg~BTM_SILT_HEAVY.jpg"),
      splitList("none_0.jpg~mat_1.jpg~mat_2.jpg~mat_3.jpg~mat_4.jpg~mat_5.jpg~mat_6.jpg"),
      splitList("BTM_NORMAL.JPG~BTM_APPEAR_LAYRD.JPG~BTM_APPEAR_MILKY.JPG~BTM_APPEAR_HAZY.JPG~"
                "BTM_APPEAR_GLYCOL.JPG"),
      splitList("BTM_NORMAL.JPG~BTM_ODOR_AMMON.JPG~BTM_ODOR_BURNT.JPG~BTM_ODOR_FREON.JPG~"
                "BTM_ODOR_SOLVT.JPG~BTM_ODOR_OTHER.JPG"),
      splitList("BTM_NORMAL.JPG~BTM_WATER_.1.JPG~BTM_WATER_.5.JPG~"
                "BTM_WATER_1.JPG~BTM_WATER_2.JPG~BTM_WATER_5.JPG~BTM_WATER_10.JPG"),
  };
  return lists;
}

// Every file the screens load, with its display size (twips / 15).
std::map<QString, QSize> expectedFiles() {
  // Keyed by file name, so a name added twice keeps one entry; the loops below add button,
  // check-state and rating families on top of these twenty fixed entries.
  std::map<QString, QSize> files = {
      {"splash.jpg", {1280, 1024}},   {"header_back.jpg", {1280, 80}},
      {"padlock.jpg", {42, 42}},      {"iso.jpg", {42, 42}},
      {"keyboard.jpg", {900, 565}},   {"alert.jpg", {531, 209}},
      {"alert_yesno.jpg", {530, 208}}, {"search.jpg", {629, 375}},
      {"priority.jpg", {300, 350}},   {"bttn_save_idle.jpg", {80, 60}},
      {"bttn_save_on.jpg", {80, 60}}, {"bttn_PRIORITY.gif", {42, 42}},
      {"bttn_nav_PREV.jpg", {42, 42}}, {"bttn_nav_NEXT.jpg", {42, 42}},
      {"bttn_nav_FIND.jpg", {42, 42}}, {"bttn_exit.jpg", {66, 30}},
      {"rack_ptr.jpg", {14, 13}},     {"panel_scrn_opt.jpg", {279, 291}},
      {"panel_water_opt.jpg", {279, 99}}, {"panel_camera.jpg", {279, 306}},
  };
  // Four words in two states give eight GIFs, such as bttn_RUSH_on.gif, each 42 by 42.
  for (const char* w : {"RETEST", "RUSH", "URGENT", "CRITICAL"})
    for (const char* st : {"on", "off"}) files[QStringLiteral("bttn_%1_%2.gif").arg(w, st)] = {42, 42};
  // The chained arg() fills %1 with the number and then %2 with the state: ten buttons in three
  // states, thirty files such as bttn_ScrnField_7_idle.jpg.
  for (int i = 0; i <= 9; ++i)
    for (const char* st : {"idle", "off", "on"}) files[QStringLiteral("bttn_ScrnField_%1_%2.jpg").arg(i).arg(st)] = {131, 60};
  for (const char* b : {"cam_pic", "cam_view"})
    for (const char* st : {"idle", "off"}) files[QStringLiteral("bttn_%1_%2.jpg").arg(b, st)] = {131, 60};
  for (const char* b : {"Visual", "Spat"})
    for (const char* st : {"idle", "on"}) files[QStringLiteral("bttn_%1_%2.jpg").arg(b, st)] = {131, 60};
  // Three letters in two states give six 32 by 26 files, such as cs_w_done.jpg.
  for (const char* l : {"s", "w", "p"})
    for (const char* st : {"ready", "done"}) files[QStringLiteral("cs_%1_%2.jpg").arg(l, st)] = {32, 26};
  // All rating pictures share 119 by 111; the repeated BTM_NORMAL names collapse into one key per
  // spelling.
  for (const QStringList& list : ratingLists())
    for (const QString& name : list) files[name] = {119, 111};
  return files;
}

// Straight-line distance in RGB, alpha ignored; black against white gives sqrt(3 * 255 * 255),
// about 441.7.
double distance(QRgb a, QRgb b) {
  const double dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
  return std::sqrt(dr * dr + dg * dg + db * db);
}

// Mean absolute channel difference of two pictures over their top `rows`.
double meanDifference(const QImage& a, const QImage& b, int rows) {
  // Sums per-channel absolute differences over rows times width pixels and divides by three times
  // that count, giving a 0 to 255 average; a picture differing by one level in a single channel on
  // every pixel scores 1/3, about 0.33. rows must be positive and both pictures at least that tall
  // and as wide as a.
  double sum = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * rows * a.width());
}

// The generator runs twice per suite, not per test: the static members hold both folders and both
// results for every TEST_F, and SetUp stops each test with the tool's stderr if either run did not
// exit with 0.
class Generated : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    first_ = std::make_unique<QTemporaryDir>();
    second_ = std::make_unique<QTemporaryDir>();
    // The second run writes into a folder that does not exist yet.
    firstRun_ = runGenerator(first_->path());
    // The byte comparison reads this same images subfolder back.
    secondRun_ = runGenerator(second_->filePath("images"));
  }
  // Dropping the QTemporaryDir objects deletes both folders and everything the runs wrote.
  static void TearDownTestSuite() {
    first_.reset();
    second_.reset();
  }
  void SetUp() override {
    ASSERT_EQ(firstRun_.exitCode, 0) << firstRun_.stdErr.toStdString();
    ASSERT_EQ(secondRun_.exitCode, 0) << secondRun_.stdErr.toStdString();
  }
  // Every picture checked by name comes from the first run; the second run's folder is only used
  // for the byte comparison.
  static QString path(const QString& name) { return QDir(first_->path()).filePath(name); }
  // Converting to RGB32 lets pixel() return opaque RGB for both JPEG and GIF, whatever format the
  // decoder produced.
  static QImage load(const QString& name) { return QImage(path(name)).convertToFormat(QImage::Format_RGB32); }

  // Checks that the picture shows something other than its background just
  // inside each side of `area`, and background just outside it, so a touch
  // area and the box drawn for it coincide within a few pixels. Sides
  // whose outside probe would fall in the picture's own border are skipped.
  static void expectBoxUnder(const QImage& img, const QRectF& area, const QString& what, bool vertical) {
    // Probes sit on the area's centre lines, 6 pixels inside the left and right edges or 5 inside
    // top and bottom, and 4 pixels outside; for an area with left 32 at centre y 194, the left
    // pair is inside 38 and outside 28.
    const double cx = area.center().x(), cy = area.center().y();
    struct Probe { QPointF in, out; const char* side; };
    std::vector<Probe> probes = {{{area.left() + 6, cy}, {area.left() - 4, cy}, "left"},
                                 {{area.right() - 6, cy}, {area.right() + 4, cy}, "right"}};
    if (vertical) {
      probes.push_back({{cx, area.top() + 5}, {cx, area.top() - 4}, "top"});
      probes.push_back({{cx, area.bottom() - 5}, {cx, area.bottom() + 4}, "bottom"});
    }
    for (const Probe& p : probes) {
      const QPoint in = p.in.toPoint(), out = p.out.toPoint();
      // The 6-pixel margin also keeps every pixel() read inside the picture; an area starting at x
      // 8 would put its outer probe at 4 and skip its left side.
      if (out.x() < 6 || out.y() < 6 || out.x() >= img.width() - 6 || out.y() >= img.height() - 6) continue;
      // A colour distance above 40 between the two probes counts as an edge; a flat background on
      // both sides fails.
      EXPECT_GT(distance(img.pixel(in), img.pixel(out)), 40.0)
          << what.toStdString() << ": no edge on the " << p.side << " side (inside " << in.x() << ","
          << in.y() << " outside " << out.x() << "," << out.y() << ")";
    }
  }

  // Static so the two runs happen once for the whole suite.
  static std::unique_ptr<QTemporaryDir> first_, second_;
  static RunResult firstRun_, secondRun_;
};

// Out-of-class definitions the static members need; the pointers start empty until SetUpTestSuite
// fills them.
std::unique_ptr<QTemporaryDir> Generated::first_;
std::unique_ptr<QTemporaryDir> Generated::second_;
RunResult Generated::firstRun_;
RunResult Generated::secondRun_;

// Each name must exist, read with the format its extension implies (gif for .gif, jpeg for
// everything else), decode to a non-null image and have exactly the pixel size from expectedFiles.
TEST_F(Generated, WritesEveryPictureTheScreensLoadAtItsDisplaySize) {
  for (const auto& [name, size] : expectedFiles()) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(QFile::exists(path(name)));
    QImageReader reader(path(name));
    const QByteArray format = name.endsWith(".gif") ? QByteArray("gif") : QByteArray("jpeg");
    EXPECT_EQ(reader.format(), format);
    const QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(img.size(), size);
  }
  // The normal bottom view is named in both spellings; Linux tells them apart.
  EXPECT_TRUE(QFile::exists(path("BTM_NORMAL.jpg")));
  EXPECT_TRUE(QFile::exists(path("BTM_NORMAL.JPG")));
}

// Equal sorted name lists mean neither run wrote a file the other lacks; the count may exceed the
// expected set, since the tool can write more than the screens load.
TEST_F(Generated, SecondRunWritesTheSameFilesByteForByte) {
  const QStringList a = QDir(first_->path()).entryList(QDir::Files, QDir::Name);
  const QStringList b = QDir(second_->filePath("images")).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(a, b);
  EXPECT_GE(a.size(), static_cast<qsizetype>(expectedFiles().size()));
  for (const QString& name : a) {
    QFile fa(path(name)), fb(QDir(second_->filePath("images")).filePath(name));
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    // Whole contents are compared, so any variation between runs, even in a header byte, fails.
    EXPECT_TRUE(fa.readAll() == fb.readAll()) << name.toStdString() << " differs between runs";
  }
}

// Every key's touch area is probed on all four sides against the keyboard picture.
TEST_F(Generated, KeyCapsLieUnderTheirTouchAreas) {
  const QImage img = load("keyboard.jpg");
  for (const KeyCap& k : keyboardKeys()) expectBoxUnder(img, k.area, "key " + k.tag, true);
}

// Buttons with a full frame are probed on all four sides; the close crosses, REFRESH, RETRIEVE,
// EXIT and the priority choices only left and right.
TEST_F(Generated, DialogBoxesLieUnderTheirTouchAreas) {
  expectBoxUnder(load("alert.jpg"), alertOkBox(), "OK", true);

  const QImage yn = load("alert_yesno.jpg");
  const YesNoAreas a = yesNoAreas();
  expectBoxUnder(yn, a.yes, "YES", true);
  expectBoxUnder(yn, a.no, "NO", true);
  expectBoxUnder(yn, a.cancel, "CANCEL", true);
  expectBoxUnder(yn, a.close, "close cross", false);

  const QImage search = load("search.jpg");
  const SearchAreas s = searchAreas();
  // The ten digit areas of the search pad are probed one by one.
  for (int d = 0; d <= 9; ++d) expectBoxUnder(search, s.digit[d], QStringLiteral("digit %1").arg(d), true);
  expectBoxUnder(search, s.go, "GO", true);
  expectBoxUnder(search, s.clear, "C", true);
  expectBoxUnder(search, s.refresh, "REFRESH", false);
  expectBoxUnder(search, s.getRack, "RETRIEVE", false);
  expectBoxUnder(search, s.exit, "EXIT", false);

  const QImage prio = load("priority.jpg");
  for (const PriorityChoice& c : priorityChoices()) expectBoxUnder(prio, c.area, "choice " + c.title, false);
  expectBoxUnder(prio, priorityClose(), "close cross", false);
}

// Every pair within a list is compared, so a list of seven names gives 21 pairs; the 0.3 threshold
// sits just under the 1/3 that a one-level change in one channel everywhere would give.
TEST_F(Generated, RatingPicturesOfOneFieldAreTellApart) {
  // Compared above the code band, so the picture itself must differ, not
  // only the printed code.
  const int rows = 111 - 22;
  for (const QStringList& list : ratingLists())
    for (int i = 0; i < list.size(); ++i)
      for (int j = i + 1; j < list.size(); ++j) {
        const double d = meanDifference(load(list[i]), load(list[j]), rows);
        EXPECT_GT(d, 0.3) << list[i].toStdString() << " and " << list[j].toStdString() << " look alike";
      }
}

// A plain file named "file" stands where the tool would have to create a folder, so making
// file/images must fail; the tool must exit with 1 and name the path on stderr.
TEST(ArtworkTool, ReportsAFolderItCannotCreate) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const RunResult r = runGenerator(dir.filePath("file/images"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.stdErr.contains("file/images")) << r.stdErr.toStdString();
}

// k = (x + 37y) mod 200 walks 0 to 199 over the 851 pixels, and red equals k, so exactly 200
// colours appear; x 3, y 5 gives k 188 and RGB (188, 67, 4). Neighbouring k differ by one in red
// and green, and every pixel must come back unchanged.
TEST(GifWriter, KeepsAPictureOfAtMost256ColoursExactly) {
  // 200 distinct colours, close neighbours among them.
  QImage img(37, 23, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const int k = (x + y * 37) % 200;
      img.setPixel(x, y, qRgb(k, 255 - k, (k * 3) % 7));
    }
  QTemporaryDir dir;
  const QString file = dir.filePath("exact.gif");
  QString error;
  ASSERT_TRUE(writeGif(img, file, &error)) << error.toStdString();
  const QImage back = QImage(file).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(back.size(), img.size());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ASSERT_EQ(back.pixel(x, y), img.pixel(x, y)) << x << "," << y;
}

// Each pixel has its own (x, y) pair, so 65536 colours must fit a palette of at most 256, and no
// pixel may land on a palette colour more than 24 away.
TEST(GifWriter, MergesManyColoursIntoANearPalette) {
  QImage img(256, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) img.setPixel(x, y, qRgb(x, y, 255 - x));
  const IndexedImage indexed = toIndexed(img);
  ASSERT_LE(indexed.palette.size(), 256u);
  ASSERT_EQ(indexed.pixels.size(), 256u * 256u);
  double worst = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // pixels is row-major: the index of (x, y) is y * 256 + x.
      const QRgb got = indexed.palette.at(indexed.pixels[static_cast<size_t>(y) * 256 + x]);
      worst = std::max(worst, distance(got, img.pixel(x, y)));
    }
  EXPECT_LT(worst, 24.0);

  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(writeGif(img, dir.filePath("many.gif"), &error)) << error.toStdString();
  // The same many-colour picture is also written as a file and read back at its full size.
  EXPECT_EQ(QImage(dir.filePath("many.gif")).size(), QSize(256, 256));
}

// The parent folder "missing" does not exist, so the write must fail and the error must name the
// path.
TEST(GifWriter, ReportsAFileItCannotCreate) {
  QTemporaryDir dir;
  QString error;
  EXPECT_FALSE(writeGif(QImage(4, 4, QImage::Format_RGB32), dir.filePath("missing/x.gif"), &error));
  EXPECT_TRUE(error.contains("missing/x.gif")) << error.toStdString();
}

// The table holds 53 keys; eight are checked by index, tag, caption and area, with areas in pixels
// as twips divided by 15, such as 2920/15 = 194.67 and 7150/15 = 476.67.
TEST(Geometry, KeyTableInPixels) {
  const std::vector<KeyCap> keys = keyboardKeys();
  ASSERT_EQ(keys.size(), 53u);
  struct Spot { int index; const char* tag; const char* caption; QRectF area; };
  const Spot spots[] = {
      {0, "`", "`", QRectF(32, 2920 / 15.0, 57, 57)},
      {12, "Q", "Q", QRectF(32, 266, 91, 57)},
      {22, "CMD_DELETE", "delete", QRectF(774, 266, 91, 57)},
      {34, "'", "'", QRectF(810, 336, 57, 57)},
      {45, "CMD_CAPS", "caps", QRectF(776, 406, 89, 57)},
      {46, "CMD_CANCEL", "cancel", QRectF(32, 7150 / 15.0, 129, 57)},
      {48, "CMD_SPACE", "space", QRectF(243, 7150 / 15.0, 269, 57)},
      {52, "CMD_ENTER", "enter", QRectF(11080 / 15.0, 7150 / 15.0, 129, 57)},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.index);
    const KeyCap& k = keys[static_cast<size_t>(s.index)];
    EXPECT_EQ(k.index, s.index);
    EXPECT_EQ(k.tag, QString::fromLatin1(s.tag));
    EXPECT_EQ(k.caption, QString::fromLatin1(s.caption));
    // A 1e-9 tolerance means fractional pixel positions must be kept unrounded.
    EXPECT_NEAR(k.area.left(), s.area.left(), 1e-9);
    EXPECT_NEAR(k.area.top(), s.area.top(), 1e-9);
    EXPECT_NEAR(k.area.width(), s.area.width(), 1e-9);
    EXPECT_NEAR(k.area.height(), s.area.height(), 1e-9);
  }
  // No two touch areas overlap, and every one lies inside the picture.
  const QRectF picture(QPointF(0, 0), QSizeF(keyboardSize()));
  // All 1378 pairs of the 53 areas are checked against each other.
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_TRUE(picture.contains(keys[i].area)) << keys[i].tag.toStdString();
    for (size_t j = i + 1; j < keys.size(); ++j)
      EXPECT_FALSE(keys[i].area.intersects(keys[j].area)) << keys[i].tag.toStdString() << " / " << keys[j].tag.toStdString();
  }
}

}  // namespace

// InitGoogleTest first removes its own flags from argv, and the offscreen platform is chosen only
// when none is set, so the QGuiApplication can start without a display and lives for every test.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
