// Weight and particle-count records without a database.
#include "common/dialogs.h"
#include "records/prt_count.h"
#include "records/weights.h"
#include "shell/session_globals.h"

#include <gtest/gtest.h>

namespace {

// Checks the weight and particle-count records with no database: how a weight entry is read, the
// literal it is written as, which test groups have a weight table, and the text of the
// particle-count statements. Each weight entry runs on a new record whose Weight starts as 9, with
// dialogs recorded, so a refused entry leaves 9 and any message can be counted.
TEST(WeightsRecord, WeightEntries)
{
    struct Case {
        QVariant entry;
        bool accepted;
        QString stored;   // Weight afterwards (starting from "9")
        bool message;
    };
    // A number followed by a trailing unit starting with lower-case g is taken without the unit;
    // 12.5 G, a bare g, a blank or null entry are refused silently; zero or negative values are
    // refused with a message; an empty string clears the weight.
    const Case cases[] = {
        {QVariant("12.5"), true, "12.5", false},
        {QVariant(" 7 g "), true, "7", false},
        {QVariant("12.5g"), true, "12.5", false},
        {QVariant("12.5 G"), false, "9", false},
        {QVariant("0"), false, "9", true},
        {QVariant("-3"), false, "9", true},
        {QVariant("-3g"), false, "9", true},
        {QVariant("abc"), false, "9", false},
        {QVariant("g"), false, "9", false},
        {QVariant("1.5gram"), true, "1.5", false},
        {QVariant(""), true, "", false},
        {QVariant(" "), false, "9", false},
        {QVariant(), false, "9", false},
        {QVariant(250), true, "250", false},
    };
    for (const Case& c : cases) {
        ScopedRecordingDialogs dialogs;
        Weights rec;
        rec.Weight = "9";
        EXPECT_EQ(rec.Weight_Assigned(c.entry), c.accepted) << c.entry.toString().toStdString();
        EXPECT_EQ(rec.Weight, c.stored) << c.entry.toString().toStdString();
        ASSERT_EQ(dialogs->messages.size(), c.message ? 1u : 0u) << c.entry.toString().toStdString();
        if (c.message)
            EXPECT_EQ(dialogs->messages[0].text, "A negative weight value is not a valid");
    }
}

TEST(WeightsRecord, SqlFormIsOneLiteralWhateverTheText)
{
    // Text is trimmed, cut to its first five characters and quoted, so 123.456 becomes '123.4';
    // blank text becomes null.
    EXPECT_EQ(Weights::sqlForm("12.5"), " '12.5' ");
    EXPECT_EQ(Weights::sqlForm("123.456"), " '123.4' ");
    EXPECT_EQ(Weights::sqlForm(""), " null ");
    EXPECT_EQ(Weights::sqlForm("  "), " null ");
    // Text that looks like a converted weight is converted like any other.
    EXPECT_EQ(Weights::sqlForm(" '9' "), " '''9''' ");
    // Trimmed, the text starts '9' w; those five characters have their quotes doubled and are
    // wrapped as one literal.
    EXPECT_EQ(Weights::sqlForm(" '9' where 1=1 --' "), " '''9'' w' ");
}

TEST(WeightsRecord, TestGroupsWithAWeightTable)
{
    // Only listed groups map, case-insensitively, to a suffix with spaces removed; PC and a name
    // with a leading space map to empty.
    EXPECT_EQ(Weights::tableSuffix("kf"), "kf");
    EXPECT_EQ(Weights::tableSuffix("TAN MAN"), "tanman");
    EXPECT_EQ(Weights::tableSuffix("Tan Auto"), "tanauto");
    EXPECT_EQ(Weights::tableSuffix("TBN"), "tbn");
    EXPECT_EQ(Weights::tableSuffix("specgravity"), "SpecGravity");
    EXPECT_EQ(Weights::tableSuffix("PC"), "");
    EXPECT_EQ(Weights::tableSuffix(" TBN"), "");
}

TEST(WeightsRecord, UnlistedGroupSendsNothingAndKeepsTheWrittenForm)
{
    SessionGlobals::reset();
    g_Test_Group = "PC";
    Weights rec;
    EXPECT_FALSE(rec.Save_Weight()); // unchanged
    rec.Weight_Assigned("12.5");
    // PC has no weight table, so even a changed record sends nothing, returns false and keeps its
    // written literal.
    EXPECT_FALSE(rec.Save_Weight());
    EXPECT_EQ(rec.Weight, " '12.5' ");
    EXPECT_TRUE(rec.isChanged());
    // A weight record has no ratings: the rating calls answer 0 or empty text.
    EXPECT_EQ(rec.Field_Value_Get("SILT"), 0);
    EXPECT_EQ(rec.Get_Rating_String("SILT"), "");
    EXPECT_EQ(rec.Rating_Strings("ODOR"), "");
    SessionGlobals::reset();
}

TEST(PrtCountRecord, StatementTexts)
{
    PrtCount rec;
    rec.Lab_Code = "KORVID";
    // The technician's name is trimmed, its apostrophe doubled, and placed inside the comment
    // text.
    EXPECT_EQ(rec.redoStatement("7001", "  Ann O'Neil "),
              "exec Lab.dbo.labtrack_inserttest  @labnumber = '7001', @labcode = 'KORVID', @testgrp = 'PrtCount', "
              "@class = 'REDO', @comments = 'Test inserted by technician (Ann O''Neil)',@return_status = 'Y'");
    const std::array<QVariant, 7> counts{QVariant(10), QVariant("20"), QVariant(), QVariant(" 4 "),
                                         QVariant(5), QVariant(6), QVariant(7)};
    // Counts are quoted as given, untrimmed, and a null count goes out as empty quotes; the
    // employee number is unquoted.
    EXPECT_EQ(rec.resultsStatement("7001", 12, QVariant("100"), counts),
              "exec Lab.dbo.import_PC002 @labnumber = '7001', @instrumentid = 'PC002', "
              "@filename = 'USER_INTERFACE', @labcode = 'KORVID', @method = 'ISO4406', @sampleVolume = '100', "
              "@factorVolume = 1, @pc2m = '10', @pc5m = '20', @pc15m = '', @pc25m = ' 4 ', @pc50m = '5', "
              "@pc100m = '6', @pc200m = '7', @empnum = 12, @test = 'N' ");
    EXPECT_EQ(rec.removeStatement("7001", "REMOVE", 12),
              "exec lab.dbo.labtrack_testaction @labnumber = '7001', @empnum = 12, @labcode = 'KORVID', "
              "@testgrp = 'PrtCount', @testaction = 'REMOVE' ");
}

} // namespace
