// Faults at the bench, each ending in a clear message with nothing lost:
// the database out of reach or breaking off, the image share, the camera
// and the converter missing.

#include "e2e/e2e_fixture.h"
#include "support/loopback_port.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

TEST_F(EndToEnd, AnUnreachableDatabaseAtLoginIsSaidQuicklyAndTheNextLoginWorks)
{
    StationHands& s = *station;
    const QString reachable = g_Conn_String;
    g_Conn_String = QStringLiteral("DRIVER=%1;Server=127.0.0.1;Port=%2;TDS_Version=7.4;UID=station;PWD=Very$ecret42")
                        .arg(QStringLiteral(FREETDS_ODBC_DRIVER))
                        .arg(closedLoopbackPort());
    QElapsedTimer timer;
    timer.start();
    s.logIn(QStringLiteral("anna1001"));
    EXPECT_LT(timer.elapsed(), 30000);
    ASSERT_FALSE(s.said().isEmpty());
    EXPECT_FALSE(s.said().join('\n').contains(QLatin1String("Very$ecret42")));
    EXPECT_NE(g_Station_State, "HIBERNATE");
    EXPECT_EQ(g_Current_Employee->Emp_Num, -1);
    EXPECT_EQ(s.rack(), nullptr);
    EXPECT_TRUE(s.login->isVisible());

    // The database back: the same hands log in.
    g_Conn_String = reachable;
    s.forgetSaid();
    s.logIn(QStringLiteral("anna1001"));
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(holder(1), "1001 VISUAL");
}

// The connection breaks on a NEXT that would load SCR-0002: on its search
// for the next rack, or on the rack's load (after the search and the
// release of SCR-0001).
struct LostLoad {
    const char* name;
    int statement; // counted from the first after the login
    const char* failing;
};
class LostDuringARackLoad : public EndToEnd, public ::testing::WithParamInterface<LostLoad> {};

TEST_P(LostDuringARackLoad, IsSaidAndNoRackPassesForEmpty)
{
    const LostLoad& c = GetParam();
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    ASSERT_EQ(holder(1), "1001 VISUAL");
    lab.useAsStation(QStringLiteral("FailStatement=%1").arg(lab.journal().size() + c.statement));
    lab.clearJournalMark();
    s.touch(s.rack()->bttn_Nav[Form_Rack::kNext]);
    EXPECT_EQ(s.said().size(), 1) << s.said().join('\n').toStdString();
    EXPECT_FALSE(lab.statementsSinceMark().join('\n').contains(QLatin1String(c.failing)));
    EXPECT_EQ(holder(2), "free");
    if (c.statement == 1)
        EXPECT_EQ(holder(1), "1001 VISUAL") << "a failed search leaves the rack on the screen held";
    int samples = 0;
    for (const auto& place : g_Current_Rack->Pos)
        samples += place->Rec->isEmpty ? 0 : 1;
    EXPECT_EQ(g_Current_Rack->Pos.size(), 20u);
    if (g_Current_Rack->Rack_Desc != "SCR-0001")
        EXPECT_EQ(samples, 0) << "a rack that was not read shows no samples";

    // The database back: the next touch loads and takes a rack.
    lab.useAsStation();
    s.forgetSaid();
    s.touch(s.rack()->bttn_Nav[Form_Rack::kNext]);
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
    EXPECT_EQ(holder(g_Current_Rack->Rack_id.toInt()), "1001 VISUAL");
    EXPECT_NE(g_Current_Rack->Pos.at(0)->Rec->isEmpty, true);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, LostDuringARackLoad,
                         ::testing::Values(LostLoad{"search", 1, "labrack.dbo.outstanding_racks"},
                                           LostLoad{"load", 3, "labrack.dbo.outstanding_rackTests"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The login's own load of the first rack: its search (statement 2) or the
// rack's load (statement 3) breaks. The session opens all the same, on an
// empty rack, and says why; from there the rack is searched again.
class LostWhileTheLoginLoadsTheRack : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(LostWhileTheLoginLoadsTheRack, IsSaidAndTheSessionOpensOnAnEmptyRack)
{
    const int statement = GetParam();
    startStation(QStringLiteral("FailStatement=%1").arg(lab.journal().size() + statement));
    StationHands& s = *station;
    lab.clearJournalMark();
    s.logIn(QStringLiteral("anna1001"));
    EXPECT_EQ(s.said().size(), 1) << s.said().join('\n').toStdString();
    EXPECT_EQ(g_Station_State, "ACTIVE");
    ASSERT_NE(s.rack(), nullptr);
    Form_Rack& rack = *s.rack();
    EXPECT_TRUE(rack.isVisible());
    EXPECT_TRUE(s.test()->isVisible());
    EXPECT_TRUE(s.header()->isVisible());
    EXPECT_FALSE(s.login->isVisible());
    EXPECT_EQ(holder(1), "free");
    EXPECT_EQ(rack.lbl_RackDate->text(), "");
    for (int i = 0; i < Form_Rack::kPlaces; ++i)
        EXPECT_FALSE(rack.lbl_sample[i]->isVisibleTo(&rack)) << "place " << i;
    EXPECT_FALSE(rack.bttn_Nav[Form_Rack::kPrev]->isVisibleTo(&rack));
    EXPECT_FALSE(rack.bttn_Nav[Form_Rack::kNext]->isVisibleTo(&rack));
    EXPECT_TRUE(rack.bttn_Nav[Form_Rack::kFind]->isVisibleTo(&rack));

    // The database back: all outstanding racks, and the station takes one.
    lab.useAsStation();
    s.forgetSaid();
    ASSERT_TRUE(rack.img_Priority->isVisibleTo(&rack));
    s.touch(rack.img_Priority);
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
    EXPECT_EQ(holder(g_Current_Rack->Rack_id.toInt()), "1001 VISUAL");
    EXPECT_FALSE(g_Current_Rack->Pos.at(0)->Rec->isEmpty);
    EXPECT_FALSE(rack.lbl_RackDate->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, LostWhileTheLoginLoadsTheRack, ::testing::Values(2, 3),
                         [](const auto& info) { return info.param == 2 ? "search" : "load"; });

TEST_F(EndToEnd, AConnectionLostDuringASaveKeepsTheRatingsAndTheNextSaveSendsThem)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(3, 3);
    s.touchPlace(2);
    s.rate(3, 4);
    lab.useAsStation(QStringLiteral("FailStatement=%1").arg(lab.journal().size() + 1));
    s.save();
    EXPECT_EQ(s.said(), QStringList({"The results of place 1 (04100021) were not saved; their ratings are kept for the "
                                     "next save."}));
    EXPECT_EQ(codes(4100021), "- - - - - - - - - -");
    EXPECT_EQ(codes(4100023), "- - - MODER - - - - - -");
    EXPECT_TRUE(s.record(0)->isChanged());
    EXPECT_EQ(s.record(0)->Silt, "LTMOD");

    // Leaving asks about the kept ratings; cancel stays. A later save sends them.
    s.questionAnswer = Form_AlertYesNo::kCancel;
    s.touch(s.rack()->lbl_exit);
    EXPECT_EQ(s.questionsAsked, 1);
    lab.useAsStation();
    s.forgetSaid();
    s.save();
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
    EXPECT_FALSE(s.record(0)->isChanged());
}

// Sample 04100021 (place 0) has ratings stored on its open run. The
// connection breaks on the read of them at its first opening: what is
// touched afterwards must not save blanks over them.
TEST_F(EndToEnd, AConnectionLostWhileASampleOpensSavesNothingOverItsStoredRatings)
{
    ModelTest::sql(lab, "update lab__testgroup_screen set APPEARANCE = 'HAZY', ODOR = 'BURNT' "
                        "where lab_id = 4100021 and run_no = 1");
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    lab.useAsStation(QStringLiteral("FailStatement=%1").arg(lab.journal().size() + 1));
    s.touchPlace(0);
    EXPECT_EQ(s.said(), QStringList({"The screening results of sample 4100021 could not be read."}));
    lab.useAsStation();
    s.rate(3, 6); // silt HEAVY, if a field can be touched at all
    s.forgetSaid();
    s.save();
    EXPECT_EQ(codes(4100021), "- - - - - - HAZY BURNT - -") << s.said().join('\n').toStdString();

    // Opened again with the database back: the stored ratings show, and a
    // rating saved now keeps them.
    s.touchPlace(1);
    s.touchPlace(0);
    EXPECT_EQ(g_Active_Pos, 0);
    EXPECT_EQ(s.test()->lbl_Scrn_Value[6]->text(), "HAZY");
    s.rate(3, 6);
    s.save();
    EXPECT_EQ(codes(4100021), "- - - HEAVY - - HAZY BURNT - -");
}

TEST_F(EndToEnd, TheImageShareMissingOrReadOnlyIsSaidAndTheRatingsStillSave)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(3, 3);

    const QFile::Permissions writable = QFile::permissions(share.path());
    std::vector<std::pair<const char*, std::function<void()>>> cases;
    cases.emplace_back("missing", [&] { QDir(share.path()).removeRecursively(); });
    // Root writes into a read-only folder: there only the missing share.
    if (::geteuid() != 0) {
        cases.emplace_back("read-only", [&] {
            QDir().mkpath(share.path());
            QFile::setPermissions(share.path(), QFile::ReadOwner | QFile::ExeOwner);
        });
    }
    for (const auto& [name, arrange] : cases) {
        arrange();
        s.forgetSaid();
        s.touch(s.test()->lbl_Capture);
        EXPECT_FALSE(s.said().isEmpty()) << name;
        EXPECT_EQ(s.record(0)->status_Image, -1) << name << ": no photograph, no done";
        EXPECT_EQ(s.record(0)->Silt, "LTMOD") << name;
    }
    QDir().mkpath(share.path());
    QFile::setPermissions(share.path(), writable);
    s.forgetSaid();
    s.save();
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
}

TEST_F(EndToEnd, NoCameraIsSaidAtTheStartAndAtATakeAndTheRatingsStillSave)
{
    startStation(QString(), 0);
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    EXPECT_EQ(s.said(), QStringList({"Unable to connect to any QuickCam camera"}));
    s.touchPlace(0);
    s.rate(3, 3);
    s.forgetSaid();
    s.touch(s.test()->lbl_Capture);
    ASSERT_EQ(s.said().size(), 1);
    EXPECT_TRUE(s.said()[0].startsWith(QLatin1String("The photographs of sample 04100021 were not taken: ")))
        << s.said()[0].toStdString();
    EXPECT_EQ(s.record(0)->status_Image, -1);
    s.save();
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
    EXPECT_EQ(checks(4100021), "-1 -1 -1");
}

TEST_F(EndToEnd, WithOneCameraTheMissingViewIsSaidAndNothingIsMarkedTaken)
{
    startStation(QString(), 1);
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    EXPECT_EQ(s.said(), QStringList({"Unable to connect to any QuickCam camera"}));
    s.touchPlace(0);
    s.rate(3, 3);
    s.forgetSaid();
    s.camera->calls.clear();
    const QString gridTag = s.rack()->img_sample_status_picture[0]->Tag;
    s.touch(s.test()->lbl_Capture);
    EXPECT_EQ(s.said(), QStringList({"The photographs of sample 04100021 were not taken: camera 1 (the colour view) "
                                     "could not be selected."}));
    // The bottom view once, under its own name; never a second time as the
    // colour view.
    EXPECT_EQ(s.camera->calls, QStringList({"still BTM_04100021_01.bmp", "select 1"}));
    EXPECT_EQ(QDir(share.path()).entryList({"*.jpg"}, QDir::Files), QStringList({"BTM_04100021_01.jpg"}));
    EXPECT_TRUE(s.test()->img_bottom->hasPicture()); // what was stored shows
    EXPECT_FALSE(s.test()->img_color->hasPicture());
    EXPECT_EQ(s.record(0)->status_Image, -1);
    EXPECT_EQ(s.rack()->img_sample_status_picture[0]->Tag, gridTag);
    s.save();
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
    EXPECT_EQ(checks(4100021), "-1 -1 -1");
}

TEST_F(EndToEnd, AConverterThatDoesNotStartIsSaidAndThePhotographIsNotMarkedTaken)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.launcher->result = false; // the program is not there
    s.touch(s.test()->lbl_Capture);
    EXPECT_EQ(s.said(), QStringList({QStringLiteral("The photographs of sample 04100021 were not taken: the image "
                                                    "converter %1 could not be started.")
                                         .arg(QStringLiteral(CONVERT_EXE))}));
    EXPECT_EQ(s.record(0)->status_Image, -1);
}

} // namespace
