// A station killed while ratings were unsaved: the next start offers them
// from its work journal, a YES puts them back and a save sends them.

#include "e2e/e2e_fixture.h"

#include "work/journalled_changes.h"
#include "work/save_history.h"
#include "work/station_record.h"
#include "work/station_work_db.h"
#include "shell/alert_dialogs.h"

#include <QFile>
#include <QProcess>

namespace {

class CrashedStation : public EndToEnd {
protected:
    QTemporaryDir runFolder; // the station's current directory, where its journal lives

    QProcess* startSecond(const QString& password, const QString& script)
    {
        auto* second = new QProcess;
        m_processes.emplace_back(second);
        second->setWorkingDirectory(runFolder.path());
        second->start(QStringLiteral(SECOND_STATION_EXE),
                      {lab.stationConnectionString(), m_share.path(), password, script});
        return second;
    }
    static QMap<QString, QString> linesOf(const QString& output)
    {
        QMap<QString, QString> lines;
        QString key;
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            const qsizetype colon = line.indexOf(QLatin1String(": "));
            if (colon > 0 && !line.left(colon).contains(QLatin1Char(' '))) {
                key = line.left(colon);
                lines.insert(key, line.mid(colon + 2));
            } else if (!key.isEmpty()) {
                lines[key] += QLatin1Char('\n') + line; // a message of several lines
            }
        }
        for (QString& value : lines)
            value = value.trimmed();
        return lines;
    }
    QMap<QString, QString> runToEnd(const QString& password, const QString& script)
    {
        QProcess* second = startSecond(password, script);
        const bool finished = second->waitForFinished(120000);
        const QString output = QString::fromLocal8Bit(second->readAllStandardOutput());
        EXPECT_TRUE(finished && second->exitCode() == 0)
            << output.toStdString() << second->readAllStandardError().toStdString();
        return linesOf(output);
    }

    // Tom rates place 1 (silt HEAVY, odor BURNT) and his station is killed
    // before any save.
    void tomKilledAfterRating() { killedAfterRating(QStringLiteral("tom2002"), QStringLiteral("rate-then-wait"), "04100021"); }

    // A second station runs `script` until it has rated `sample`, then is
    // killed (SIGKILL: nothing of the station's own ending runs).
    void killedAfterRating(const QString& password, const QString& script, const char* sample)
    {
        QProcess* second = startSecond(password, script);
        QString output;
        while (!output.contains(QLatin1String("rated: ")) && second->waitForReadyRead(120000))
            output += QString::fromLocal8Bit(second->readAllStandardOutput());
        ASSERT_TRUE(output.contains(QLatin1String("rated: ") + QLatin1String(sample)))
            << output.toStdString() << second->readAllStandardError().toStdString();
        second->kill();
        ASSERT_TRUE(second->waitForFinished(30000));
    }

    // Anna rates place 3 (silt MODER) and leaves it unsaved until the
    // station locks.
    void annaLockedWithAnUnsavedRating()
    {
        StationHands& s = *station;
        s.logIn(QStringLiteral("anna1001"));
        s.touchPlace(2);
        s.rate(3, 4);
        s.clock->advanceSeconds(300);
        s.login->Timer1_Timer();
        ASSERT_EQ(g_Station_State, "HIBERNATE");
    }

    // The lock's timer ticks while each of the next questions waits, as it
    // does every second while a technician reads one.
    void lockTicksWhileEachQuestionWaits()
    {
        station->whileShown = [this](QDialog&) {
            station->login->Timer1_Timer();
            lockTicksWhileEachQuestionWaits();
        };
    }

    // The journal's entries: "field value state technician rack".
    static QStringList entries(const WorkJournal& journal, const QString& labId = QString())
    {
        QStringList states;
        for (const auto& [entry, state] : journal.all()) {
            if (labId.isEmpty() || entry.labId == labId)
                states << entry.field + QLatin1Char(' ') + entry.value + QLatin1Char(' ') + state + QLatin1Char(' ')
                        + entry.employeeName + QLatin1Char(' ') + entry.rack;
        }
        return states;
    }

private:
    QTemporaryDir m_share;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(CrashedStation, KilledAfterRatingTheRatingsComeBackAndASaveSendsThem)
{
    tomKilledAfterRating();
    if (HasFatalFailure())
        return;

    // Anna logs in next at that station: told whose ratings, which rack and
    // samples, and since when; she restores them and saves.
    const QMap<QString, QString> anna = runToEnd(QStringLiteral("anna1001"), QStringLiteral("restore"));
    const QString loginSaid = anna.value("login-said");
    EXPECT_TRUE(loginSaid.contains(QLatin1String("ratings of Tom")) && loginSaid.contains(QLatin1String("rack SCR-0001"))
                && loginSaid.contains(QLatin1String("samples 04100021")) && loginSaid.contains(QLatin1String("since 20")))
        << loginSaid.toStdString();
    EXPECT_TRUE(loginSaid.contains(QLatin1String("Restored as unsaved ratings of Tom"))) << loginSaid.toStdString();
    EXPECT_EQ(anna.value("said"), "");
    EXPECT_EQ(codes(4100021), "- - - HEAVY - - - BURNT - -");

    // Saved: the next login is offered nothing.
    const QMap<QString, QString> later = runToEnd(QStringLiteral("anna1001"), QStringLiteral("restore"));
    EXPECT_FALSE(later.value("login-said").contains(QLatin1String("stopped before"))) << later.value("login-said").toStdString();
}

TEST_F(CrashedStation, ARatingStoredSinceIsKeptAndShownWithTheUnsavedOne)
{
    tomKilledAfterRating();
    if (HasFatalFailure())
        return;
    lab.exec(QStringLiteral("update lab.dbo.testgroup_screen set silt = 'LIGHT' where lab_id = 4100021 and run_no = 1"));
    ASSERT_EQ(codes(4100021), "- - - LIGHT - - - - - -");

    const QMap<QString, QString> anna = runToEnd(QStringLiteral("anna1001"), QStringLiteral("restore"));
    EXPECT_TRUE(anna.value("login-said").contains(
        QLatin1String("sample 04100021, SILT: stored now \"LIGHT\", unsaved rating \"HEAVY\"")))
        << anna.value("login-said").toStdString();
    EXPECT_EQ(codes(4100021), "- - - LIGHT - - - BURNT - -");
}

TEST_F(CrashedStation, ADamagedJournalIsSaidSetAsideAndTheStationStarts)
{
    {
        QFile journal(runFolder.filePath(QStringLiteral("station_work.db")));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray("torn to pieces ").repeated(500));
    }
    const QMap<QString, QString> anna = runToEnd(QStringLiteral("anna1001"), QStringLiteral("restore"));
    EXPECT_TRUE(anna.value("journal-said").contains(QLatin1String("work journal was damaged")))
        << anna.value("journal-said").toStdString();
    EXPECT_EQ(anna.value("first"), "SCR-0001") << "the station started and loaded its rack";
    EXPECT_EQ(QDir(runFolder.path()).entryList({QStringLiteral("station_work.db.corrupt-*")}).size(), 1);
}

// The station in this process keeps its work journal in `folder` while it lives.
struct JournalIn {
    explicit JournalIn(const QString& folder)
    {
        RecordChanges::install(
            std::make_unique<JournalledChanges>(WorkJournal::open(QDir(folder).filePath(QStringLiteral("station_work.db")))));
    }
    ~JournalIn() { RecordChanges::install(nullptr); }
    JournalIn(const JournalIn&) = delete;
    JournalIn& operator=(const JournalIn&) = delete;
    WorkJournal& operator*() const { return *WorkJournalling::installed(); }
};

// In this process: the technician's answer to the save question settles
// the journal's entries.
TEST_F(CrashedStation, TheSaveQuestionsAnswerSettlesTheEntries)
{
    const JournalIn journalHere(runFolder.path());
    WorkJournal& journal = *journalHere;
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(3, 3);
    s.questionAnswer = Form_AlertYesNo::kYes;
    s.touch(s.rack()->bttn_Nav[Form_Rack::kNext]);
    s.touchPlace(0);
    s.rate(3, 4);
    s.questionAnswer = Form_AlertYesNo::kNo;
    s.touch(s.rack()->bttn_Nav[Form_Rack::kPrev]);

    // Opening a field's panel marks its current choice, which on an empty
    // field is the scale's first code: that is a change to the record too,
    // which the later choice supersedes before the save.
    EXPECT_EQ(entries(journal), QStringList({"SILT NONE superseded Anna Berg SCR-0001",
                                             "SILT LTMOD saved Anna Berg SCR-0001",
                                             "SILT NONE discarded Anna Berg SCR-0002",
                                             "SILT MODER discarded Anna Berg SCR-0002"}));
    EXPECT_TRUE(journal.unsaved().empty());
}

// A rating or a photograph given after a save stays in the record when its
// place is left and opened again (nothing reads the stored results over it),
// is asked about when the rack is left, and a YES stores it.
class WorkAfterASave : public CrashedStation, public ::testing::WithParamInterface<const char*> {};

TEST_P(WorkAfterASave, SurvivesReopeningThePlaceAndIsSaved)
{
    const bool photograph = GetParam() == std::string("photograph");
    const JournalIn journalHere(runFolder.path());
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(5);
    s.rate(3, 3); // silt LTMOD
    s.save();
    ASSERT_EQ(codes(4100026), "- - - LTMOD - - - - - -");
    ASSERT_EQ(checks(4100026), "-1 -1 -1");
    ASSERT_EQ(g_Active_Pos, 5) << "the place stays open, its sample still outstanding";
    if (photograph)
        s.touch(s.test()->lbl_Capture);
    else
        s.rate(3, 6); // silt HEAVY
    s.touchPlace(9);
    s.touchPlace(5);
    EXPECT_EQ(s.test()->lbl_Scrn_Value[3]->text(), photograph ? "LTMOD" : "HEAVY");
    EXPECT_EQ(s.record(5)->status_Image, photograph ? 0 : -1);
    EXPECT_TRUE(s.record(5)->isChanged());

    s.questionAnswer = Form_AlertYesNo::kYes;
    s.touch(s.rack()->bttn_Nav[Form_Rack::kNext]);
    EXPECT_EQ(s.questionsAsked, 1);
    EXPECT_EQ(codes(4100026), photograph ? "- - - LTMOD - - - - - -" : "- - - HEAVY - - - - - -");
    EXPECT_EQ(checks(4100026), photograph ? "-1 -1 0" : "-1 -1 -1");
    const QStringList states = entries(*journalHere, QStringLiteral("4100026"));
    EXPECT_EQ(states.filter(QStringLiteral(" discarded ")), QStringList()) << "nobody touched NO";
    EXPECT_EQ(states.last(), photograph ? "STATUS_IMAGE 0 saved Anna Berg SCR-0001" : "SILT HEAVY saved Anna Berg SCR-0001");
    EXPECT_TRUE((*journalHere).unsaved().empty());
}

INSTANTIATE_TEST_SUITE_P(CrashedStation, WorkAfterASave, ::testing::Values("rating", "photograph"),
                         [](const auto& info) { return std::string(info.param); });

// Anna's station is killed with her unsaved ratings of 04100021; Tom, at
// that station next, leaves them (CANCEL), rates dirt on the same sample and
// saves: his save settles his own entry only. Anna's next login is offered
// hers, and her save stores them beside Tom's.
TEST_F(CrashedStation, AnotherTechniciansSaveLeavesACrashedRunsRatingsUnsaved)
{
    killedAfterRating(QStringLiteral("anna1001"), QStringLiteral("rate-then-wait"), "04100021");
    if (HasFatalFailure())
        return;
    {
        const JournalIn journalHere(runFolder.path());
        StationHands& tom = *station;
        tom.questionAnswer = Form_AlertYesNo::kCancel;
        tom.logIn(QStringLiteral("tom2002"));
        ASSERT_NE(tom.rack(), nullptr);
        EXPECT_TRUE(tom.said().join('\n').contains(QLatin1String("ratings of Anna Berg"))) << tom.said().join('\n').toStdString();
        tom.touchPlace(0);
        tom.rate(5, 2); // dirt LIGHT
        tom.save();
        EXPECT_EQ(codes(4100021), "- - - - - LIGHT - - - -");
        const QStringList states = entries(*journalHere);
        EXPECT_EQ(states.filter(QStringLiteral("Anna Berg")).filter(QStringLiteral(" unsaved ")).size(),
                  states.filter(QStringLiteral("Anna Berg")).size())
            << states.join('\n').toStdString();
        EXPECT_EQ(states.filter(QStringLiteral("Tom Hill")),
                  QStringList({"DIRT NONE superseded Tom Hill SCR-0001", "DIRT LIGHT saved Tom Hill SCR-0001"}));
        tom.touch(tom.rack()->lbl_exit);
    }
    station.reset();

    const QMap<QString, QString> anna = runToEnd(QStringLiteral("anna1001"), QStringLiteral("restore"));
    EXPECT_TRUE(anna.value("login-said").contains(QLatin1String("ratings of Anna Berg")))
        << anna.value("login-said").toStdString();
    EXPECT_TRUE(anna.value("login-said").contains(QLatin1String("Restored as unsaved ratings of Anna Berg: samples 04100021")))
        << anna.value("login-said").toStdString();
    EXPECT_EQ(codes(4100021), "- - - HEAVY - LIGHT - BURNT - -");
}

// Two crashes: Anna's on SCR-0001, then Tom's on SCR-0002. The offer names
// each technician with their own rack and samples; each rack is restored in
// turn (the second when the first is left), each rating stays its maker's,
// in the journal and in the station's record of the save.
TEST_F(CrashedStation, TwoCrashesAreRestoredRackByRackEachRatingCreditedToItsMaker)
{
    killedAfterRating(QStringLiteral("anna1001"), QStringLiteral("rate-then-wait"), "04100021");
    if (HasFatalFailure())
        return;
    killedAfterRating(QStringLiteral("tom2002"), QStringLiteral("next-rate-then-wait"), "04100041");
    if (HasFatalFailure())
        return;
    const QString recordBefore = StationWorkDb::useFolder(runFolder.path());
    struct RecordBack {
        QString folder;
        ~RecordBack() { StationWorkDb::useFolder(folder); }
    } recordBack{recordBefore};
    const JournalIn journalHere(runFolder.path());

    StationHands& anna = *station;
    anna.questionAnswer = Form_AlertYesNo::kYes;
    anna.logIn(QStringLiteral("anna1001"));
    ASSERT_NE(anna.rack(), nullptr);
    const QString offered = anna.said().join('\n');
    EXPECT_TRUE(offered.contains(QLatin1String("ratings of Anna Berg (employee 1001, station VISUAL)\n"
                                               "rack SCR-0001, samples 04100021\n")))
        << offered.toStdString();
    EXPECT_FALSE(offered.contains(QLatin1String("ratings of Tom Hill"))) << "his rack is offered on its own";
    EXPECT_TRUE(offered.contains(QLatin1String("Unsaved ratings of rack SCR-0002 are offered after this one")))
        << offered.toStdString();
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    anna.save();
    EXPECT_EQ(codes(4100021), "- - - HEAVY - - - BURNT - -");

    // Leaving the restored rack offers Tom's.
    anna.forgetSaid();
    anna.touch(anna.rack()->bttn_Nav[Form_Rack::kNext]);
    const QString second = anna.said().join('\n');
    EXPECT_TRUE(second.contains(QLatin1String("ratings of Tom Hill (employee 1002, station VISUAL)\nrack SCR-0002, samples 04100041\n")))
        << second.toStdString();
    EXPECT_TRUE(second.contains(QLatin1String("Restored as unsaved ratings of Tom Hill: samples 04100041")))
        << second.toStdString();
    ASSERT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
    anna.save();
    EXPECT_EQ(codes(4100041), "- - - HEAVY - - - - - -");
    EXPECT_EQ(codes(4100021), "- - - HEAVY - - - BURNT - -") << "her own work was not let go";

    // Each entry saved under its maker's name; nothing discarded.
    const QStringList states = entries(*journalHere);
    EXPECT_EQ(states.filter(QStringLiteral(" discarded ")), QStringList()) << states.join('\n').toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("SILT HEAVY saved Tom Hill SCR-0002"))) << states.join('\n').toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("SILT HEAVY saved Anna Berg SCR-0001"))) << states.join('\n').toStdString();
    // The record of the save: Anna saved it, Tom made the rating.
    const auto saves = StationRecord::savesOf(QStringLiteral("04100041"));
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].employeeName, "Anna Berg");
    QString siltMadeBy;
    for (const StationRecord::FieldValues& f : saves[0].fields) {
        if (f.field == QLatin1String("SILT"))
            siltMadeBy = f.madeBy;
    }
    EXPECT_EQ(siltMadeBy, "Tom Hill (1002)");
    EXPECT_TRUE(Save_History_Table(QStringLiteral("04100041")).contains(QLatin1String("SILT \"\">\"HEAVY\" by Tom Hill (1002)")))
        << Save_History_Table(QStringLiteral("04100041")).toStdString();
}

// The station locks with Anna's unsaved rating. Only her password opens
// her session; Tom's asks whether to end it: NO keeps it locked as it was,
// YES keeps her rating in the journal as hers, gives her rack back and logs
// Tom in, and her next login is offered the rating.
TEST_F(CrashedStation, AnotherTechniciansPasswordOnlyEndsTheLockedSessionWhenAsked)
{
    const JournalIn journalHere(runFolder.path());
    StationHands& s = *station;
    ASSERT_NO_FATAL_FAILURE(annaLockedWithAnUnsavedRating());

    s.nextAnswers = {Form_AlertYesNo::kNo};
    s.logIn(QStringLiteral("tom2002"));
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    EXPECT_EQ(s.questionsAsked, 1);
    EXPECT_TRUE(s.said().join('\n').contains(QLatin1String("locked in the session of Anna Berg (1001)")))
        << s.said().join('\n').toStdString();
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1001);
    EXPECT_EQ(holder(1), "1001 VISUAL");
    EXPECT_EQ(s.record(2)->Silt, "MODER");

    // YES ends her session; the offer of her rating that follows at Tom's
    // login is left for later.
    s.forgetSaid();
    s.nextAnswers = {Form_AlertYesNo::kYes, Form_AlertYesNo::kCancel};
    s.logIn(QStringLiteral("tom2002"));
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1002);
    ASSERT_NE(s.header(), nullptr);
    EXPECT_TRUE(s.header()->lbl_UserDesc->text().contains(QLatin1String("tom"), Qt::CaseInsensitive))
        << s.header()->lbl_UserDesc->text().toStdString();
    EXPECT_EQ(holder(1), "1002 VISUAL") << "her rack was given back, and Tom's session took it";
    EXPECT_EQ(lab.journal().filter(QStringLiteral("'PUT'")).filter(QStringLiteral("@emp_num = 1001")).size(), 1);
    EXPECT_TRUE(s.said().join('\n').contains(QLatin1String("ratings of Anna Berg"))) << s.said().join('\n').toStdString();
    EXPECT_EQ(codes(4100023), "- - - - - - - - - -");
    const auto kept = (*journalHere).unsaved(WorkJournal::thisProcess());
    ASSERT_FALSE(kept.empty());
    for (const JournalEntry& e : kept)
        EXPECT_EQ(e.employeeName, "Anna Berg") << "kept as hers, not this session's";
    s.touch(s.rack()->lbl_exit);

    // Anna's next login restores it; her save stores it.
    station.reset();
    startStation();
    StationHands& again = *station;
    again.questionAnswer = Form_AlertYesNo::kYes;
    again.logIn(QStringLiteral("anna1001"));
    EXPECT_TRUE(again.said().join('\n').contains(QLatin1String("Restored as unsaved ratings of Anna Berg: samples 04100023")))
        << again.said().join('\n').toStdString();
    again.save();
    EXPECT_EQ(codes(4100023), "- - - MODER - - - - - -");
}

// The station's messages as the program shows them: its own message
// dialog (whose closing makes the station active again), answered by the
// hands, instead of the recorded message box.
class StationMessageDialog {
public:
    explicit StationMessageDialog(RecordingDialogs& hands)
        : m_previous(Dialogs::install(std::make_unique<AlertDialogs>(std::make_unique<Hands>(hands))))
    {
    }
    ~StationMessageDialog() { Dialogs::install(std::move(m_previous)); }
    StationMessageDialog(const StationMessageDialog&) = delete;
    StationMessageDialog& operator=(const StationMessageDialog&) = delete;

private:
    struct Hands : Dialogs {
        explicit Hands(RecordingDialogs& to) : to(to) {}
        void message(const QString& text, const QString& title, QWidget* owner) override
        {
            to.message(text, title, owner);
        }
        int exec(QDialog& dialog) override { return to.exec(dialog); }
        RecordingDialogs& to;
    };
    std::unique_ptr<Dialogs> m_previous;
};

// The lock's timer ticks every second while the technician who ends a
// locked session answers its questions: the one about ending it and the
// restore offer at his login are his to answer, not held by the lock as if
// the session they replace had gone idle again.
TEST_F(CrashedStation, TheLockDoesNotTakeTheQuestionsOfTheTechnicianEndingALockedSession)
{
    const JournalIn journalHere(runFolder.path());
    StationHands& s = *station;
    ASSERT_NO_FATAL_FAILURE(annaLockedWithAnUnsavedRating());
    s.clock->advanceSeconds(60);

    const StationMessageDialog messages(*s.dialogs);
    lockTicksWhileEachQuestionWaits();
    s.nextAnswers = {Form_AlertYesNo::kYes, Form_AlertYesNo::kCancel};
    s.logIn(QStringLiteral("tom2002"));
    EXPECT_EQ(s.questionsAsked, 2) << s.said().join('\n').toStdString();
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1002);
    EXPECT_EQ(holder(1), "1002 VISUAL");
    EXPECT_TRUE(s.said().join('\n').contains(QLatin1String("ratings of Anna Berg"))) << s.said().join('\n').toStdString();
    const auto kept = (*journalHere).unsaved(WorkJournal::thisProcess());
    ASSERT_FALSE(kept.empty());
    for (const JournalEntry& e : kept)
        EXPECT_EQ(e.employeeName, "Anna Berg");
}

} // namespace
