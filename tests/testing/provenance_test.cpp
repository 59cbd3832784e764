// Kept photographs, their EXIF provenance and the station's record of saves
// and photographs, through the testing screen with the share and the
// record read back.

#include "screens_fixture.h"
#include "shell/model_labsim.h"
#include "work/save_history.h"
#include "work/station_record.h"
#include "work/station_work_db.h"
#include "testing/photograph_exif.h"
#include "testing/photograph_provenance.h"
#include "testing/reference_pictures.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {
// Indexes of the positions opened on the testing screen. As the later checks show, index 0 holds
// work order 04100021 and index 1 holds 04100022.
constexpr int kFirst = 0;
constexpr int kSecond = 1;

// A file that cannot be opened reads as an empty array. A missing photograph therefore fails the
// isEmpty assertion instead of ending the test early.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names are sorted so that a comparison with a literal list does not depend on the order the
// directory lists them in. Only files match the start followed by the wildcard.
QStringList filesStartingWith(const QString& folder, const QString& start)
{
    QStringList names = QDir(folder).entryList({start + QStringLiteral("*")}, QDir::Files);
    std::sort(names.begin(), names.end());
    return names;
}

// A converter that writes something that is no JPEG under the photograph's name.
QString notAJpegConverter(const QTemporaryDir& folder)
{
    // Returns an empty string when the script cannot be written, so the caller's assertion stops
    // the test before the settings are changed.
    const QString path = folder.filePath(QStringLiteral("not_a_jpeg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The script writes the text into the path given as its fourth argument. The later check finds
    // that text under the photograph's JPEG name.
    file.write("#!/bin/sh\nprintf 'no picture' > \"$4\"\n");
    file.close();
    // Without the owner's execute bit the script could not be run as a program.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}
} // namespace

// Each test runs against a work database in its own temporary folder, which is restored when the
// test ends.
class Provenance : public TestingScreen {
protected:
    void SetUp() override
    {
        TestingScreen::SetUp();
        // The run folder is shared with tests running beside this one: each
        // test keeps a record of its own.
        ASSERT_TRUE(recordFolder.isValid());
        // useFolder returns the folder in use, which TearDown hands back. The assertion before it
        // keeps an invalid temporary folder from ever being installed.
        m_previousFolder = StationWorkDb::useFolder(recordFolder.path());
    }
    void TearDown() override
    {
        // Later tests in the same process use the earlier folder again.
        StationWorkDb::useFolder(m_previousFolder);
        TestingScreen::TearDown();
    }
    QTemporaryDir recordFolder;
    // The trailing slash lets file names be appended directly.
    QString s() const { return share.path() + QStringLiteral("/"); }

private:
    QString m_previousFolder;
};

TEST_F(Provenance, EveryCaptureIsKeptAndTheFirstNameHoldsTheNewest)
{
    start();
    open(kFirst);
    // The time is taken before the first click. The clock moves only when advanced, so the second
    // capture falls in the same second as the first.
    const QDateTime first = clock->now();
    QTest::mouseClick(test->lbl_Capture, Qt::LeftButton);
    const QByteArray firstColour = contentOf(s() + "CLR_04100021_01.jpg");
    ASSERT_FALSE(firstColour.isEmpty());
    // A second capture within the same second, and a third later on.
    QTest::mouseClick(test->lbl_Capture, Qt::LeftButton);
    clock->advanceSeconds(90);
    QTest::mouseClick(test->lbl_Capture, Qt::LeftButton);
    EXPECT_TRUE(dialogs->messages.empty());

    // For each view the list expects the bitmap, the newest JPEG, and two kept copies. The first
    // capture is kept under its time. The second capture, with the same time, is kept with a -2
    // suffix. The third capture, 90 s later, holds the plain name.
    for (const QString view : {"CLR", "BTM"}) {
        const QString name = view + "_04100021_01";
        EXPECT_EQ(filesStartingWith(share.path(), name + "."),
                  QStringList({name + ".20260105T080000-2.jpg", name + ".20260105T080000.jpg", name + ".bmp", name + ".jpg"}))
            << view.toStdString();
        EXPECT_EQ(PhotographExif::captureTime(s() + name + ".jpg"), first.addSecs(90)) << view.toStdString();
        EXPECT_EQ(PhotographExif::captureTime(s() + name + ".20260105T080000.jpg"), first) << view.toStdString();
    }
    // The kept copy holds the first capture's bytes unchanged.
    EXPECT_EQ(contentOf(s() + "CLR_04100021_01.20260105T080000.jpg"), firstColour);

    // A conversion that fails leaves the photographs as they were, with no
    // extra kept copy.
    const QStringList before = filesStartingWith(share.path(), "CLR_04100021_01");
    // /bin/false exits with a failure status. The capture after another 90 s would otherwise have
    // kept a copy, so an unchanged list shows nothing was kept or replaced. One message reports
    // the failure.
    StationSettings settings = Settings::current();
    settings.converter = QStringLiteral("/bin/false");
    Settings::install(settings);
    clock->advanceSeconds(90);
    test->lbl_Capture_Click();
    EXPECT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(filesStartingWith(share.path(), "CLR_04100021_01"), before);
}

TEST_F(Provenance, APhotographSaysWhoTookItAndFindsItsRecord)
{
    start();
    open(kFirst);
    clock->advanceSeconds(30);
    QTest::mouseClick(test->lbl_Capture, Qt::LeftButton);
    clock->advanceSeconds(60);
    QTest::mouseClick(test->lbl_Capture, Qt::LeftButton);
    ASSERT_TRUE(dialogs->messages.empty());

    const QString photograph = s() + "CLR_04100021_01.jpg";
    const PhotographExif::Provenance exif = PhotographExif::read(photograph);
    // The EXIF time is the second capture's time, and its UTC offset is carried over as well, not
    // only the instant.
    EXPECT_EQ(exif.captured, clock->now());
    EXPECT_EQ(exif.captured.offsetFromUtc(), clock->now().offsetFromUtc());
    EXPECT_EQ(exif.artist, "Anna Berg (1001)");
    EXPECT_EQ(exif.description, "work order 04100021, lab id 4100021, run 1, view COLOR");
    EXPECT_EQ(exif.camera, "synthetic camera 1");
    EXPECT_EQ(exif.station, QSysInfo::machineHostName() + " (" + g_Current_Employee->Station + ")");
    EXPECT_FALSE(g_Current_Employee->Station.isEmpty());
    EXPECT_EQ(exif.software, PhotographProvenance::software());
    // Still a picture.
    EXPECT_EQ(QImage(photograph).size(), QSize(640, 480));

    // The record, from the file alone.
    const auto entry = PhotographProvenance::recordOf(photograph);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->bitmapSha256, PhotographProvenance::sha256(s() + "CLR_04100021_01.bmp"));
    EXPECT_EQ(entry->bitmapSha256.size(), 64);
    EXPECT_EQ(entry->file, "CLR_04100021_01.jpg");
    EXPECT_EQ(entry->keptEarlier, "CLR_04100021_01.20260105T080030.jpg");
    EXPECT_EQ(entry->view, "COLOR");
    EXPECT_EQ(entry->workOrder, "04100021");
    EXPECT_EQ(entry->labId, "4100021");
    EXPECT_EQ(entry->employeeNumber, "1001");
    EXPECT_EQ(entry->captured, clock->now());
    EXPECT_TRUE(entry->annotated);
    // The bottom view's photograph has a record of its own with its own view name.
    EXPECT_EQ(PhotographProvenance::recordOf(s() + "BTM_04100021_01.jpg")->view, "BOTTOM");
}

TEST_F(Provenance, AJpegThatCannotBeAnnotatedIsKeptAsItIsAndTheRecordSaysSo)
{
    QTemporaryDir programs;
    const QString converter = notAJpegConverter(programs);
    ASSERT_FALSE(converter.isEmpty());
    StationSettings settings = Settings::current();
    settings.converter = converter;
    Settings::install(settings);
    start();
    open(kFirst);
    test->lbl_Capture_Click();

    // A JPEG that cannot be annotated is left exactly as the converter wrote it.
    EXPECT_EQ(contentOf(s() + "CLR_04100021_01.jpg"), "no picture");
    // The record is reached through the bitmap's hash, since the JPEG carries no readable
    // provenance. It states that annotation failed and why.
    const auto entry = StationRecord::photographOf(PhotographProvenance::sha256(s() + "CLR_04100021_01.bmp"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_FALSE(entry->annotated);
    EXPECT_FALSE(entry->annotationFailure.isEmpty());
}

TEST_F(Provenance, EveryAcceptedSaveIsInTheRecordAndInTheHistory)
{
    start();
    open(kFirst);
    test->img_Visual_Click();
    ASSERT_EQ(test->Save_Results() < 20, true);
    // Saved again after one rating changed: the stored side is what the
    // first save sent.
    open(kFirst);
    // One rating changes before the second save, 60 s later. The second save's fields then show
    // the stored value next to the one sent.
    record(kFirst).Silt = QStringLiteral("LIGHT");
    clock->advanceSeconds(60);
    test->Save_Results();

    // A save the database refuses is not in the record.
    open(kSecond);
    test->img_Visual_Click();
    lab.useAsStation(QStringLiteral("FailStatement=%1").arg(lab.journal().size() + 2));
    test->Save_Results();
    lab.useAsStation();
    // The record still shows changes, so the refused save is missing from both the record and the
    // history.
    ASSERT_TRUE(record(kSecond).isChanged());
    EXPECT_TRUE(StationRecord::savesOf("04100022").empty());
    EXPECT_EQ(Save_History_Table("04100022"), "");

    // Spaces around the work order still find its saves.
    const std::vector<StationRecord::Save> saves = StationRecord::savesOf(" 04100021 ");
    ASSERT_EQ(saves.size(), 2u);
    const StationRecord::Save& a = saves[0];
    EXPECT_EQ(a.employeeName, "Anna Berg");
    EXPECT_EQ(a.employeeNumber, "1001");
    EXPECT_EQ(a.station, g_Current_Employee->Station);
    EXPECT_EQ(a.labId, "4100021");
    EXPECT_EQ(a.workOrder, "04100021");
    EXPECT_EQ(a.run, 1);
    // The clock was not advanced before the first save, so it carries the starting time.
    EXPECT_EQ(a.when, QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0)));
    // The check states as the statement sent them, which the database holds.
    EXPECT_EQ(saves[1].checks,
              ModelTest::scalar(lab, "select 'VISUAL=' || STATUS_VISUAL || ' SPAT=' || STATUS_SPAT || ' IMAGE=' || "
                                     "STATUS_IMAGE from lab__testgroup_screen where lab_id = 4100021 and run_no = 1"));
    // Both saves carry the same check states, which match what the database holds.
    EXPECT_EQ(a.checks, saves[1].checks);
    EXPECT_EQ(saves[1].status, position(kFirst).Status);
    EXPECT_EQ(saves[1].priority, position(kFirst).Priority);
    EXPECT_FALSE(a.status.isEmpty());
    EXPECT_EQ(a.referencePictures, ReferencePictures::digest(g_Images_Dir));
    ASSERT_EQ(a.fields.size(), 13u); // ten ratings, three checks
    // Gives a field as stored and sent joined by >, or absent when the save did not list it.
    const auto field = [](const StationRecord::Save& save, const char* name) {
        for (const auto& f : save.fields)
            if (f.field == QLatin1String(name))
                return f.stored + ">" + f.sent;
        return QStringLiteral("absent");
    };
    // The first save had nothing stored, so the stored side is empty.
    EXPECT_EQ(field(a, "SILT"), ">NONE");
    EXPECT_EQ(field(saves[1], "SILT"), "NONE>LIGHT");
    // Unchanged fields are still recorded in the save's fields.
    EXPECT_EQ(field(saves[1], "DIRT"), "NONE>NONE");

    // The table has a header line and one line per save. A save's line names only the fields whose
    // stored and sent values differ, so DIRT is left out.
    const QString table = Save_History_Table("04100021");
    const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("when")) << table.toStdString();
    EXPECT_TRUE(lines[1].contains("Anna Berg (1001)")) << table.toStdString();
    EXPECT_TRUE(lines[2].contains("SILT \"NONE\">\"LIGHT\"")) << table.toStdString();
    EXPECT_FALSE(lines[2].contains("DIRT")) << table.toStdString();
}

TEST_F(Provenance, ASaveStandsWhenTheRecordCannotBeWritten)
{
    // A directory at the database's file path makes the record impossible to write. The save still
    // reaches the lab and no message is shown. The directory is removed at the end.
    ASSERT_TRUE(QDir().mkpath(StationWorkDb::filePath())); // a folder where the file belongs
    start();
    open(kFirst);
    test->img_Visual_Click();
    test->Save_Results();
    EXPECT_FALSE(record(kFirst).isChanged());
    EXPECT_EQ(ModelTest::scalar(lab, "select SILT from lab__testgroup_screen where lab_id = 4100021 and run_no = 1"), "NONE");
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_TRUE(QDir(StationWorkDb::filePath()).removeRecursively());
}

// Kept for 30 days: after both entries are kept, the one 31 days old is gone and the one 29 days
// old remains.
TEST_F(Provenance, OldEntriesAreDroppedAfterTheKeptDays)
{
    StationSettings settings = Settings::current();
    settings.recordKeptDays = 30;
    Settings::install(settings);
    StationRecord::Save old;
    old.workOrder = QStringLiteral("04100099");
    old.when = clock->now().addDays(-31);
    StationRecord::keep(old);
    StationRecord::Save recent = old;
    recent.when = clock->now().addDays(-29);
    StationRecord::keep(recent);
    const auto saves = StationRecord::savesOf("04100099");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].when, recent.when);
}

// Even an empty folder gives a 64-character digest. The digest changes when a picture appears and
// again when its content changes under the same name.
TEST(ReferencePicturesDigest, ChangesWithAnyRatingPicture)
{
    QTemporaryDir images;
    const QString folder = images.path() + "/";
    const QString none = ReferencePictures::digest(folder);
    EXPECT_EQ(none.size(), 64);
    QFile picture(folder + "BTM_SILT_LTMOD.jpg");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("one");
    picture.close();
    const QString one = ReferencePictures::digest(folder);
    EXPECT_NE(one, none);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("two");
    picture.close();
    EXPECT_NE(ReferencePictures::digest(folder), one);
}
