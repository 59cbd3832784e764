// The road of one sample, from the first touch to the database and the
// image share, through the whole station.

#include "e2e/e2e_fixture.h"

#include <QImage>

namespace {

TEST_F(EndToEnd, TheRoadOfOneSample)
{
    StationHands& s = *station;

    s.logIn(QStringLiteral("anna1001"));
    ASSERT_EQ(g_Station_State, "ACTIVE") << s.said().join('\n').toStdString();
    ASSERT_NE(s.rack(), nullptr);
    EXPECT_TRUE(s.rack()->isVisible());
    EXPECT_EQ(s.header()->lbl_UserDesc->text(), "anna berg");
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(holder(1), "1001 VISUAL");

    s.touchPlace(6);
    EXPECT_EQ(g_Active_Pos, 6);
    EXPECT_EQ(g_Active_Sample.trimmed(), "04100027");
    s.rate(3, 3); // silt, its fourth picture
    EXPECT_EQ(s.record(6)->Silt, "LTMOD");
    EXPECT_EQ(s.test()->lbl_Scrn_Value[3]->text(), "LTMOD");
    s.touch(s.test()->lbl_Status_Screen);
    EXPECT_EQ(s.test()->lbl_Status_Screen->Tag, "done");
    EXPECT_EQ(s.rack()->img_sample_status_screen[6]->Tag, "done");
    s.touch(s.test()->lbl_Capture);
    EXPECT_TRUE(s.runConversions());
    EXPECT_EQ(s.rack()->img_sample_status_picture[6]->Tag, "done");

    s.save();
    EXPECT_EQ(codes(4100027), "- - - LTMOD - - - - - -");
    // A check is done in the database when its ratings are all given: seven
    // visual fields and both water fields are still unrated.
    EXPECT_EQ(checks(4100027), "-1 -1 0");
    EXPECT_EQ(tracking(4100027), "READY RUSH");
    const QString share = this->share.path() + "/";
    EXPECT_EQ(QImage(share + "CLR_04100027_01.jpg").size(), QSize(640, 480));
    EXPECT_EQ(QImage(share + "BTM_04100027_01.jpg").size(), QSize(640, 480));
    EXPECT_FALSE(s.record(6)->isChanged());
    EXPECT_EQ(s.rack()->lbl_sample[6]->Tag, "READY");

    // The rest of the sample: each other visual field opened takes its
    // normal rating, the water button rates both water fields normal.
    for (int field : {0, 1, 2, 4, 5, 6, 7})
        s.touch(s.test()->img_opt[field]);
    s.touch(s.test()->img_Spat);
    s.save();
    EXPECT_EQ(codes(4100027), "NONE NONE NONE LTMOD NONE NONE NORML NORML NEG NEG");
    EXPECT_EQ(checks(4100027), "0 0 0");
    // Silt LTMOD needs an analyst's review; it is no severe finding.
    EXPECT_EQ(tracking(4100027), "PENDING RUSH");

    // The grid shows the new state; nothing was said, the rack stays held.
    EXPECT_EQ(g_Current_Rack->Pos.at(6)->Status, "DONE");
    EXPECT_EQ(s.record(6)->Status, "DONE");
    EXPECT_EQ(s.rack()->lbl_sample[6]->Tag, "DONE");
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
    EXPECT_EQ(holder(1), "1001 VISUAL");
}

} // namespace
