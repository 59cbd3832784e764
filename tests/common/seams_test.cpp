/*
 * Checks the station's replaceable seams one area at a time: clock arithmetic and a swappable
 * clock, loading the settings file and its errors, the conversion from twips to pixels, the screen
 * registry, the guard around event handlers, the touch widgets and the process launcher. Tests
 * that swap a shared service (clock, dialogs, metrics) do it through scoped objects that put the
 * previous one back when they leave scope. The Forms fixture destroys every screen in TearDown, so
 * each case starts with none loaded.
 */
#include "common/clock.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "common/forms.h"
#include "common/launcher.h"
#include "common/settings.h"
#include "common/station_error.h"
#include "common/touch_widgets.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Objects released with deleteLater are destroyed only when their DeferredDelete events are
// handled; sending the posted ones now lets a test see them gone without running an event loop.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---------------------------------------------------------------- clock

TEST(Clock, WholeSecondsCountOnlyCompletedSeconds)
{
    const QDateTime start(QDate(2026, 1, 5), QTime(8, 0, 0));
    // Each offset in ms pairs with its expected whole seconds, which work out to the floor of
    // ms/1000: 999 gives 0 and 300001 gives 300, while -1 and -1000 both give -1 and -1001 gives
    // -2.
    struct Case {
        qint64 ms;
        qint64 seconds;
    } cases[] = {{0, 0}, {999, 0}, {299'999, 299}, {300'000, 300}, {300'001, 300}, {-1, -1}, {-1000, -1}, {-1001, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(wholeSecondsBetween(start, start.addMSecs(c.ms)), c.seconds) << c.ms;
}

TEST(Clock, ScopedManualClockReplacesAndRestores)
{
    // The address of the installed clock is kept so the end can prove the same object is current
    // again.
    Clock* before = &Clock::current();
    {
        ScopedManualClock clock;
        const QDateTime t0 = Clock::current().now();
        // Advancing the manual clock changes what Clock::current() reports, so the scoped clock is
        // the current one while it lives.
        clock->advanceSeconds(300);
        EXPECT_EQ(t0.secsTo(Clock::current().now()), 300);
    }
    EXPECT_EQ(&Clock::current(), before);
}

// ---------------------------------------------------------------- settings

class SettingsFile : public ::testing::Test {
protected:
    // Truncates and writes station.ini in the temporary folder and returns its path; the QFile
    // closes at the end of this call, so the text is on disk before load reads it.
    QString write(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("station.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(SettingsFile, ReadsEveryKeyAndKeepsDefaultsForAbsentOnes)
{
    const StationSettings s = StationSettings::load(write("[database]\ndsn=labsim\nuser=station\npassword=\"it's,secret\"\n"
                                                          "[images]\nshare=/srv/share\n"
                                                          "[camera]\nbackend=synthetic\ndevice1=QuickCam Pro 9000\n"
                                                          "[display]\ntwips_per_pixel=12\n"
                                                          "[record]\nkept_days=90\n"));
    EXPECT_EQ(s.dataSource, "labsim");
    EXPECT_EQ(s.user, "station");
    // The quotes around the password are dropped, and the apostrophe and comma inside them stay in
    // the value.
    EXPECT_EQ(s.password, "it's,secret");
    // The share folder gains a trailing slash, and the converter path is built beneath it.
    EXPECT_EQ(s.imageShareFolder(), "/srv/share/");
    EXPECT_EQ(s.converterProgram(), "/srv/share/pictview32/pvw32con");
    EXPECT_EQ(s.cameraBackend, "synthetic");
    // device1 fills slot 1; slot 0 is not in the file and stays empty.
    EXPECT_EQ(s.cameraDevices[0], "");
    EXPECT_EQ(s.cameraDevices[1], "QuickCam Pro 9000");
    EXPECT_EQ(s.twipsPerPixel, 12);
    EXPECT_EQ(s.recordKeptDays, 90);
    // A default-constructed StationSettings holds the values that absent keys keep, here 365 kept
    // days.
    const StationSettings defaults;
    EXPECT_EQ(defaults.recordKeptDays, 365);
    EXPECT_EQ(s.documentServer, defaults.documentServer);
    EXPECT_EQ(s.browser, defaults.browser);
}

TEST_F(SettingsFile, MissingOrUnusableFileIsAClearError)
{
    struct Case {
        const char* name;
        QByteArray text; // empty: no file at all
        const char* expected;
    } cases[] = {
        {"missing", {}, "is missing"},
        {"camera", "[camera]\nbackend=webcam\n", "camera/backend"},
        {"twips", "[display]\ntwips_per_pixel=wide\n", "twips_per_pixel"},
        {"negative twips", "[display]\ntwips_per_pixel=-1\n", "must be 0 (from the screen) or a positive number"},
        {"dsn", "[database]\ndsn=\n", "database/dsn"},
        {"kept days", "[record]\nkept_days=-3\n", "record/kept_days"},
        // A good file with random bytes appended, and a line that is no setting.
        {"bytes appended", QByteArray("[database]\ndsn=labsim\n\x8f\x02\xc3(\x00\x9a=\x7f", 30), "not a text file"},
        {"stray line", "[database]\ndsn=labsim\npassword secret\n", "line 3 is neither"},
    };
    for (const Case& c : cases) {
        // Removing the previous case's file makes sure the "missing" case, whose text is empty,
        // really finds no file.
        QFile::remove(dir.filePath(QStringLiteral("station.ini")));
        const QString path = c.text.isEmpty() ? dir.filePath(QStringLiteral("station.ini")) : write(c.text);
        try {
            StationSettings::load(path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const StationError& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.expected))) << c.name << ": " << qPrintable(error.message());
            // The stray-line case holds the word secret on its bad line, so this checks that the
            // message names the line without quoting it.
            EXPECT_FALSE(error.message().contains(QLatin1String("secret")));
        }
    }
}

// ---------------------------------------------------------------- display

TEST(DisplayMetrics, TwipsBecomePixelsHalfToEven)
{
    // At 15 twips per pixel, 1280x1024 pixels is 19200x15360 twips.
    FixedMetrics metrics(QSize(1280, 1024), 15);
    EXPECT_EQ(metrics.widthTwips(), 19200);
    EXPECT_EQ(metrics.heightTwips(), 15360);
    // Twips are divided by 15 and rounded half to even: 22.5 gives 1.5, so 2; 37.5 gives 2.5, so
    // 2; 52.5 gives 3.5, so 4; 352 gives 23.47, so 23; -22.5 gives -1.5, so -2.
    struct Case {
        double twips;
        int pixels;
    } cases[] = {{0, 0}, {15, 1}, {22.5, 2}, {37.5, 2}, {52.5, 4}, {352, 23}, {13500, 900}, {-22.5, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(metrics.toPixelsX(c.twips), c.pixels) << c.twips;
    // Each of x, y, width and height is converted on its own: 11080/15 = 738.67 gives 739, 7150/15
    // = 476.67 gives 477, 1935/15 = 129 and 855/15 = 57.
    EXPECT_EQ(metrics.toPixels(11080, 7150, 1935, 855), QRect(739, 477, 129, 57));
}

TEST(DisplayMetrics, ScreenOverrideWins)
{
    // A factor given to ScreenMetrics is reported for both axes instead of one taken from the
    // screen.
    ScreenMetrics metrics(12);
    EXPECT_EQ(metrics.twipsPerPixelX(), 12);
    EXPECT_EQ(metrics.twipsPerPixelY(), 12);
}

// ---------------------------------------------------------------- forms

// A screen that records what happens to it and refers back to itself in
// its load, as the station's screens do.
struct Trace {
    // Static so the screen's handlers can record without a pointer to the fixture; SetUp resets
    // both before each test.
    static inline QStringList events;
    static inline bool failLoad = false;
};

// Form_Load records "load", then records whether a Forms::get made during the load returns this
// very object.
class Form_Probe : public QWidget, public StationForm {
public:
    void Form_Load() override
    {
        Trace::events << QStringLiteral("load");
        // Referring back to the screen while it loads finds this instance.
        Trace::events << (&Forms::get<Form_Probe>() == this ? QStringLiteral("same") : QStringLiteral("other"));
        // Makes the load throw, for the test that checks a failed load leaves the screen unloaded.
        if (Trace::failLoad)
            throw StationError(QStringLiteral("load failed"));
    }
    void Form_Unload() override { Trace::events << QStringLiteral("unload"); }
};

class FormsRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        Trace::events.clear();
        Trace::failLoad = false;
        // Counts each call of the last-unloaded callback into the fixture's lastUnloaded.
        Forms::setOnLastUnloaded([this] { ++lastUnloaded; });
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it is cleared first; then every screen is
        // destroyed and its deferred delete is run so the next test starts with no screens.
        Forms::setOnLastUnloaded({});
        Forms::destroyAll();
        flushDeletes();
    }
    int lastUnloaded = 0;
};

TEST_F(FormsRegistry, OneInstanceStoredBeforeItsLoadRuns)
{
    Form_Probe& first = Forms::get<Form_Probe>();
    Form_Probe& again = Forms::get<Form_Probe>();
    EXPECT_EQ(&first, &again);
    // The second get returns the stored screen without loading it again: the trace holds a single
    // load.
    EXPECT_EQ(Trace::events, QStringList({"load", "same"}));
    EXPECT_TRUE(Forms::isLoaded<Form_Probe>());
}

TEST_F(FormsRegistry, UnloadRunsTheHandlerDestroysLaterAndReportsTheLastScreen)
{
    QPointer<Form_Probe> probe = &Forms::get<Form_Probe>();
    Forms::unload<Form_Probe>();
    EXPECT_FALSE(Forms::isLoaded<Form_Probe>());
    EXPECT_EQ(Trace::events.last(), "unload");
    // The probe was the only loaded screen, so unloading it reports the last screen once.
    EXPECT_EQ(lastUnloaded, 1);
    EXPECT_FALSE(probe.isNull()) << "still alive until the event loop runs";
    flushDeletes();
    EXPECT_TRUE(probe.isNull());

    Forms::unload<Form_Probe>(); // not loaded: nothing
    EXPECT_EQ(Trace::events.count("unload"), 1);
    EXPECT_EQ(lastUnloaded, 1);

    Form_Probe& fresh = Forms::get<Form_Probe>();
    EXPECT_EQ(Trace::events.count("load"), 2);
    // A screen loaded again is a new instance whose load runs again, and get leaves it hidden.
    EXPECT_TRUE(fresh.isHidden());
}

TEST_F(FormsRegistry, ALoadThatFailsLeavesTheScreenUnloaded)
{
    Trace::failLoad = true;
    // The exception thrown from Form_Load comes out of get.
    EXPECT_THROW(Forms::get<Form_Probe>(), StationError);
    EXPECT_FALSE(Forms::isLoaded<Form_Probe>());
    Trace::failLoad = false;
    // Once the load succeeds, the same screen type loads normally.
    Forms::get<Form_Probe>();
    EXPECT_TRUE(Forms::isLoaded<Form_Probe>());
}

// ---------------------------------------------------------------- event guard

TEST(EventGuard, AFailingHandlerIsLoggedShownAndTheProgramGoesOn)
{
    // Dialogs are recorded instead of shown, so the test can read each message.
    ScopedRecordingDialogs dialogs;
    // run returns false when the action throws and true when it returns; each of the three throws
    // records one message, with a StationError's message, a std::exception's what() text, or some
    // non-empty text for an int.
    EXPECT_FALSE(EventGuard::run("test", [] { throw StationError(QStringLiteral("rack not found")); }));
    EXPECT_FALSE(EventGuard::run("test", [] { throw std::runtime_error("bad"); }));
    EXPECT_FALSE(EventGuard::run("test", [] { throw 42; }));
    EXPECT_TRUE(EventGuard::run("test", [] {}));
    ASSERT_EQ(dialogs->messages.size(), 3u);
    EXPECT_EQ(dialogs->messages[0].text, "rack not found");
    EXPECT_EQ(dialogs->messages[1].text, "bad");
    EXPECT_FALSE(dialogs->messages[2].text.isEmpty());
}

TEST(EventGuard, ATouchWhoseHandlerThrowsDoesNotEscapeTheEventLoop)
{
    ScopedRecordingDialogs dialogs;
    QWidget window;
    auto* label = new TransparentLabel(&window);
    label->setGeometry(0, 0, 50, 50);
    // The handler is wrapped in the guard under the name "lbl_Click", so its exception becomes a
    // recorded message instead of leaving the mouse event.
    EventGuard::connect(label, &TransparentLabel::clicked, &window, "lbl_Click",
                        [] { throw StationError(QStringLiteral("touched")); });
    window.show();
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, "touched");
}

// ---------------------------------------------------------------- touch widgets

TEST(TouchWidgets, ALabelReportsAClickAndATouchButNotADragAway)
{
    QWidget window;
    window.resize(200, 200);
    auto* label = new TransparentLabel(&window);
    label->setGeometry(10, 10, 80, 40);
    int clicks = 0;
    QObject::connect(label, &TransparentLabel::clicked, &window, [&] { ++clicks; });
    window.show();

    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);

    // A quick second touch arrives as a double click: it is a click of its own.
    QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
    // Resetting to 1 gives the next checks a known starting count.
    clicks = 1;

    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    // A press inside and a release outside the label counts as no click.
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(clicks, 1) << "released outside the label";

    // A touch press and release at window point (20, 20), inside the label's 10..90 by 10..50
    // area, counts as one click.
    std::unique_ptr<QPointingDevice> touchscreen(QTest::createTouchDevice());
    QTest::touchEvent(&window, touchscreen.get()).press(0, QPoint(20, 20));
    QTest::touchEvent(&window, touchscreen.get()).release(0, QPoint(20, 20));
    EXPECT_EQ(clicks, 2);
}

TEST(TouchWidgets, PictureTakesItsSizeOrStretchesAndSurvivesAMissingFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bttn_save_on.jpg"));
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(file, "JPG"));

    // Without stretching, the picture takes the image's own 60x30 size.
    Picture natural;
    natural.resize(10, 10);
    EXPECT_TRUE(natural.loadPicture(file));
    EXPECT_EQ(natural.size(), QSize(60, 30));

    // The second constructor argument turns stretching on, so the widget keeps its 120x90.
    Picture stretched(nullptr, true);
    stretched.resize(120, 90);
    EXPECT_TRUE(stretched.loadPicture(file));
    EXPECT_EQ(stretched.size(), QSize(120, 90));

    // A missing file returns false and clears the picture but leaves the size unchanged.
    EXPECT_FALSE(stretched.loadPicture(dir.filePath(QStringLiteral("no_such.jpg"))));
    EXPECT_FALSE(stretched.hasPicture());
    EXPECT_TRUE(stretched.pixmap().isNull());
    EXPECT_EQ(stretched.size(), QSize(120, 90));
}

TEST(TouchWidgets, ShapePaintsFillAndBorderOrLetsTheBackgroundThrough)
{
    QWidget back;
    back.resize(40, 40);
    back.setAutoFillBackground(true);
    QPalette p = back.palette();
    p.setColor(QPalette::Window, Qt::blue);
    back.setPalette(p);
    auto* shape = new Shape(&back);
    shape->setGeometry(0, 0, 40, 40);
    shape->setBorderColor(Qt::green);
    shape->setBorderWidth(3);
    shape->setFillColor(Qt::red);

    // The fill is transparent by default: the centre shows the blue background, and x = 1 lies in
    // the 3-pixel green border.
    QImage transparent = back.grab().toImage();
    EXPECT_EQ(QColor(transparent.pixel(20, 20)), QColor(Qt::blue));
    EXPECT_EQ(QColor(transparent.pixel(1, 20)), QColor(Qt::green));

    shape->setTransparentFill(false);
    QImage filled = back.grab().toImage();
    EXPECT_EQ(QColor(filled.pixel(20, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(filled.pixel(38, 38)), QColor(Qt::green));
    // (3, 3) is just inside the 3-pixel border (0..2), so it shows the fill; (38, 38) lies in the
    // border on the far side.
    EXPECT_EQ(QColor(filled.pixel(3, 3)), QColor(Qt::red));
}

TEST(TouchWidgets, PlacedInTwipsWithTheDisplaysFactor)
{
    ScopedFixedMetrics metrics(QSize(1280, 1024), 15);
    QWidget control;
    // At 15 twips per pixel: 960/15 = 64, 1680/15 = 112, 11655/15 = 777 and 615/15 = 41.
    placeTwips(&control, 960, 1680, 11655, 615);
    EXPECT_EQ(control.geometry(), QRect(64, 112, 777, 41));
}

TEST(TouchWidgets, TextBoxMasksWithItsPasswordCharacter)
{
    TextBox box;
    box.setText(QStringLiteral("ab c"));
    EXPECT_EQ(box.displayText(), "ab c");
    box.setPasswordChar(QStringLiteral("*"));
    // Each of the four characters is masked, the space included, while text() keeps the real
    // value; an empty QString turns masking off.
    EXPECT_EQ(box.displayText(), "****");
    EXPECT_EQ(box.text(), "ab c");
    box.setPasswordChar(QString());
    EXPECT_EQ(box.displayText(), "ab c");
}

// ---------------------------------------------------------------- launcher

TEST(Launcher, StartsAProgramWithItsArgumentsAndReportsAFailure)
{
    ProcessLauncher launcher;
    EXPECT_TRUE(launcher.startDetached(QStringLiteral("/bin/true"), {QStringLiteral("a b; rm -rf /")}, Launcher::Window::Normal));
    // A start returns true when the program is found and false when its path does not exist.
    EXPECT_FALSE(launcher.startDetached(QStringLiteral("/no/such/program"), {}, Launcher::Window::Minimized));
}

TEST(Launcher, RunsAProgramToItsEndAndTellsHowItEnded)
{
    ProcessLauncher launcher;
    using End = Launcher::Outcome::End;
    const QString sh = QStringLiteral("/bin/sh");
    const Launcher::Window w = Launcher::Window::Minimized;
    // With sh -c, the argument after the script becomes $0 and is not run, so the script only
    // exits 0.
    const Launcher::Outcome clean = launcher.run(sh, {"-c", "exit 0", "a b; rm -rf /"}, w, 10000);
    EXPECT_TRUE(clean.succeeded());
    const Launcher::Outcome failed = launcher.run(sh, {"-c", "echo first >&2; echo 'no room' >&2; exit 3"}, w, 10000);
    EXPECT_EQ(failed.end, End::Exited);
    EXPECT_EQ(failed.exitCode, 3);
    // The two stderr lines come back joined by a newline, without the trailing one.
    EXPECT_EQ(failed.errorOutput, "first\nno room");
    EXPECT_FALSE(failed.succeeded());
    // kill -9 $$ kills the shell itself, so it ends by a signal, not by an exit.
    EXPECT_EQ(launcher.run(sh, {"-c", "kill -9 $$"}, w, 10000).end, End::Crashed);
    EXPECT_EQ(launcher.run(QStringLiteral("/no/such/program"), {}, w, 10000).end, End::NotStarted);
    // One that does not end in the time given is stopped.
    EXPECT_EQ(launcher.run(QStringLiteral("/bin/sleep"), {"30"}, w, 200).end, End::TimedOut);
}

} // namespace
