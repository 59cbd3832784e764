// The station's own record of its saves and photographs, made through the
// screens and read back from station_work.db beside the database and the
// image share: each save holds what its statement sent, what was stored
// just before it, whose each value was and the machine it came from; each
// photograph's entry follows its file and can be checked against it.

#include "e2e/e2e_fixture.h"

#include "work/save_history.h"
#include "work/sqlite_handles.h"
#include "work/station_record.h"
#include "work/station_work_db.h"
#include "testing/photograph_exif.h"
#include "testing/photograph_provenance.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

// Screen field buttons (img_opt) by the field they rate.
constexpr int kSilt = 3;
constexpr int kDirt = 5;
constexpr int kOdor = 7;

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the real converter, which writes the JPEG, then answers as a
// converter that did not end in time.
class ConvertsThenTimesOut : public Launcher {
public:
    bool startDetached(const QString&, const QStringList&, Window) override { return false; }
    Outcome run(const QString& program, const QStringList& arguments, Window window, int timeoutMs) override
    {
        ProcessLauncher().run(program, arguments, window, timeoutMs);
        Outcome late;
        late.end = Outcome::End::TimedOut;
        return late;
    }
};

class StationRecordRoad : public EndToEnd {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        // The run folder is shared with the other road's run: a record of its own.
        ASSERT_TRUE(recordFolder.isValid());
        m_previousFolder = StationWorkDb::useFolder(recordFolder.path());
    }
    void TearDown() override
    {
        EndToEnd::TearDown();
        StationWorkDb::useFolder(m_previousFolder);
    }

    // The check states the last save statement of a sample sent, as the
    // record writes them: "VISUAL=-1 SPAT=-1 IMAGE=0".
    QString checksSent(int labId) const
    {
        const QStringList saves = lab.journal().filter(QStringLiteral("tgrp_Screen_upd @labid = %1").arg(labId));
        if (saves.isEmpty())
            return QStringLiteral("(not sent)");
        QStringList checks;
        for (const char* check : {"visual", "spat", "image"}) {
            const QRegularExpression parameter(QStringLiteral("@status_%1 = (-?\\d+)").arg(QLatin1String(check)));
            checks << QStringLiteral("%1=%2").arg(QString::fromLatin1(check).toUpper(),
                                                  parameter.match(saves.constLast()).captured(1));
        }
        return checks.join(QLatin1Char(' '));
    }

    // Every photograph entry of the record as "file digest", oldest first.
    QStringList photographEntries() const
    {
        QStringList entries;
        SqliteConnection db = SqliteConnection::open(StationWorkDb::filePath());
        SqliteStatement rows(db, "select file, jpeg_sha256 from photograph_record order by id");
        while (rows.step())
            entries << rows.text(0) + QLatin1Char(' ') + rows.text(1);
        return entries;
    }
    // Each entry checked against the share: the entries whose file is
    // missing or holds another picture.
    QStringList entriesNotMatchingTheShare() const
    {
        QStringList wrong;
        for (const QString& entry : photographEntries()) {
            const QStringList parts = entry.split(QLatin1Char(' '));
            if (PhotographProvenance::sha256(share.filePath(parts.at(0))) != parts.at(1))
                wrong << entry;
        }
        return wrong;
    }

    QString changesOf(const QString& workOrder, int save) const
    {
        const QStringList lines = Save_History_Table(workOrder).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.value(save + 1); // after the heading
    }

    QTemporaryDir recordFolder;

private:
    QString m_previousFolder;
};

TEST_F(StationRecordRoad, ASaveIsRecordedAsItsStatementSentItWithTheChecksItChangedAndTheMachine)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    // Silt only, the screening indicator touched, the photographs taken:
    // the visual check goes as not done, seven ratings still missing.
    s.touchPlace(0);
    s.rate(kSilt, 3);
    s.touch(s.test()->lbl_Status_Screen);
    s.touch(s.test()->lbl_Capture);
    // Only the photographs of another sample.
    s.touchPlace(2);
    s.touch(s.test()->lbl_Capture);
    s.save();
    ASSERT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();

    EXPECT_EQ(checks(4100021), "-1 -1 0");
    EXPECT_EQ(checksSent(4100021), "VISUAL=-1 SPAT=-1 IMAGE=0");
    const std::vector<StationRecord::Save> saves = StationRecord::savesOf(QStringLiteral("04100021"));
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].checks, checksSent(4100021));
    EXPECT_EQ(saves[0].station, "VISUAL");
    EXPECT_EQ(saves[0].host, QSysInfo::machineHostName());
    EXPECT_FALSE(saves[0].host.isEmpty());
    const QString first = changesOf(QStringLiteral("04100021"), 0);
    EXPECT_TRUE(first.contains(QSysInfo::machineHostName())) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral("SILT \"\">\"LTMOD\", IMAGE -1>0"))) << first.toStdString();

    // A save of photographs alone changed a check.
    EXPECT_EQ(checks(4100023), "-1 -1 0");
    const QString photographsOnly = changesOf(QStringLiteral("04100023"), 0);
    EXPECT_TRUE(photographsOnly.endsWith(QStringLiteral("IMAGE -1>0"))) << photographsOnly.toStdString();

    // The photographs name the machine beside the station's word.
    const QString hostComputer = QSysInfo::machineHostName() + QStringLiteral(" (VISUAL)");
    EXPECT_EQ(PhotographExif::read(share.filePath(QStringLiteral("CLR_04100021_01.jpg"))).station, hostComputer);
    const auto entry = PhotographProvenance::recordOf(share.filePath(QStringLiteral("BTM_04100023_01.jpg")));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->host, QSysInfo::machineHostName());
    EXPECT_EQ(entry->station, "VISUAL");
}

TEST_F(StationRecordRoad, WhatAnotherStationStoredIsRecordedAsStoredAndWhatTheTechnicianKeptAsKept)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    struct Case {
        int place;
        std::vector<std::pair<int, int>> ratings; // field, picture
        const char* otherStation;                 // what another station stores meanwhile
        std::int16_t answer;
        const char* stored;
        const char* changes;
    } cases[] = {
        {0, {{kSilt, 6}}, "SILT = 'LTMOD'", Form_AlertOverwrite::kOverwrite, "- - - HEAVY - - - - - -",
         "SILT \"LTMOD\">\"HEAVY\""},
        {2, {{kOdor, 4}, {kDirt, 2}}, "ODOR = 'BURNT'", Form_AlertOverwrite::kKeepStored, "- - - - - LIGHT - BURNT - -",
         "DIRT \"\">\"LIGHT\", ODOR \"BURNT\" kept from another station"},
    };
    for (const Case& c : cases) {
        const int labId = 4100021 + c.place;
        SCOPED_TRACE(labId);
        s.touchPlace(c.place);
        for (const auto& [field, picture] : c.ratings)
            s.rate(field, picture);
        ModelTest::sql(lab, QStringLiteral("update lab__testgroup_screen set %1 where lab_id = %2 and run_no = 1")
                                .arg(QLatin1String(c.otherStation))
                                .arg(labId));
        s.overwriteQuestions.clear();
        s.overwriteAnswer = c.answer;
        s.save();
        EXPECT_EQ(s.overwriteQuestions.size(), 1);
        EXPECT_EQ(codes(labId), c.stored);
        const QString history = changesOf(QStringLiteral("0%1").arg(labId), 0);
        EXPECT_TRUE(history.endsWith(QLatin1String(c.changes))) << history.toStdString();
    }
    // Field for field: stored just before the save, sent, whose.
    const std::vector<StationRecord::Save> kept = StationRecord::savesOf(QStringLiteral("04100023"));
    ASSERT_EQ(kept.size(), 1u);
    QStringList odor;
    for (const StationRecord::FieldValues& f : kept[0].fields)
        if (f.field == QLatin1String("ODOR"))
            odor << f.stored << f.sent << f.origin;
    EXPECT_EQ(odor, QStringList({"BURNT", "BURNT", "kept"}));
}

TEST_F(StationRecordRoad, APhotographsEntryFollowsItsFileToItsKeptNameAndAFailedConversionKeepsTheEarlierOne)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.touch(s.test()->lbl_Capture);
    const QString colour = share.filePath(QStringLiteral("CLR_04100021_01.jpg"));
    const QByteArray firstPicture = contentOf(colour);
    ASSERT_FALSE(firstPicture.isEmpty());
    const QString firstKept = QStringLiteral("CLR_04100021_01.%1.jpg")
                                  .arg(s.clock->now().toString(QStringLiteral("yyyyMMdd'T'HHmmss")));
    s.clock->advanceSeconds(60);
    s.touch(s.test()->lbl_Capture);
    ASSERT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
    EXPECT_EQ(contentOf(share.filePath(firstKept)), firstPicture);
    EXPECT_TRUE(photographEntries().filter(QRegularExpression(QStringLiteral("^CLR_"))).first().startsWith(firstKept))
        << photographEntries().join('\n').toStdString();
    EXPECT_EQ(entriesNotMatchingTheShare(), QStringList());

    // A converter that replaces the photograph and then fails: the earlier
    // photograph stays kept, its entry with it, and the screen says so.
    QTemporaryDir programs;
    const QString failing = programs.filePath(QStringLiteral("converts_then_fails"));
    {
        QFile script(failing);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n\"%1\" \"$@\" || exit 9\necho 'disk full' >&2\nexit 3\n")
                         .arg(QStringLiteral(CONVERT_EXE))
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const auto keptCopies = [this] {
        return QDir(share.path()).entryList({QStringLiteral("CLR_04100021_01.*.jpg")}, QDir::Files);
    };
    struct Case {
        const char* what;
        const char* converter; // "" the real one
        bool late;             // the converter answers as if it had not ended in time
    } cases[] = {
        {"exits non-zero", "failing", false},
        {"does not end in time", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray earlier = contentOf(colour);
        const QStringList keptBefore = keptCopies();
        const QDateTime before = QFileInfo(colour).lastModified();
        s.clock->advanceSeconds(60);
        s.forgetSaid();
        const StationSettings settings = Settings::current();
        if (c.converter[0] != '\0') {
            StationSettings failingSettings = settings;
            failingSettings.converter = failing;
            Settings::install(failingSettings);
        }
        std::unique_ptr<Launcher> recording;
        if (c.late)
            recording = Launcher::install(std::make_unique<ConvertsThenTimesOut>());
        s.touch(s.test()->lbl_Capture);
        Settings::install(settings);
        if (recording)
            Launcher::install(std::move(recording));

        ASSERT_EQ(s.said().size(), 1);
        EXPECT_TRUE(s.said()[0].startsWith(QStringLiteral("The photographs of sample 04100021 were not taken")))
            << s.said()[0].toStdString();
        ASSERT_NE(QFileInfo(colour).lastModified(), before) << "the converter replaced the photograph";
        QStringList kept = keptCopies();
        for (const QString& name : keptBefore)
            kept.removeOne(name);
        ASSERT_EQ(kept.size(), 1) << keptCopies().join(' ').toStdString();
        EXPECT_EQ(contentOf(share.filePath(kept[0])), earlier);
        EXPECT_EQ(entriesNotMatchingTheShare(), QStringList());
    }
}

} // namespace
