// Two stations on one labsim file, two technicians: the second cannot take
// the rack the first holds, is told at once who holds it, and gives back
// only what it holds; a save never overwrites ratings the other station
// stored since this one read them without asking; nothing of either is
// lost.

#include "e2e/e2e_fixture.h"

#include <QProcess>

namespace {

class TwoStations : public EndToEnd {
protected:
    // Runs the second station (e2e_second_station) as Tom with a script;
    // its "key: value" lines.
    QMap<QString, QString> tomAtTheSecondStation(const QString& script)
    {
        QTemporaryDir secondShare;
        QProcess second;
        second.start(QStringLiteral(SECOND_STATION_EXE),
                     {lab.stationConnectionString(), secondShare.path(), QStringLiteral("tom2002"), script});
        const bool finished = second.waitForFinished(120000);
        const QString output = QString::fromLocal8Bit(second.readAllStandardOutput());
        EXPECT_TRUE(finished && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0)
            << (finished ? "" : "still running after 120 s; ")
            << (second.exitStatus() == QProcess::CrashExit ? "crashed; " : "") << "exit code " << second.exitCode()
            << "\n" << output.toStdString() << second.readAllStandardError().toStdString();
        QMap<QString, QString> lines;
        for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype colon = line.indexOf(QLatin1String(": "));
            if (colon > 0)
                lines.insert(line.left(colon), line.mid(colon + 2));
        }
        return lines;
    }

    // The rack statements Tom's station sent for SCR-0001.
    QStringList tomsAcquisitions() const
    {
        return lab.journal().filter(QStringLiteral("rack_acquisition_upd @rack_id = 1, @emp_num = 1002"));
    }

    static inline const QString kInUse = QStringLiteral("Rack SCR-0001 is in use by Anna Berg (1001) at VISUAL");
};

TEST_F(TwoStations, TwoTechniciansEachSaveTheirOwnRack)
{
    StationHands& first = *station;
    first.logIn(QStringLiteral("anna1001"));
    ASSERT_EQ(holder(1), "1001 VISUAL");
    first.touchPlace(0);
    first.rate(3, 3); // silt LTMOD, not saved yet

    // Tom at the second station, meanwhile.
    const QMap<QString, QString> seen = tomAtTheSecondStation(QStringLiteral("next"));
    EXPECT_EQ(seen.value("first"), "SCR-0001");
    // Told at once, and shown on the rack screen; the status line shows it
    // in small letters when a place opens.
    EXPECT_EQ(seen.value("login-said"), kInUse);
    EXPECT_EQ(seen.value("refusal"), kInUse);
    EXPECT_EQ(seen.value("first-holder-status"), kInUse.toLower());
    EXPECT_EQ(holder(1), "1001 VISUAL") << "the first station keeps its rack";
    EXPECT_EQ(tomsAcquisitions().filter("'GET'").size(), 1) << "Tom asked for the rack";
    EXPECT_EQ(tomsAcquisitions().filter("'PUT'"), QStringList()) << "Tom gives back only what he holds";
    EXPECT_EQ(seen.value("next"), "SCR-0002");
    EXPECT_EQ(seen.value("said"), "");
    const int secondSample = seen.value("next-sample").toInt();
    ASSERT_GT(secondSample, 0);
    EXPECT_EQ(codes(secondSample), "- - - MODER - - - - - -");
    EXPECT_EQ(holder(2), "free") << "the second station gave its rack back at exit";

    // The first station saves after the second left: its rating was kept,
    // and nobody else touched the sample, so nothing is asked.
    first.save();
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
    EXPECT_EQ(codes(secondSample), "- - - MODER - - - - - -");
    EXPECT_TRUE(first.said().isEmpty()) << first.said().join('\n').toStdString();
    EXPECT_TRUE(first.overwriteQuestions.isEmpty());
}

// Anna holds SCR-0001 and opens place 1 (no ratings stored) and rates silt
// LTMOD. Tom's station loads the rack all the same, rates the same sample
// silt HEAVY and odor BURNT and saves. Anna's save then reads the stored
// ratings again and asks; her answer decides. Afterwards she rates silt
// MODER and saves once more: what she was asked about is not asked again,
// unless she cancelled.
struct Answer {
    const char* name;
    std::int16_t answer;
    const char* stored;      // after her answer
    const char* recordSilt;  // her record's silt after the answer
    const char* storedLater; // after her second save (answering OVERWRITE)
    int questionsLater;      // questions asked in all after it
};
void PrintTo(const Answer& c, std::ostream* os)
{
    *os << c.name;
}
class AnAnswerToTheOverwriteQuestion : public TwoStations, public ::testing::WithParamInterface<Answer> {};

TEST_P(AnAnswerToTheOverwriteQuestion, DecidesWhatIsStored)
{
    const Answer& c = GetParam();
    StationHands& anna = *station;
    anna.logIn(QStringLiteral("anna1001"));
    anna.touchPlace(0);
    anna.rate(3, 3);

    const QMap<QString, QString> seen = tomAtTheSecondStation(QStringLiteral("rate-first"));
    EXPECT_EQ(seen.value("login-said"), kInUse);
    EXPECT_EQ(seen.value("said"), "");
    ASSERT_EQ(codes(4100021), "- - - HEAVY - - - BURNT - -");
    EXPECT_EQ(tomsAcquisitions().filter("'PUT'"), QStringList());

    lab.clearJournalMark();
    anna.overwriteAnswer = c.answer;
    anna.save();
    EXPECT_EQ(anna.overwriteQuestions,
              QStringList({"Sample 4100021 was changed at another station since you read it:\n"
                           "SILT: stored HEAVY, yours LTMOD\nODOR: stored BURNT, yours none"}));
    EXPECT_EQ(codes(4100021), c.stored);
    EXPECT_EQ(anna.record(0)->Silt, c.recordSilt);
    if (c.answer == Form_AlertOverwrite::kKeepStored)
        EXPECT_NE(anna.test()->lbl_Scrn_Value[3]->text(), "LTMOD") << "the rating not kept is shown no more";
    // The stored ratings are read again by the opening's own query, before
    // anything is sent; a cancel sends nothing.
    const QStringList sent = lab.statementsSinceMark();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0], anna.record(0)->currentResultsStatement());
    EXPECT_EQ(sent.filter("tgrp_Screen_upd").size(), c.answer == Form_AlertOverwrite::kCancel ? 0 : 1);
    if (c.answer == Form_AlertOverwrite::kCancel) {
        EXPECT_TRUE(anna.record(0)->isChanged());
        EXPECT_EQ(anna.said(), QStringList({"The results of place 1 (04100021) were not saved; their ratings are "
                                            "kept for the next save."}));
    } else {
        EXPECT_TRUE(anna.said().isEmpty()) << anna.said().join('\n').toStdString();
    }

    anna.forgetSaid();
    anna.overwriteAnswer = Form_AlertOverwrite::kOverwrite;
    anna.rate(3, 4);
    anna.save();
    EXPECT_EQ(codes(4100021), c.storedLater);
    EXPECT_EQ(anna.overwriteQuestions.size(), c.questionsLater);
}

INSTANTIATE_TEST_SUITE_P(
    TwoStations, AnAnswerToTheOverwriteQuestion,
    ::testing::Values(Answer{"overwrite", Form_AlertOverwrite::kOverwrite, "- - - LTMOD - - - - - -", "LTMOD",
                             "- - - MODER - - - - - -", 1},
                      Answer{"keep", Form_AlertOverwrite::kKeepStored, "- - - HEAVY - - - BURNT - -", "HEAVY",
                             "- - - MODER - - - BURNT - -", 1},
                      Answer{"cancel", Form_AlertOverwrite::kCancel, "- - - HEAVY - - - BURNT - -", "LTMOD",
                             "- - - MODER - - - - - -", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Tom opens 04100021 and 04100025 first. Anna's station then rates silt
// on 04100021, photographs both and saves. Tom rates silt on 04100021
// (asked, OVERWRITE) and dirt on 04100025 (nothing to ask) and saves: her
// photographs' check stays done on both, which his station never changed.
TEST_F(TwoStations, ASaveKeepsThePictureCheckAnotherStationStored)
{
    StationHands& tom = *station;
    tom.logIn(QStringLiteral("tom2002"));
    tom.touchPlace(0);
    tom.touchPlace(4);

    QTemporaryDir annasShare;
    QProcess anna;
    anna.start(QStringLiteral(SECOND_STATION_EXE),
               {lab.stationConnectionString(), annasShare.path(), QStringLiteral("anna1001"), QStringLiteral("photograph")});
    ASSERT_TRUE(anna.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(anna.readAllStandardOutput());
    ASSERT_EQ(anna.exitCode(), 0) << output.toStdString() << anna.readAllStandardError().toStdString();
    ASSERT_EQ(codes(4100021), "- - - LTMOD - - - - - -") << output.toStdString();
    ASSERT_EQ(checks(4100021), "-1 -1 0");
    ASSERT_EQ(checks(4100025), "-1 -1 0");

    tom.overwriteAnswer = Form_AlertOverwrite::kOverwrite;
    tom.touchPlace(0);
    tom.rate(3, 6); // silt HEAVY
    tom.touchPlace(4);
    tom.rate(5, 2); // dirt LIGHT
    tom.save();
    EXPECT_EQ(tom.overwriteQuestions,
              QStringList({"Sample 4100021 was changed at another station since you read it:\n"
                           "SILT: stored LTMOD, yours HEAVY"}));
    EXPECT_TRUE(tom.said().isEmpty()) << tom.said().join('\n').toStdString();
    EXPECT_EQ(codes(4100021), "- - - HEAVY - - - - - -");
    EXPECT_EQ(codes(4100025), "- - - - - LIGHT - - - -");
    EXPECT_EQ(checks(4100021), "-1 -1 0");
    EXPECT_EQ(checks(4100025), "-1 -1 0");
}

} // namespace
