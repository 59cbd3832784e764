// The session around the work: locking after five idle minutes and waking
// where the technician stopped, logging out and in again, and leaving.

#include "e2e/e2e_fixture.h"

#include <functional>

namespace {

TEST_F(EndToEnd, IdleWithUnsavedRatingsLocksAndThePasswordWakesWhereItStopped)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(2);
    s.rate(3, 4); // silt MODER, not saved
    ASSERT_TRUE(s.record(2)->isChanged());

    // The clock is manual, so idleness is checked only when the test calls the timer tick itself.
    // After 299 s the station is still ACTIVE; one more second makes 300 s, five minutes, and that
    // tick locks it.
    s.clock->advanceSeconds(299);
    s.login->Timer1_Timer();
    EXPECT_EQ(g_Station_State, "ACTIVE");
    s.clock->advanceSeconds(1);
    s.login->Timer1_Timer();
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    EXPECT_TRUE(s.login->isVisible());
    EXPECT_FALSE(s.rack()->isVisible());
    EXPECT_FALSE(s.test()->isVisible());
    EXPECT_FALSE(s.header()->isVisible());
    // Locked, not logged out: the rack stays held, the ratings in memory.
    EXPECT_EQ(holder(1), "1001 VISUAL");
    EXPECT_EQ(s.record(2)->Silt, "MODER");
    // Ten dashes mean none of the ten fields is stored yet: the MODER rating exists only in the
    // record in memory.
    EXPECT_EQ(codes(4100023), "- - - - - - - - - -");

    // A rejected password keeps it locked.
    s.logIn(QStringLiteral("wrong1"));
    EXPECT_EQ(s.said(), QStringList({"Invalid login provided, please try again."}));
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    EXPECT_FALSE(s.rack()->isVisible());

    // The right password wakes the same session: its screens come back and the selected place is
    // still 2.
    s.logIn(QStringLiteral("anna1001"));
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_FALSE(s.login->isVisible());
    EXPECT_TRUE(s.rack()->isVisible());
    EXPECT_TRUE(s.test()->isVisible());
    EXPECT_TRUE(s.header()->isVisible());
    EXPECT_EQ(g_Active_Pos, 2);
    EXPECT_EQ(s.test()->lbl_Scrn_Value[3]->text(), "MODER");
    EXPECT_EQ(holder(1), "1001 VISUAL");

    // Saved after the wake: the ratings made before the lock reach the database.
    s.save();
    EXPECT_EQ(codes(4100023), "- - - MODER - - - - - -");
}

TEST_F(EndToEnd, EveryTouchAndKeyOnTheStationKeepsTheSessionAwake)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    struct Touch {
        const char* what;
        std::function<void()> act;
    } touches[] = {
        {"a field button", [&] { s.touch(s.test()->img_opt[3]); }},
        {"a reference picture", [&] { s.touch(s.test()->lbl_pic[2]); }},
        {"the screening indicator", [&] { s.touch(s.test()->lbl_Status_Screen); }},
        {"swap view", [&] { s.touch(s.test()->lbl_SwapView); }},
        {"a key", [&] { QTest::keyClick(s.test(), Qt::Key_Space); }},
    };
    // Each touch comes 200 s after the one before: never five idle minutes.
    for (const Touch& t : touches) {
        // Each pass checks 200 s after an action that came 200 s after the last check. So the
        // session stays awake only if the action reset the idle time: 200 s is under 300 s, but
        // 400 s would not be.
        s.clock->advanceSeconds(200);
        t.act();
        s.clock->advanceSeconds(200);
        s.login->Timer1_Timer();
        EXPECT_EQ(g_Station_State, "ACTIVE") << t.what;
    }
    // The last action was 200 s ago, and 100 s more make exactly 300 s of idleness.
    s.clock->advanceSeconds(100);
    s.login->Timer1_Timer();
    EXPECT_EQ(g_Station_State, "HIBERNATE");
}

TEST_F(EndToEnd, LogoutAndLoginAgainStartsAFreshSessionForTheNewTechnician)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    ASSERT_EQ(g_Test_Group, "SCREEN");
    // A padlock logout frees the rack, closes the rack and testing screens and clears the test
    // group. programEnds stays 0 because the login screen is left open.
    s.touch(s.header()->img_Login); // the padlock
    EXPECT_EQ(g_Station_State, "IDLE");
    EXPECT_TRUE(s.login->isVisible());
    EXPECT_EQ(s.rack(), nullptr);
    EXPECT_EQ(s.test(), nullptr);
    EXPECT_EQ(g_Test_Group, "");
    EXPECT_EQ(s.programEnds, 0);
    EXPECT_EQ(holder(1), "free") << "a logout gives the rack back";

    // The touch that logged out is over before the next one.
    QTest::qWait(Form_Login::quietAfterLogoutMs() + 50);
    s.logIn(QStringLiteral("tom2002"));
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(g_Test_Group, "SCREEN");
    EXPECT_EQ(s.header()->lbl_UserDesc->text(), "tom hill");
    ASSERT_NE(s.rack(), nullptr);
    EXPECT_TRUE(s.rack()->isVisible());
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(holder(1), "1002 VISUAL");
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
}

TEST_F(EndToEnd, ExitReleasesTheRackAndEndsTheProgram)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    ASSERT_EQ(holder(1), "1001 VISUAL");
    s.touch(s.rack()->lbl_exit);
    EXPECT_EQ(holder(1), "free");
    // The rack's own status row is checked as well as its holder, so both sides of the release are
    // seen.
    EXPECT_EQ(db("select current_rack_status from labrack__racks where rack_id = 1"), "AVAILABLE");
    // programEnds counts the calls of the hook the hands gave Forms::setOnLastUnloaded, so 1 means
    // the last screen was unloaded.
    EXPECT_EQ(s.programEnds, 1);
    EXPECT_EQ(s.login->isVisible(), false);
}

TEST_F(EndToEnd, ExitWithUnsavedRatingsAsksAndAYesSavesFirst)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(3, 5); // silt MDHVY
    // Cancel on the save question leaves both the ratings and the program as they were.
    s.questionAnswer = Form_AlertYesNo::kCancel;
    s.touch(s.rack()->lbl_exit);
    EXPECT_EQ(s.questionsAsked, 1);
    EXPECT_EQ(s.programEnds, 0) << "cancel stays";
    EXPECT_EQ(holder(1), "1001 VISUAL");

    // Yes saves before the exit goes on, so MDHVY reaches the database before the rack is freed.
    s.questionAnswer = Form_AlertYesNo::kYes;
    s.touch(s.rack()->lbl_exit);
    EXPECT_EQ(codes(4100021), "- - - MDHVY - - - - - -");
    EXPECT_EQ(holder(1), "free");
    EXPECT_EQ(s.programEnds, 1);
}

TEST_F(EndToEnd, ExitBeforeAnyLoginEndsTheProgramAndTouchesNoDatabase)
{
    StationHands& s = *station;
    // The mark is cleared first, so the empty list of statements afterward proves the exit sent no
    // SQL at all.
    lab.clearJournalMark();
    s.touch(s.login->cmd_Exit);
    EXPECT_EQ(s.programEnds, 1);
    EXPECT_TRUE(lab.statementsSinceMark().isEmpty());
    EXPECT_EQ(holder(1), "free");
}

} // namespace
