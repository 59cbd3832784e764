/*
 * Checks the station's work journal from the outside. One set of tests installs a
 * JournalledChanges listener through the global RecordChanges::install, edits Screen records, and
 * checks that each change arrives as an unsaved entry carrying the value held before it. A
 * listener that throws must leave the record untouched. Other tests drive a WorkJournal directly
 * to show how entries leave the unsaved list by save, settlement, adoption or declining. The last
 * two reopen the database file after its write-ahead file is cut mid-entry, and after it is
 * overwritten with bytes that are no journal.
 */
#include "common/station_error.h"
#include "work/journalled_changes.h"
#include "records/screen.h"
#include "work/work_journal.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds an entry that differs from its siblings only through n: the lab id is 4100000 + n, the
// work order is "WO" + n, and the place is n % 20 (so n = 27 gives place 7). The process is
// "earlier", so a query made on behalf of process "now" treats these entries as another run's.
JournalEntry entry(int n)
{
    JournalEntry e;
    e.employeeName = QStringLiteral("Ann O'Neil");
    e.employeeNumber = QStringLiteral("17");
    e.station = QStringLiteral("VISUAL");
    e.rack = QStringLiteral("R-12");
    e.place = n % 20;
    e.labId = QString::number(4100000 + n);
    e.workOrder = QStringLiteral("WO%1").arg(n);
    e.run = 1;
    e.field = QStringLiteral("SILT");
    e.value = QStringLiteral("MODER");
    e.stored = QString();
    e.at = QStringLiteral("2026-12-13T05:15:00.000+01:00");
    e.process = QStringLiteral("earlier");
    return e;
}

// Keeps the order in which the journal returned the entries, so the comparisons check order as
// well as membership.
QStringList labIds(const std::vector<JournalEntry>& entries)
{
    QStringList ids;
    for (const JournalEntry& e : entries)
        ids << e.labId;
    return ids;
}

// Installs a journalled listener on a fresh journal for one test.
struct JournalledRecord : ::testing::Test {
    QTemporaryDir dir;
    WorkJournal* journal = nullptr;
    void SetUp() override
    {
        auto owned = WorkJournal::open(dir.filePath(QStringLiteral("station_work.db")));
        journal = owned.get();
        RecordChanges::install(std::make_unique<JournalledChanges>(std::move(owned)));
    }
    // gtest calls TearDown before the members are destroyed. Uninstalling here therefore drops the
    // listener, and the journal it owns, before the QTemporaryDir deletes the folder holding the
    // database. It also keeps later tests from writing to this journal.
    void TearDown() override { RecordChanges::install(nullptr); }
};

} // namespace

TEST_F(JournalledRecord, EveryChangeTheTechnicianMakesIsKeptWithWhatWasStored)
{
    struct Case {
        const char* name;
        // Makes exactly one change to the record. The field, value and stored columns are the
        // journal entry it should produce, as the journal spells them. For example, setting "Silt"
        // to index 4 is expected as field SILT with value MODER.
        std::function<void(Screen&)> touch;
        QString field, value, stored;
    };
    const std::vector<Case> cases{
        {"rating", [](Screen& r) { r.Field_Value_Set(QStringLiteral("Silt"), 4); }, "SILT", "MODER", ""},
        {"rating over a stored one",
         [](Screen& r) {
             // Clears the stored ratings, then marks ODOR as already stored as BURNT, so the
             // entry's stored column must carry BURNT while the new value, index 0, is NORML.
             r.storedAsKnown = No_Stored_Ratings();
             r.storedAsKnown[QStringLiteral("ODOR")] = QStringLiteral("BURNT");
             r.Field_Value_Set(QStringLiteral("ODOR"), 0);
         },
         "ODOR", "NORML", "BURNT"},
        {"water to normal", [](Screen& r) { r.SetValues(QStringLiteral("SPAT"), true); }, "H2O_FREE", "NEG", ""},
        {"check done", [](Screen& r) { r.Set_Status(QStringLiteral("VISUAL"), 0); }, "STATUS_VISUAL", "0", "0"},
        {"photograph", [](Screen& r) {
             // Setting both the status and its default to -1 makes setting the image status to 0 a
             // real change, and the expected stored value is "-1".
             r.status_Image = -1;
             r.dflt_status_Image = -1;
             r.Set_Status(QStringLiteral("IMAGE"), 0);
         },
         "STATUS_IMAGE", "0", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settles whatever the previous case left unsaved for this process, so kept.front() below
        // is this case's own entry.
        journal->settleUnsaved(WorkJournal::thisProcess(), QStringLiteral("discarded"));
        Screen record;
        record.Lab_Id = QStringLiteral("4100027");
        record.Run_no = 2;
        // Assigns the field directly, before the touch, so that Set_Status to 0 for VISUAL differs
        // from the current value.
        if (QLatin1String(c.name) == QLatin1String("check done"))
            record.status_Visual = -1;
        c.touch(record);
        // With no process given, unsaved() lists every unsaved entry, this process's included.
        const auto kept = journal->unsaved();
        ASSERT_FALSE(kept.empty());
        const JournalEntry& e = kept.front();
        EXPECT_EQ(e.field, c.field);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.stored, c.stored);
        EXPECT_EQ(e.labId, QStringLiteral("4100027"));
        EXPECT_EQ(e.run, 2);
        EXPECT_EQ(e.process, WorkJournal::thisProcess());
        EXPECT_FALSE(e.at.isEmpty());
    }
    // Touching the value a field already holds changes nothing to keep.
    journal->settleUnsaved(WorkJournal::thisProcess(), QStringLiteral("discarded"));
    Screen record;
    // The second identical set finds the field already at that value, so the count below stays at
    // one.
    record.Field_Value_Set(QStringLiteral("SILT"), 4);
    record.Field_Value_Set(QStringLiteral("SILT"), 4);
    EXPECT_EQ(journal->unsaved().size(), 1u);
}

namespace {
// A journal that cannot keep anything.
struct RefusingChanges : RecordChanges {
    // Throws on every change notification, so any change reported to the hook raises StationError.
    void changing(const Screen&, const QString&, const QString&, const QString&) override
    {
        throw StationError(QStringLiteral("disk full"));
    }
    void saved(const Screen&) override {}
};
} // namespace

TEST(WorkJournalHook, AChangeTheJournalCouldNotKeepIsNotMade)
{
    RecordChanges::install(std::make_unique<RefusingChanges>());
    Screen record;
    EXPECT_THROW(record.Field_Value_Set(QStringLiteral("SILT"), 4), StationError);
    EXPECT_THROW(record.Set_Status(QStringLiteral("SPAT"), -1), StationError);
    RecordChanges::install(nullptr);
    // Neither field moved and the record is not marked changed: the hook is consulted before the
    // record is modified, and the throw aborts the change.
    EXPECT_EQ(record.Silt, QString());
    EXPECT_EQ(record.status_Spat, 0);
    EXPECT_FALSE(record.isChanged());
}

TEST(WorkJournal, SavedDiscardedAndAdoptedEntriesLeaveTheUnsavedList)
{
    QTemporaryDir dir;
    auto journal = WorkJournal::open(dir.filePath(QStringLiteral("station_work.db")));
    for (int n = 0; n < 4; ++n)
        journal->add(entry(n));
    JournalEntry mine = entry(9);
    // Marks this entry as belonging to the running process "now"; entries 0 to 3 keep "earlier".
    mine.process = QStringLiteral("now");
    journal->add(mine);
    // unsaved("now") lists the unsaved entries of processes other than "now", so the process's own
    // entry for 4100009 is left out.
    const auto earlier = journal->unsaved(QStringLiteral("now"));
    EXPECT_EQ(labIds(earlier), QStringList({"4100000", "4100001", "4100002", "4100003"}));
    // A save of this run settles nothing of an earlier run's, even of the
    // same sample with the same value.
    journal->settleSaved(QStringLiteral("now"), QStringLiteral("4100001"), 1, {{"SILT", "MODER"}});
    EXPECT_EQ(journal->unsaved(QStringLiteral("now")).size(), 4u);
    // "other rack" matches none of the earlier entries, which are all on R-12, so nothing is
    // settled.
    journal->settleEarlier(QStringLiteral("now"), QStringLiteral("other rack"), QStringLiteral("declined"));
    EXPECT_EQ(journal->unsaved(QStringLiteral("now")).size(), 4u) << "another rack's entries only";
    // Adoption moves 4100001 and 4100002 to process "now", and settle marks 4100003 superseded.
    // That leaves 4100000 as the only other-process entry still unsaved.
    journal->adopt({earlier[1].id, earlier[2].id}, QStringLiteral("now"));
    journal->settle({earlier[3].id}, QStringLiteral("superseded"));
    EXPECT_EQ(labIds(journal->unsaved(QStringLiteral("now"))), QStringList({"4100000"}));
    journal->settleEarlier(QStringLiteral("now"), QStringLiteral("R-12"), QStringLiteral("declined"));
    EXPECT_TRUE(journal->unsaved(QStringLiteral("now")).empty());
    // The three still unsaved all belong to "now": entry 9 plus the two adopted ones.
    // settleUnsaved on the next line discards exactly these.
    EXPECT_EQ(journal->unsaved().size(), 3u);
    journal->settleUnsaved(QStringLiteral("now"), QStringLiteral("discarded"));
    EXPECT_TRUE(journal->unsaved().empty());
    QStringList states;
    for (const auto& [e, state] : journal->all())
        states << state;
    // all() returns entries in the order they were added: 4100000 declined, the two adopted
    // discarded, 4100003 superseded, and entry 9 discarded.
    EXPECT_EQ(states, QStringList({"declined", "discarded", "discarded", "superseded", "discarded"}));
    // Adoption changes the owning process but keeps the employee recorded on the entry.
    EXPECT_EQ(journal->all()[1].first.employeeName, QStringLiteral("Ann O'Neil")) << "adopted, still hers";
}

// A save settles exactly the entries whose values it sent: the run's latest
// entry of each field with the value sent; an earlier entry of the field, or
// one whose value was not sent (a stored value kept), is superseded; other
// samples, runs of the sample and runs of the program are left alone.
TEST(WorkJournal, ASaveSettlesOnlyTheValuesItSent)
{
    QTemporaryDir dir;
    auto journal = WorkJournal::open(dir.filePath(QStringLiteral("station_work.db")));
    // Sample n maps to lab id 4100000 + n through entry(), so sample 1 is the 4100001 that the
    // save names.
    const auto add = [&](const char* process, int sample, int run, const char* field, const char* value) {
        JournalEntry e = entry(sample);
        e.process = QLatin1String(process);
        e.run = run;
        e.field = QLatin1String(field);
        e.value = QLatin1String(value);
        journal->add(e);
    };
    add("now", 1, 1, "SILT", "NONE");
    add("now", 1, 1, "SILT", "HEAVY");
    add("now", 1, 1, "ODOR", "BURNT");
    add("now", 1, 1, "STATUS_IMAGE", "0");
    add("earlier", 1, 1, "SILT", "HEAVY");
    add("now", 1, 2, "SILT", "HEAVY");
    add("now", 2, 1, "SILT", "HEAVY");
    journal->settleSaved(QStringLiteral("now"), QStringLiteral("4100001"), 1,
                         {{"SILT", "HEAVY"}, {"ODOR", "NORML"}, {"STATUS_IMAGE", "0"}});
    QStringList states;
    for (const auto& [e, state] : journal->all())
        states << e.field + QLatin1Char(' ') + e.value + QLatin1Char(' ') + state;
    // In insertion order: the earlier SILT NONE is not the field's latest, and ODOR BURNT was not
    // the value sent, so both are superseded. The last three are another process's entry, run 2,
    // and sample 2, all untouched.
    EXPECT_EQ(states, QStringList({"SILT NONE superseded", "SILT HEAVY saved", "ODOR BURNT superseded",
                                   "STATUS_IMAGE 0 saved", "SILT HEAVY unsaved", "SILT HEAVY unsaved",
                                   "SILT HEAVY unsaved"}));
}

// The station dies while its last entry is being written: the journal's
// write-ahead file ends inside that entry. Everything before it comes back,
// nothing else.
TEST(WorkJournal, ATornLastWriteLosesOnlyThatEntry)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station_work.db"));
    auto journal = WorkJournal::open(path);
    constexpr int kBefore = 6;
    for (int n = 0; n < kBefore; ++n)
        journal->add(entry(n));
    // The write-ahead file sits beside the database under the same name plus "-wal", as SQLite
    // names it. Its growth across one add spans the bytes of that entry.
    const qint64 walBefore = QFileInfo(path + QStringLiteral("-wal")).size();
    journal->add(entry(kBefore));
    const qint64 walAfter = QFileInfo(path + QStringLiteral("-wal")).size();
    // Guarantees a non-empty range for the cut below.
    ASSERT_GT(walAfter, walBefore);

    // What a power cut leaves: the files as they are on the disk, the last
    // write cut at a random byte.
    QTemporaryDir crashed;
    const QString copy = crashed.filePath(QStringLiteral("station_work.db"));
    // Copies both files while the original journal is still open, mimicking the disk state at the
    // moment of a crash.
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    // bounded(x) returns a value in [0, x), so the cut lies in [walBefore, walAfter). For example,
    // with 1000 and 5200 it lands in 1000..5199, always losing at least the last byte of the
    // seventh entry.
    const qint64 cut = walBefore + QRandomGenerator::global()->bounded(walAfter - walBefore);
    SCOPED_TRACE(QStringLiteral("cut at byte %1 of %2..%3").arg(cut).arg(walBefore).arg(walAfter).toStdString());
    ASSERT_TRUE(QFile::resize(copy + QStringLiteral("-wal"), cut));

    QString aside;
    auto reopened = WorkJournal::open(copy, &aside);
    // An empty path means the reopened file was not judged damaged and set aside.
    EXPECT_TRUE(aside.isEmpty());
    const auto entries = reopened->unsaved();
    QStringList expected;
    for (int n = 0; n < kBefore; ++n)
        expected << entry(n).labId;
    EXPECT_EQ(labIds(entries), expected);
    for (const JournalEntry& e : entries) {
        EXPECT_EQ(e.value, QStringLiteral("MODER"));
        EXPECT_EQ(e.employeeName, QStringLiteral("Ann O'Neil"));
    }
}

TEST(WorkJournal, ADamagedJournalIsSetAsideAndAFreshOneStarts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station_work.db"));
    // A file that starts with SQLite's header text but continues with filler bytes. The second
    // case is plain text without that header.
    QByteArray garbage(8192, '\x5a');
    garbage.prepend("SQLite format 3");
    for (const QByteArray& content : {garbage, QByteArray("not a journal at all, just text\n").repeated(300)}) {
        SCOPED_TRACE(content.left(16).toStdString());
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        QString aside;
        auto journal = WorkJournal::open(path, &aside);
        ASSERT_FALSE(aside.isEmpty());
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The set-aside file holds the original bytes unchanged.
        EXPECT_EQ(kept.readAll(), content);
        EXPECT_TRUE(journal->unsaved().empty());
        journal->add(entry(1));
        EXPECT_EQ(journal->unsaved().size(), 1u);
        // Closes the journal before its files are removed, so the next content is written to a
        // free path and opened fresh.
        journal.reset();
        QFile::remove(aside);
        QFile::remove(path);
    }
}
