// A station killed while ratings were unsaved: the next start offers them
// from its work journal, a YES puts them back and a save sends them.

#include "e2e/e2e_fixture.h"

#include "records/journalled_changes.h"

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
    void tomKilledAfterRating()
    {
        QProcess* tom = startSecond(QStringLiteral("tom2002"), QStringLiteral("rate-then-wait"));
        QString output;
        while (!output.contains(QLatin1String("rated: ")) && tom->waitForReadyRead(120000))
            output += QString::fromLocal8Bit(tom->readAllStandardOutput());
        ASSERT_TRUE(output.contains(QLatin1String("rated: 04100021")))
            << output.toStdString() << tom->readAllStandardError().toStdString();
        tom->kill(); // SIGKILL: nothing of the station's own ending runs
        ASSERT_TRUE(tom->waitForFinished(30000));
        ASSERT_EQ(codes(4100021), "- - - - - - - - - -");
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

// In this process: the technician's answer to the save question settles
// the journal's entries.
TEST_F(CrashedStation, TheSaveQuestionsAnswerSettlesTheEntries)
{
    RecordChanges::install(std::make_unique<JournalledChanges>(
        WorkJournal::open(runFolder.filePath(QStringLiteral("station_work.db")))));
    struct Uninstall {
        ~Uninstall() { RecordChanges::install(nullptr); }
    } uninstall;
    WorkJournal& journal = *WorkJournalling::installed();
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

    QStringList states;
    for (const auto& [entry, state] : journal.all())
        states << entry.field + QLatin1Char(' ') + entry.value + QLatin1Char(' ') + state + QLatin1Char(' ')
                + entry.technician + QLatin1Char(' ') + entry.rack;
    // Opening a field's panel marks its current choice, which on an empty
    // field is the scale's first code: that is a change to the record too.
    EXPECT_EQ(states, QStringList({"SILT NONE saved Anna Berg SCR-0001", "SILT LTMOD saved Anna Berg SCR-0001",
                                   "SILT NONE discarded Anna Berg SCR-0002",
                                   "SILT MODER discarded Anna Berg SCR-0002"}));
    EXPECT_TRUE(journal.unsaved().empty());
}

} // namespace
