// Each check of --check, on a working set-up (labsim, a temporary share,
// the build's converter) and on a broken setting of each kind.

#include "app/station_check.h"

#include "work/work_journal.h"
#include "support/labsim_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

using StationCheck::Outcome;

// Turns an outcome's text into a std::string, so that a failed expectation prints what the check
// said.
std::string said(const Outcome& outcome)
{
    return outcome.text.toStdString();
}

// Writes text to a new file and then sets its permissions: owner read and write by default, or
// owner execute as well for the converter cases. ASSERT_TRUE in a void helper returns only from
// this helper, so the calling test goes on after a failure here.
void writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

TEST(StationCheck, SettingsFileReadOrRefusedWithTheReadersText)
{
    // The images folder beside station.ini. The settings below name no pictures folder, yet
    // picturesFolder resolves to this folder, with a trailing slash, as the last expectation of
    // the first part shows.
    QTemporaryDir run;
    ASSERT_TRUE(QDir(run.path()).mkdir("images"));
    // The password holds a semicolon and is quoted, so the test sees it read whole. The outcome
    // may name the data source and the login, but it must not carry the password.
    writeFile(run.filePath("station.ini"), "[database]\ndsn=LABDB\nuser=station\npassword=\"pw;x\"\n");
    StationSettings settings;
    const Outcome good = StationCheck::settingsFile(run.filePath("station.ini"), &settings);
    EXPECT_TRUE(good.passed) << said(good);
    EXPECT_TRUE(good.text.contains("data source LABDB, login station")) << said(good);
    EXPECT_FALSE(good.text.contains("pw;x"));
    EXPECT_EQ(settings.password, "pw;x");
    EXPECT_EQ(settings.picturesFolder(), run.filePath("images") + "/");

    // The file has a camera backend but no database section. The refusal names the key it objects
    // to as section/key, here camera/backend.
    writeFile(run.filePath("bad.ini"), "[camera]\nbackend=usb\n");
    const Outcome bad = StationCheck::settingsFile(run.filePath("bad.ini"), &settings);
    EXPECT_FALSE(bad.passed);
    EXPECT_TRUE(bad.text.contains("camera/backend")) << said(bad);
    // A path that does not exist fails, and the text says the file is missing rather than giving a
    // parse error.
    const Outcome missing = StationCheck::settingsFile(run.filePath("none.ini"), &settings);
    EXPECT_FALSE(missing.passed);
    EXPECT_TRUE(missing.text.contains("missing")) << said(missing);
}

TEST(StationCheck, PicturesFolderMustHoldThePictures)
{
    QTemporaryDir folder;
    StationSettings settings;
    settings.imagesFolder = folder.path();
    // An empty folder fails. Writing one file, splash.jpg, is enough for the same settings to
    // pass.
    EXPECT_FALSE(StationCheck::pictures(settings).passed);
    writeFile(folder.filePath("splash.jpg"), "jpeg");
    EXPECT_TRUE(StationCheck::pictures(settings).passed) << said(StationCheck::pictures(settings));
}

TEST(StationCheck, DatabaseConnectsAndAnswersTheRackListing)
{
    LabsimFile lab;
    // LabsimFile gives a connection string to a simulated database that records what it is sent.
    // The check must pass and must have run the outstanding rack tests procedure as its last
    // statement.
    const Outcome outcome = StationCheck::database(lab.connectionString());
    EXPECT_TRUE(outcome.passed) << said(outcome);
    EXPECT_TRUE(lab.lastStatement().startsWith("exec labrack.dbo.outstanding_rackTests")) << lab.lastStatement().toStdString();
}

TEST(StationCheck, DatabaseFailuresAreToldWithoutThePassword)
{
    LabsimFile lab;
    // Each case gives a connection string, a limit in seconds handed to the check, and a piece of
    // text that the failure must contain.
    struct Case {
        const char* name;
        QString connectionString;
        int limitSeconds;
        const char* expected;
    };
    // The labsim cases keep the file's own login: only the fault differs.
    const Case cases[] = {
        {"data source unknown", "DSN=NO_SUCH_DSN;UID=station;PWD=Secret-42;QuotedID=No", 10, "cannot connect"},
        {"procedure fails", lab.connectionString("FailStatement=1"), 10, "rack listing failed"},
        {"login too slow", lab.connectionString("ConnectDelayMs=1500"), 1, "Login timeout expired"},
    };
    for (const Case& c : cases) {
        // The empty second argument leaves that parameter unset. The third argument is the limit:
        // for "login too slow", the 1500 ms connect delay is longer than the 1 s limit, so the
        // driver's login timeout text is expected.
        const Outcome outcome = StationCheck::database(c.connectionString, QString(), c.limitSeconds);
        EXPECT_FALSE(outcome.passed) << c.name << ": " << said(outcome);
        EXPECT_TRUE(outcome.text.contains(QLatin1String(c.expected))) << c.name << ": " << said(outcome);
        // Only the first case's string carries Secret-42, but every case checks that it never
        // shows up in the outcome.
        EXPECT_FALSE(outcome.text.contains("Secret-42")) << c.name << ": " << said(outcome);
    }
}

TEST(StationCheck, RecordFolderWritableWithRoomAndAJournalThatPassesItsCheck)
{
    QTemporaryDir state;
    const QString folder = state.filePath("screening-station");
    // The record folder does not exist yet. The check must pass, report the free space, and create
    // nothing, not even the folder's contents.
    const Outcome fresh = StationCheck::recordFolder(folder);
    EXPECT_TRUE(fresh.passed) << said(fresh);
    EXPECT_TRUE(fresh.text.contains("MB free; station_work.db is made at the first start")) << said(fresh);
    EXPECT_TRUE(QDir(folder).isEmpty()) << "the check leaves nothing behind";

    {
        // A journal as the station leaves it.
        auto journal = WorkJournal::open(QDir(folder).filePath("station_work.db"));
    }
    // The journal was opened and then closed when its block ended. The check now finds the file,
    // opens it and runs its integrity check.
    const Outcome kept = StationCheck::recordFolder(folder);
    EXPECT_TRUE(kept.passed) << said(kept);
    EXPECT_TRUE(kept.text.contains("the journal opens and passes its check")) << said(kept);
    // Asking for more free space than any disk can have, the largest qint64, forces the low-space
    // failure while the journal itself is sound.
    const Outcome full = StationCheck::recordFolder(folder, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(full.passed);
    EXPECT_TRUE(full.text.contains("MB free (the station needs at least")) << said(full);

    QTemporaryDir other;
    // The standard SQLite header string and a NUL, followed by 4096 filler bytes. The file looks
    // like a database by its first bytes but cannot be read as one.
    QByteArray damaged("SQLite format 3");
    damaged.append('\0');
    damaged.append(QByteArray(4096, 'x'));
    writeFile(other.filePath("station_work.db"), damaged);
    const Outcome broken = StationCheck::recordFolder(other.path());
    EXPECT_FALSE(broken.passed);
    EXPECT_TRUE(broken.text.contains("station_work.db")) << said(broken);
    // The damaged journal must still be in place after the check: reporting it does not move or
    // delete it.
    EXPECT_TRUE(QFile::exists(other.filePath("station_work.db"))) << "the check sets nothing aside";

    // Nothing can be created under /proc, so the folder cannot be made and the check says so.
    const Outcome impossible = StationCheck::recordFolder(QStringLiteral("/proc/no-such/screening-station"));
    EXPECT_FALSE(impossible.passed);
    EXPECT_TRUE(impossible.text.contains("cannot be made")) << said(impossible);
}

TEST(StationCheck, LaterLinesOfAFailureStandUnderTheFirstLinesText)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // CR LF, a lone CR and a lone LF each end a line. Every later line starts on its own line with
    // seven spaces, the width of the "[FAIL] " prefix. A trailing line end adds no empty line, so
    // "a\nb\rc\r\n" gives three lines.
    const Case cases[] = {
        {"one line", "one line"},
        {"[08001] Unable to connect\r\n[01000] connection failed", "[08001] Unable to connect\n       [01000] connection failed"},
        {"a\nb\rc\r\n", "a\n       b\n       c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StationCheck::indented(QString::fromLatin1(c.text)).toStdString(), c.expected) << c.text;
}

TEST(StationCheck, ImageShareWrittenAndLeftAsItWas)
{
    QTemporaryDir share;
    StationSettings settings;
    settings.imageShare = share.path();
    const Outcome good = StationCheck::imageShare(settings);
    EXPECT_TRUE(good.passed) << said(good);
    // The share must pass and be left empty, hidden entries included, so the probe file the check
    // writes is removed again.
    EXPECT_TRUE(QDir(share.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // A path that does not exist is reported as a share that is not mounted.
    settings.imageShare = share.filePath("not-mounted");
    const Outcome missing = StationCheck::imageShare(settings);
    EXPECT_FALSE(missing.passed);
    EXPECT_TRUE(missing.text.contains("mounted")) << said(missing);

    // Nobody, not even root, makes files in /proc.
    settings.imageShare = QStringLiteral("/proc");
    // /proc exists but refuses new files, which gives the "not writable" failure rather than the
    // "not mounted" one.
    const Outcome readOnly = StationCheck::imageShare(settings);
    EXPECT_FALSE(readOnly.passed);
    EXPECT_TRUE(readOnly.text.contains("not writable")) << said(readOnly);
}

TEST(StationCheck, ConverterMustTurnABitmapIntoAJpeg)
{
    QTemporaryDir tools;
    const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The script uses exec sleep 30, so only the check's 1 s limit in the last case can end it.
    // The plain file keeps the default permissions and has no execute bit.
    writeFile(tools.filePath("slow"), "#!/bin/sh\nexec sleep 30\n", runnable);
    writeFile(tools.filePath("plain"), "not a program\n");
    struct Case {
        QString program;
        int limitSeconds;
        bool passes;
        const char* expected;
    };
    // CONVERT_EXE is the build's converter and must really produce a JPEG. /bin/false fails with
    // exit code 1. /bin/true exits 0 but writes nothing, so the check must look for the output
    // file and not trust the exit code alone.
    const Case cases[] = {
        {QStringLiteral(CONVERT_EXE), 10, true, "turned a test bitmap into a JPEG"},
        {tools.filePath("missing"), 10, false, "is missing"},
        {tools.filePath("plain"), 10, false, "not executable"},
        {QStringLiteral("/bin/false"), 10, false, "exit code 1"},
        {QStringLiteral("/bin/true"), 10, false, "wrote no JPEG"},
        {tools.filePath("slow"), 1, false, "did not finish within 1 s"},
    };
    for (const Case& c : cases) {
        StationSettings settings;
        settings.converter = c.program;
        const Outcome outcome = StationCheck::converter(settings, c.limitSeconds);
        EXPECT_EQ(outcome.passed, c.passes) << c.program.toStdString() << ": " << said(outcome);
        EXPECT_TRUE(outcome.text.contains(QLatin1String(c.expected))) << said(outcome);
    }
    // Without a setting: the share's converter.
    StationSettings settings;
    // With no converter set, the check falls back to pictview32/pvw32con under the image share.
    // Only the named path is checked here, not whether it passes.
    settings.imageShare = tools.path();
    EXPECT_TRUE(StationCheck::converter(settings).text.contains(tools.filePath("pictview32/pvw32con")));
}

TEST(StationCheck, CamerasNamedByPlaceOrByName)
{
    // Two video inputs, each a device path and a name, in the order the check is given them.
    const QList<VideoInput> two = {{"/dev/video0", "Integrated Webcam"}, {"/dev/video2", "QuickCam Pro 9000"}};
    struct Case {
        const char* name;
        QString backend;
        std::array<QString, 2> devices;
        QList<VideoInput> inputs;
        bool passes;
        const char* expected;
    };
    // The synthetic backend needs no inputs. With no devices set, the first two inputs serve
    // camera 0 and camera 1 in turn. A device may be given by name (matched here on /dev/video2)
    // or by path. With only one input, camera 1 is missing. An absent named path is reported
    // together with its setting.
    const Case cases[] = {
        {"synthetic", "synthetic", {}, {}, true, "no USB cameras"},
        {"first two", "qt", {}, two,
         true, "camera 0 (bottom view): Integrated Webcam (/dev/video0); camera 1 (colour view): QuickCam Pro 9000 (/dev/video2)"},
        {"named", "qt", {"QuickCam Pro 9000", "/dev/video0"}, two,
         true, "camera 0 (bottom view): QuickCam Pro 9000 (/dev/video2); camera 1 (colour view): Integrated Webcam"},
        {"one plugged in", "qt", {}, two.mid(0, 1), false, "camera 1 (colour view) not found"},
        {"named one absent", "qt", {"/dev/video7", ""}, two, false, "camera 0 (bottom view) not found (device0=/dev/video7)"},
        {"none", "qt", {}, {}, false, "no video inputs"},
    };
    for (const Case& c : cases) {
        StationSettings settings;
        settings.cameraBackend = c.backend;
        settings.cameraDevices = c.devices;
        const Outcome outcome = StationCheck::cameras(settings, c.inputs);
        EXPECT_EQ(outcome.passed, c.passes) << c.name << ": " << said(outcome);
        EXPECT_TRUE(outcome.text.contains(QLatin1String(c.expected))) << c.name << ": " << said(outcome);
    }
}

TEST(StationCheck, DisplayNeedsAScreenAndATouchDevice)
{
    // display takes the platform name, a screen size and the touch device names. A sized screen
    // with a touch device passes. Lacking either one fails, and the offscreen platform is reported
    // as running without a display.
    const Outcome touch = StationCheck::display("wayland", QSize(1920, 1080), {"ELAN Touchscreen"});
    EXPECT_TRUE(touch.passed);
    EXPECT_TRUE(touch.text.contains("1920 x 1080")) << said(touch);
    EXPECT_TRUE(touch.text.contains("ELAN Touchscreen")) << said(touch);
    const Outcome noTouch = StationCheck::display("xcb", QSize(1280, 1024), {});
    EXPECT_FALSE(noTouch.passed);
    EXPECT_TRUE(noTouch.text.contains("no touch screen")) << said(noTouch);
    EXPECT_FALSE(StationCheck::display("xcb", QSize(), {"ELAN Touchscreen"}).passed);
    const Outcome none = StationCheck::display("offscreen", QSize(800, 600), {});
    EXPECT_FALSE(none.passed);
    EXPECT_TRUE(none.text.contains("without a display")) << said(none);
}

} // namespace
