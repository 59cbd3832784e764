// station_work.db on a disk that fails: every write and every sync of an
// entry in turn is made to fail once (the way SQLite's own tests inject
// I/O errors). The station is told, the entry is refused, nothing written
// before is lost, and the same open file takes the next entry.
#include "common/station_error.h"
#include "work/sqlite_handles.h"
#include "work/station_record.h"
#include "work/station_work_db.h"
#include "work/work_journal.h"
#include "support/failing_vfs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kMostCallsOfOneEntry = 64;

struct Fault {
    const char* name;
    FailingVfs::Call call;
};
const Fault kFaults[] = {{"write", FailingVfs::Call::Write}, {"sync", FailingVfs::Call::Sync}};

// One keeper of station_work.db as the test drives it: add the n-th entry,
// read back which entries the file holds (oldest first), and let go of the
// open file.
struct Keeper {
    const char* name;
    std::function<void(const QString& path)> open;
    std::function<void(int n)> add;
    std::function<QStringList()> held;
    std::function<void()> close;
};

JournalEntry journalEntry(int n)
{
    JournalEntry e;
    e.employeeName = QStringLiteral("Anna O'Berg");
    e.employeeNumber = QStringLiteral("1001");
    e.station = QStringLiteral("VISUAL");
    e.rack = QStringLiteral("SCR-0001");
    e.place = n;
    e.labId = QString::number(4100020 + n);
    e.field = QStringLiteral("SILT");
    e.value = QStringLiteral("MODER");
    e.at = QStringLiteral("2026-12-13T08:30:00.000+01:00");
    e.process = QStringLiteral("this run");
    return e;
}

StationRecord::Save save(int n)
{
    StationRecord::Save s;
    s.employeeName = QStringLiteral("Anna O'Berg");
    s.labId = QString::number(4100020 + n);
    s.workOrder = QStringLiteral("04100021");
    // Today: the record drops saves older than its kept days.
    s.when = QDateTime::currentDateTime().addSecs(n);
    s.fields = {{QStringLiteral("SILT"), QString(), QStringLiteral("LIGHT")},
                {QStringLiteral("ODOR"), QStringLiteral("BURNT"), QStringLiteral("NORML")}};
    return s;
}

std::vector<Keeper> keepers()
{
    auto journal = std::make_shared<std::unique_ptr<WorkJournal>>();
    auto path = std::make_shared<QString>();
    return {
        {"work journal",
         [=](const QString& p) {
             *path = p;
             QString setAside;
             *journal = WorkJournal::open(p, &setAside);
             EXPECT_TRUE(setAside.isEmpty()) << "the journal was found damaged and set aside";
         },
         [=](int n) { (*journal)->add(journalEntry(n)); },
         [=] {
             QStringList ids;
             for (const auto& [entry, state] : (*journal)->all())
                 ids << entry.labId;
             return ids;
         },
         [=] { journal->reset(); }},
        {"record of saves",
         [](const QString& p) { StationWorkDb::useFolder(QFileInfo(p).absolutePath()); },
         [](int n) { StationRecord::keep(save(n)); },
         [] {
             QStringList ids;
             for (const StationRecord::Save& s : StationRecord::savesOf(QStringLiteral("04100021"))) {
                 EXPECT_EQ(s.fields.size(), 2u) << "a save kept without all its fields";
                 ids << s.labId;
             }
             return ids;
         },
         [] { StationWorkDb::useFolder(QString()); }},
    };
}

QStringList ids(std::initializer_list<int> numbers)
{
    QStringList list;
    for (int n : numbers)
        list << QString::number(4100020 + n);
    return list;
}

} // namespace

TEST(StationWorkFileFaults, AFailedWriteOrSyncIsSaidRefusesTheEntryAndLosesNothingWrittenBefore)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    FailingVfs vfs(root.path());
    const QString previousFolder = StationWorkDb::useFolder(QString());
    int round = 0;
    for (const Keeper& keeper : keepers()) {
        for (const Fault& fault : kFaults) {
            int faultsMet = 0;
            for (int n = 1; n <= kMostCallsOfOneEntry; ++n) {
                SCOPED_TRACE(std::string(keeper.name) + ", " + fault.name + " " + std::to_string(n));
                vfs.failNth(fault.call, 0);
                const QString folder = root.filePath(QString::number(++round));
                ASSERT_TRUE(QDir().mkpath(folder));
                const QString path = QDir(folder).filePath(QStringLiteral("station_work.db"));
                keeper.open(path);
                keeper.add(1);
                keeper.add(2);

                vfs.failNth(fault.call, n);
                QString said;
                try {
                    keeper.add(3);
                } catch (const StationError& error) {
                    said = error.message();
                }
                if (!vfs.failed()) {
                    // Every call of the entry has failed once: it goes through now.
                    EXPECT_TRUE(said.isEmpty()) << said.toStdString();
                    EXPECT_EQ(keeper.held(), ids({1, 2, 3}));
                    keeper.close();
                    break;
                }
                ++faultsMet;
                EXPECT_TRUE(said.contains(QLatin1String("could not be written"))
                            || said.contains(QLatin1String("cannot be written")))
                    << "said: " << said.toStdString();
                EXPECT_EQ(keeper.held(), ids({1, 2}));
                keeper.add(4);
                EXPECT_EQ(keeper.held(), ids({1, 2, 4}));
                // Opened afresh, the file holds the same.
                keeper.close();
                keeper.open(path);
                EXPECT_EQ(keeper.held(), ids({1, 2, 4}));
                keeper.close();
            }
            EXPECT_GT(faultsMet, 0) << keeper.name << ": no " << fault.name << " of an entry was ever failed";
            EXPECT_LT(faultsMet, kMostCallsOfOneEntry) << keeper.name << ": the entry never went through";
        }
    }
    StationWorkDb::useFolder(previousFolder);
}

namespace {
StationRecord::Photograph photograph(const QString& digest)
{
    StationRecord::Photograph p;
    p.employeeName = QStringLiteral("Anna O'Berg");
    p.labId = QStringLiteral("4100021");
    p.captured = QDateTime::currentDateTime();
    p.file = digest + QStringLiteral(".jpg");
    p.bitmapSha256 = digest;
    return p;
}
} // namespace

// A photograph's entry and the dropping of entries past the kept days are
// one change: whichever write or sync fails, the file holds the new entry
// without the old one, or (and the station is told) the old one alone.
TEST(StationWorkFileFaults, APhotographEntryAndTheDroppingOfOldOnesGoTogether)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    FailingVfs vfs(root.path());
    const QString previousFolder = StationWorkDb::useFolder(QString());
    const QString oldOne = QStringLiteral("aaaa");
    const QString newOne = QStringLiteral("bbbb");
    int round = 0;
    for (const Fault& fault : kFaults) {
        int faultsMet = 0;
        for (int n = 1; n <= kMostCallsOfOneEntry; ++n) {
            SCOPED_TRACE(std::string(fault.name) + " " + std::to_string(n));
            vfs.failNth(fault.call, 0);
            const QString folder = root.filePath(QString::number(++round));
            ASSERT_TRUE(QDir().mkpath(folder));
            StationWorkDb::useFolder(folder);
            StationRecord::keep(photograph(oldOne));
            // Taken long ago, past the kept days.
            SqliteConnection::open(StationWorkDb::filePath())
                .exec("update photograph_record set captured_at = '2000-01-01T08:00:00Z'");

            vfs.failNth(fault.call, n);
            QString said;
            try {
                StationRecord::keep(photograph(newOne));
            } catch (const StationError& error) {
                said = error.message();
            }
            const bool failed = vfs.failed();
            vfs.failNth(fault.call, 0);
            const bool newKept = StationRecord::photographOf(newOne).has_value();
            const bool oldKept = StationRecord::photographOf(oldOne).has_value();
            EXPECT_EQ(said.isEmpty(), !failed) << said.toStdString();
            EXPECT_NE(newKept, oldKept) << "the new entry and the dropping of the old one went apart";
            EXPECT_EQ(newKept, said.isEmpty()) << said.toStdString();
            StationWorkDb::useFolder(QString());
            if (!failed)
                break;
            ++faultsMet;
        }
        EXPECT_GT(faultsMet, 0) << "no " << fault.name << " of the entry was ever failed";
        EXPECT_LT(faultsMet, kMostCallsOfOneEntry) << "the entry never went through";
    }
    StationWorkDb::useFolder(previousFolder);
}
