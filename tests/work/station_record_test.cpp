// The station's record of saves and photographs on its own file: what is
// kept reads back field for field, and the one connection it keeps open
// follows the file, survives a failed save and serves two threads.
#include "common/station_error.h"
#include "work/sqlite_handles.h"
#include "work/station_record.h"
#include "work/station_work_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Fixed attribution apart from the work order; the name carries an apostrophe, so quoted text must
// survive the store and read back unchanged.
Attribution anna(const QString& workOrder)
{
    Attribution a;
    a.employeeName = QStringLiteral("Anna O'Berg");
    a.employeeNumber = QStringLiteral("1001");
    a.station = QStringLiteral("VISUAL");
    a.labId = QStringLiteral("4100021");
    a.workOrder = workOrder;
    a.run = 2;
    return a;
}

// The cast assigns the attribution into the Save's Attribution part. The time is fixed at UTC+1
// (3600 seconds), and each field is given as field, stored, sent, with SILT first so siltSent
// finds the given silt value at index 0.
StationRecord::Save saveOf(const QString& workOrder, const QString& silt)
{
    StationRecord::Save s;
    static_cast<Attribution&>(s) = anna(workOrder);
    s.when = QDateTime(QDate(2026, 12, 1), QTime(8, 30, 0), Qt::OffsetFromUTC, 3600);
    s.fields = {{QStringLiteral("SILT"), QString(), silt}, {QStringLiteral("ODOR"), QStringLiteral("BURNT"), QStringLiteral("NORML")}};
    s.checks = QStringLiteral("VISUAL=0 SPAT=-1 IMAGE=0");
    s.status = QStringLiteral("DONE");
    s.priority = QStringLiteral("RUSH");
    s.referencePictures = QStringLiteral("ab12");
    return s;
}

// Compares the six attribution fields; used for both saves and photographs.
void expectSameAttribution(const Attribution& read, const Attribution& kept)
{
    EXPECT_EQ(read.employeeName, kept.employeeName);
    EXPECT_EQ(read.employeeNumber, kept.employeeNumber);
    EXPECT_EQ(read.station, kept.station);
    EXPECT_EQ(read.labId, kept.labId);
    EXPECT_EQ(read.workOrder, kept.workOrder);
    EXPECT_EQ(read.run, kept.run);
}

// Collects the sent value of each save's first field in the order savesOf returns them; at(0)
// needs every save to have at least one field.
QStringList siltSent(const std::vector<StationRecord::Save>& saves)
{
    QStringList sent;
    for (const StationRecord::Save& s : saves)
        sent << s.fields.at(0).sent;
    return sent;
}

// Points the station's work file at a fresh temporary folder before each test and hands back, in
// TearDown, the folder useFolder reported as previous, so one test's file never reaches the next.
class StationRecordFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        m_previous = StationWorkDb::useFolder(folder.path());
    }
    void TearDown() override { StationWorkDb::useFolder(m_previous); }
    QTemporaryDir folder;

private:
    QString m_previous;
};

} // namespace

// Three saves are kept, with one for another work order between the two for 04100021; savesOf must
// return only those two, the earlier first, each with its own fields.
TEST_F(StationRecordFile, SavesAndPhotographsReadBackFieldForField)
{
    const StationRecord::Save first = saveOf(QStringLiteral("04100021"), QStringLiteral("LIGHT"));
    StationRecord::Save second = saveOf(QStringLiteral("04100021"), QStringLiteral("HEAVY"));
    // Sixty seconds after the first, with a third field only this save has.
    second.when = first.when.addSecs(60);
    second.fields.push_back({QStringLiteral("DIRT"), QStringLiteral("NONE"), QStringLiteral("NONE")});
    StationRecord::keep(first);
    StationRecord::keep(saveOf(QStringLiteral("04100022"), QStringLiteral("MODER")));
    StationRecord::keep(second);

    const std::vector<StationRecord::Save> saves = StationRecord::savesOf(QStringLiteral("04100021"));
    ASSERT_EQ(saves.size(), 2u);
    expectSameAttribution(saves[0], first);
    EXPECT_EQ(saves[0].when, first.when);
    EXPECT_EQ(saves[0].checks, first.checks);
    EXPECT_EQ(saves[0].status, first.status);
    EXPECT_EQ(saves[0].priority, first.priority);
    EXPECT_EQ(saves[0].referencePictures, first.referencePictures);
    // Each save reads its own fields, in the order they were kept.
    ASSERT_EQ(saves[0].fields.size(), 2u);
    EXPECT_EQ(saves[0].fields[1].field, QStringLiteral("ODOR"));
    EXPECT_EQ(saves[0].fields[1].stored, QStringLiteral("BURNT"));
    EXPECT_EQ(saves[0].fields[1].sent, QStringLiteral("NORML"));
    ASSERT_EQ(saves[1].fields.size(), 3u);
    EXPECT_EQ(siltSent(saves), QStringList({"LIGHT", "HEAVY"}));
    EXPECT_EQ(saves[1].fields[2].field, QStringLiteral("DIRT"));

    StationRecord::Photograph photo;
    static_cast<Attribution&>(photo) = anna(QStringLiteral("04100021"));
    photo.captured = first.when;
    photo.file = QStringLiteral("CLR_04100021_01.jpg");
    photo.keptEarlier = QStringLiteral("CLR_04100021_01.20261201T083000.jpg");
    photo.view = QStringLiteral("COLOR");
    photo.camera = QStringLiteral("synthetic camera 1");
    // Ten hex digits plus 54 zeros make the 64 characters of a SHA-256 in hex; the lookup below by
    // the upper-case eight-digit start still finds it, while abcdef02 finds nothing.
    photo.bitmapSha256 = QStringLiteral("ABCDEF0123").toLower() + QString(54, QLatin1Char('0'));
    photo.annotated = false;
    photo.annotationFailure = QStringLiteral("no JPEG");
    StationRecord::keep(photo);
    const auto read = StationRecord::photographOf(QStringLiteral("ABCDEF01"));
    ASSERT_TRUE(read.has_value());
    expectSameAttribution(*read, photo);
    EXPECT_EQ(read->captured, photo.captured);
    EXPECT_EQ(read->file, photo.file);
    EXPECT_EQ(read->keptEarlier, photo.keptEarlier);
    EXPECT_EQ(read->view, photo.view);
    EXPECT_EQ(read->camera, photo.camera);
    EXPECT_EQ(read->bitmapSha256, photo.bitmapSha256);
    EXPECT_FALSE(read->annotated);
    EXPECT_EQ(read->annotationFailure, photo.annotationFailure);
    EXPECT_FALSE(StationRecord::photographOf(QStringLiteral("abcdef02")).has_value());
}

// Given a folder or not (then the current one), the record is the file in
// that folder; moved back, the first record is there again; removed, the
// file is made anew.
TEST_F(StationRecordFile, TheRecordIsTheFileInItsFolder)
{
    // The working folder is saved so the current-folder case can restore it. Each case keeps LIGHT
    // in one folder, then in a second folder finds nothing and keeps HEAVY, and on moving back
    // sees LIGHT alone.
    const QString current = QDir::currentPath();
    struct Case {
        const char* name;
        std::function<void(const QString&)> moveTo;
    };
    const std::vector<Case> cases{
        {"given folder", [](const QString& f) { StationWorkDb::useFolder(f); }},
        {"current folder", [](const QString& f) { QDir::setCurrent(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty folder clears the given one, so the current-folder case follows QDir::current.
        StationWorkDb::useFolder(QString());
        QTemporaryDir first;
        QTemporaryDir second;
        c.moveTo(first.path());
        StationRecord::keep(saveOf(QStringLiteral("04100021"), QStringLiteral("LIGHT")));
        c.moveTo(second.path());
        EXPECT_EQ(QFileInfo(StationWorkDb::filePath()), QFileInfo(second.filePath(QStringLiteral("station_work.db"))));
        EXPECT_TRUE(StationRecord::savesOf(QStringLiteral("04100021")).empty());
        StationRecord::keep(saveOf(QStringLiteral("04100021"), QStringLiteral("HEAVY")));
        EXPECT_EQ(siltSent(StationRecord::savesOf(QStringLiteral("04100021"))), QStringList({"HEAVY"}));
        c.moveTo(first.path());
        EXPECT_EQ(siltSent(StationRecord::savesOf(QStringLiteral("04100021"))), QStringList({"LIGHT"}));

        // The main file and its -wal and -shm companions are removed behind the open connection;
        // the next keep must make a new file holding MODER alone.
        for (const char* tail : {"", "-wal", "-shm"})
            QFile::remove(StationWorkDb::filePath() + QLatin1String(tail));
        StationRecord::keep(saveOf(QStringLiteral("04100021"), QStringLiteral("MODER")));
        EXPECT_TRUE(QFile::exists(StationWorkDb::filePath()));
        EXPECT_EQ(siltSent(StationRecord::savesOf(QStringLiteral("04100021"))), QStringList({"MODER"}));
        // Both the working folder and the fixture's folder are restored before the temporary
        // folders go out of scope.
        QDir::setCurrent(current);
        StationWorkDb::useFolder(folder.path());
    }
}

// A save the file refuses halfway (here a field, by a trigger) leaves none
// of it behind, and the record takes the next save.
TEST_F(StationRecordFile, ASaveRefusedHalfwayLeavesNothingAndTheNextIsKept)
{
    // The first keep makes the file; a separate connection then adds a trigger that aborts any
    // field row whose sent value is REFUSED. The list reading LIGHT, HEAVY afterwards shows the
    // refused save left no row of its own either.
    StationRecord::keep(saveOf(QStringLiteral("04100021"), QStringLiteral("LIGHT")));
    SqliteConnection::open(StationWorkDb::filePath())
        .exec("create trigger refuse_field before insert on save_record_field when new.sent = 'REFUSED' "
              "begin select raise(abort, 'refused'); end");
    EXPECT_THROW(StationRecord::keep(saveOf(QStringLiteral("04100021"), QStringLiteral("REFUSED"))), StationError);
    StationRecord::keep(saveOf(QStringLiteral("04100021"), QStringLiteral("HEAVY")));
    EXPECT_EQ(siltSent(StationRecord::savesOf(QStringLiteral("04100021"))), QStringList({"LIGHT", "HEAVY"}));
}

// Saves come from the interface thread while the worker keeps photographs.
TEST_F(StationRecordFile, TwoThreadsKeepingAtOnceLoseNothing)
{
    // Each thread keeps 30 saves of 60 fields under its own work order; a StationError ends that
    // thread's loop and its text lands in that thread's slot.
    constexpr int kEach = 30;
    constexpr std::size_t kFields = 60; // many steps inside each save's transaction
    const auto keepMany = [](const QString& workOrder, std::string* failure) {
        try {
            for (int n = 0; n < kEach; ++n) {
                StationRecord::Save save = saveOf(workOrder, QString::number(n));
                // resize copies the last field, ODOR, to grow the two fields to 60.
                save.fields.resize(kFields, save.fields.back());
                StationRecord::keep(save);
            }
        } catch (const StationError& e) {
            *failure = e.what();
        }
    };
    // Kept under a third work order, so the file exists before either thread starts; it is not
    // counted below.
    StationRecord::keep(saveOf(QStringLiteral("04100023"), QStringLiteral("LIGHT"))); // the connection open
    // Slot 0 is the calling thread's and slot 1 the other's; an empty string means no StationError
    // was thrown.
    std::string failures[2];
    std::thread other(keepMany, QStringLiteral("04100022"), &failures[1]);
    keepMany(QStringLiteral("04100021"), &failures[0]);
    other.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    // Every save of both work orders must be there, each with all 60 fields.
    for (const char* workOrder : {"04100021", "04100022"}) {
        const auto saves = StationRecord::savesOf(QLatin1String(workOrder));
        ASSERT_EQ(saves.size(), std::size_t{kEach}) << workOrder;
        for (const StationRecord::Save& s : saves)
            EXPECT_EQ(s.fields.size(), kFields) << workOrder;
    }
}

// A record file an earlier station wrote, without the host, the origin of a
// value or the JPEG's digest: opened, it takes the new entries beside its
// old ones, and a photograph's entry follows its file once kept.
TEST_F(StationRecordFile, AnEarlierStationsFileTakesTheNewColumnsAndKeepsItsEntries)
{
    {
        // The braces end the old connection before the record opens the file. The tables lack the
        // host, the origin of a value and the JPEG digest, and hold one save with one field.
        SqliteConnection old = SqliteConnection::open(folder.filePath(QStringLiteral("station_work.db")));
        old.exec("create table save_record (id integer primary key, saved_at text not null, employee_name text, "
                 "employee_number text, station text, lab_id text, work_order text, run integer, checks text, "
                 "status text, priority text, reference_pictures text);"
                 "create table save_record_field (save_id integer not null references save_record(id) on delete "
                 "cascade, field text not null, stored text, sent text);"
                 "create table photograph_record (id integer primary key, captured_at text not null, file text, "
                 "kept_earlier text, employee_name text, employee_number text, station text, lab_id text, "
                 "work_order text, run integer, view text, camera text, bitmap_sha256 text, annotated integer, "
                 "annotation_failure text);"
                 "insert into save_record values (1, '2026-12-01T08:00:00+01:00', 'Anna Berg', '1001', 'VISUAL', "
                 "'4100021', '04100021', 1, 'VISUAL=0 SPAT=-1 IMAGE=0', 'DONE', 'NORMAL', 'ab');"
                 "insert into save_record_field values (1, 'SILT', '', 'LIGHT');");
    }
    // The new save carries a host and a field origin; read back, the old entry comes first with an
    // empty host and the new one keeps both values, the origin as "mine".
    StationRecord::Save newer = saveOf(QStringLiteral("04100021"), QStringLiteral("HEAVY"));
    newer.host = QStringLiteral("labpc7");
    newer.fields[0].origin = QLatin1String(StationRecord::kMine);
    StationRecord::keep(newer);
    const std::vector<StationRecord::Save> saves = StationRecord::savesOf(QStringLiteral("04100021"));
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(siltSent(saves), QStringList({"LIGHT", "HEAVY"}));
    EXPECT_EQ(saves[0].host, "");
    EXPECT_EQ(saves[1].host, "labpc7");
    EXPECT_EQ(saves[1].fields[0].origin, "mine");

    StationRecord::Photograph photo;
    static_cast<Attribution&>(photo) = anna(QStringLiteral("04100021"));
    photo.captured = newer.when;
    photo.file = QStringLiteral("CLR_04100021_01.jpg");
    // Distinct 64-character digests for the bitmap and the JPEG, so each check below can only
    // match the intended one.
    photo.bitmapSha256 = QString(64, QLatin1Char('a'));
    photo.jpegSha256 = QString(64, QLatin1Char('b'));
    StationRecord::keep(photo);
    // Another JPEG under the name is not this entry's.
    EXPECT_FALSE(StationRecord::photographKept(photo.file, QStringLiteral("CLR_04100021_01.x.jpg"),
                                               QString(64, QLatin1Char('c'))));
    // photographKept with the matching JPEG digest accepts the new name; afterwards the entry
    // found by its bitmap digest reports that new name and the JPEG digest.
    EXPECT_TRUE(StationRecord::photographKept(photo.file, QStringLiteral("CLR_04100021_01.20261201T083000.jpg"),
                                              photo.jpegSha256));
    EXPECT_EQ(StationRecord::photographOf(QStringLiteral("aaaa"))->file, "CLR_04100021_01.20261201T083000.jpg");
    EXPECT_EQ(StationRecord::photographOf(QStringLiteral("aaaa"))->jpegSha256, photo.jpegSha256);
}
