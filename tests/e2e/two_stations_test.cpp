// Two stations on one labsim file, two technicians: the second cannot take
// the rack the first holds and reads who holds it; each saves on a rack of
// its own; nothing of either is lost.

#include "e2e/e2e_fixture.h"

#include <QProcess>

namespace {

// The "key: value" lines of the second station's output.
QMap<QString, QString> answers(const QString& output)
{
    QMap<QString, QString> lines;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon > 0)
            lines.insert(line.left(colon), line.mid(colon + 2));
    }
    return lines;
}

TEST_F(EndToEnd, TwoStationsTwoTechniciansEachSaveTheirOwnRack)
{
    StationHands& first = *station;
    first.logIn(QStringLiteral("anna1001"));
    ASSERT_EQ(holder(1), "1001 VISUAL");
    first.touchPlace(0);
    first.rate(3, 3); // silt LTMOD, not saved yet

    // Tom at the second station, meanwhile.
    QTemporaryDir secondShare;
    QProcess second;
    second.start(QStringLiteral(SECOND_STATION_EXE),
                 {lab.connectionString(), secondShare.path(), QStringLiteral("tom2002")});
    ASSERT_TRUE(second.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(second.readAllStandardOutput());
    ASSERT_EQ(second.exitCode(), 0) << output.toStdString() << second.readAllStandardError().toStdString();
    const QMap<QString, QString> seen = answers(output);

    EXPECT_EQ(seen.value("first"), "SCR-0001");
    // The status line shows it in small letters.
    EXPECT_EQ(seen.value("first-holder-status"), "rack scr-0001 is in use by anna berg (1001) at visual");
    EXPECT_EQ(holder(1), "1001 VISUAL") << "the first station keeps its rack";
    EXPECT_EQ(seen.value("next"), "SCR-0002");
    EXPECT_EQ(seen.value("said"), "");
    const int secondSample = seen.value("next-sample").toInt();
    ASSERT_GT(secondSample, 0) << output.toStdString();
    EXPECT_EQ(codes(secondSample), "- - - MODER - - - - - -");
    EXPECT_EQ(holder(2), "free") << "the second station gave its rack back at exit";

    // The first station saves after the second left: its rating was kept.
    first.save();
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
    EXPECT_EQ(codes(secondSample), "- - - MODER - - - - - -");
    EXPECT_TRUE(first.said().isEmpty()) << first.said().join('\n').toStdString();
}

} // namespace
