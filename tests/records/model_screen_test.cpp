// The screening record without a database: scales, field names, change
// tracking, check states and the text of its two statements.
#include "common/station_error.h"
#include "records/screen.h"

#include <gtest/gtest.h>

namespace {

// Tests the screening record in memory: how field names map to rating members and scales, what
// counts as a change, how check states read, and the exact text of its statements. A table of
// accepted names pairs each spelling with the member it addresses and the last index of its scale,
// and several tests walk it. Change is an exact comparison of each value with its dflt_ saved
// copy, and a save of an unchanged or empty-place record sends nothing. Free functions compare the
// record's ratings with what is stored now to find values a save would overwrite.
struct FieldCase {
    const char* name;         // as a caller writes it
    QString Screen::*member;
    // Highest index on that field's scale: 4 for appearance (five codes), 5 for odor (six), 6 for
    // the rest (seven).
    int lastIndex;
};

// Upper, lower and mixed case, with underscore, space or no separator, reach the same field;
// BABBITT also answers to YELLOW_METAL spellings.
const FieldCase kNames[] = {
    {"APPEARANCE", &Screen::Appearance, 4}, {"appearance", &Screen::Appearance, 4},
    {"ODOR", &Screen::Odor, 5},
    {"BABBITT", &Screen::Babbitt, 6}, {"YELLOW_METAL", &Screen::Babbitt, 6}, {"YellowMetal", &Screen::Babbitt, 6},
    {"WHITE_METAL", &Screen::White_Metal, 6}, {"WHITE METAL", &Screen::White_Metal, 6},
    {"whitemetal", &Screen::White_Metal, 6},
    {"DEBRIS", &Screen::Debris, 6}, {"DIRT", &Screen::Dirt, 6}, {"Silt", &Screen::Silt, 6},
    {"PRECIPITATE", &Screen::Precipitate, 6},
    {"H2O_FREE", &Screen::H2O_Free, 6}, {"h2ofree", &Screen::H2O_Free, 6}, {"H2O FREE", &Screen::H2O_Free, 6},
    {"H2O_EMUL", &Screen::H2O_Emul, 6}, {"H2OEMUL", &Screen::H2O_Emul, 6}, {"H2O EMUL", &Screen::H2O_Emul, 6},
};

TEST(ScreenRecord, NewRecordIsBlankAndUnchanged)
{
    Screen rec;
    // A new record carries a default package text while every rating is blank.
    EXPECT_EQ(rec.Insert_Code, "Default test package");
    EXPECT_FALSE(rec.isChanged());
    EXPECT_FALSE(rec.Edited);
    for (const FieldCase& c : kNames) {
        EXPECT_EQ(rec.*c.member, "") << c.name;
        EXPECT_EQ(rec.Get_Rating_String(c.name), "") << c.name;
        EXPECT_EQ(rec.Field_Value_Get(c.name), 0) << c.name;
    }
    EXPECT_EQ(rec.dflt_status_Image, 0);
}

TEST(ScreenRecord, EveryAcceptedNameAddressesItsFieldOverItsWholeScale)
{
    for (const FieldCase& c : kNames) {
        Screen rec;
        for (int k = 0; k <= c.lastIndex; ++k) {
            // Each index from 0 to lastIndex stores the code at that position and reads back as
            // the same index.
            rec.Field_Value_Set(c.name, static_cast<std::int16_t>(k));
            EXPECT_EQ(rec.Field_Value_Get(c.name), k) << c.name;
            EXPECT_EQ(rec.Get_Rating_String(c.name), rec.*c.member) << c.name;
        }
        // One beyond the scale and below it are refused; the value stays.
        const QString before = rec.*c.member;
        // One past the top and -1 both throw StationError and leave the member as it was.
        EXPECT_THROW(rec.Field_Value_Set(c.name, static_cast<std::int16_t>(c.lastIndex + 1)), StationError);
        EXPECT_THROW(rec.Field_Value_Set(c.name, -1), StationError);
        EXPECT_EQ(rec.*c.member, before) << c.name;
    }
}

TEST(ScreenRecord, ScalesHoldTheirCodesInOrder)
{
    Screen rec;
    // Codes are joined by ~ in scale order, so a code's position in this text is the index
    // Field_Value_Set takes.
    EXPECT_EQ(rec.Rating_Strings("APPEARANCE"), "NORML~LAYRD~MILKY~HAZY~GLYCL");
    EXPECT_EQ(rec.Rating_Strings("ODOR"), "NORML~AMMON~BURNT~FREON~SOLVT~OTHER");
    for (const char* water : {"H2O FREE", "WATER", "H2O EMUL"})
        EXPECT_EQ(rec.Rating_Strings(water), "NEG~0.1%~0.5%~1.0%~2.0%~5.0%~>10%");
    // Only the exact names select another scale.
    for (const char* other : {"H2O_FREE", "appearance", "", "SILT"})
        EXPECT_EQ(rec.Rating_Strings(other), "NONE~VLITE~LIGHT~LTMOD~MODER~MDHVY~HEAVY") << other;

    // Index 2 of NORML~LAYRD~MILKY~HAZY~GLYCL is MILKY.
    rec.Field_Value_Set("APPEARANCE", 2);
    EXPECT_EQ(rec.Appearance, "MILKY");
    rec.Field_Value_Set("H2O FREE", 6);
    EXPECT_EQ(rec.H2O_Free, ">10%");
    rec.Field_Value_Set("ODOR", 5);
    EXPECT_EQ(rec.Odor, "OTHER");
    rec.Field_Value_Set("SILT", 3);
    EXPECT_EQ(rec.Silt, "LTMOD");
}

TEST(ScreenRecord, ValuesOffTheScaleReadAsCodeZero)
{
    Screen rec;
    // A code with a trailing space is not on the scale, so it reads as index 0 and shows as NONE,
    // the default scale's first code.
    rec.Silt = "NONE ";
    EXPECT_EQ(rec.Field_Value_Get("SILT"), 0);
    EXPECT_EQ(rec.Get_Rating_String("SILT"), "NONE");
    rec.Silt = "NEG";
    EXPECT_EQ(rec.Get_Rating_String("SILT"), "NONE");
    rec.Appearance = "HAZY";
    // HAZY is found at index 3 of the appearance scale.
    EXPECT_EQ(rec.Field_Value_Get("APPEARANCE"), 3);

    // Unknown names: no error, index 0, shown as NONE, nothing set.
    EXPECT_EQ(rec.Field_Value_Get("COLOUR"), 0);
    EXPECT_EQ(rec.Get_Rating_String("COLOUR"), "NONE");
    Screen fresh;
    // An unknown name sets nothing, so the new record stays unchanged.
    fresh.Field_Value_Set("COLOUR", 99);
    EXPECT_FALSE(fresh.isChanged());
}

TEST(ScreenRecord, SetValuesActsOnOneGroupAndTracksEdits)
{
    Screen rec;
    // The visual group sets appearance and odor to NORML and the six particle ratings to NONE; the
    // water fields stay blank.
    rec.SetValues("VISUAL", true);
    EXPECT_TRUE(rec.Edited);
    EXPECT_TRUE(rec.isChanged());
    EXPECT_EQ(rec.Appearance, "NORML");
    EXPECT_EQ(rec.Odor, "NORML");
    for (QString Screen::*m : {&Screen::Babbitt, &Screen::White_Metal, &Screen::Debris, &Screen::Dirt,
                                &Screen::Silt, &Screen::Precipitate})
        EXPECT_EQ(rec.*m, "NONE");
    EXPECT_EQ(rec.H2O_Free, "");
    EXPECT_EQ(rec.H2O_Emul, "");

    // The water group sets both water fields to NEG.
    rec.SetValues("SPAT", true);
    EXPECT_EQ(rec.H2O_Free, "NEG");
    EXPECT_EQ(rec.H2O_Emul, "NEG");

    // Any word but exactly "VISUAL" means the water group.
    rec.SetValues("visual", false);
    EXPECT_EQ(rec.H2O_Free, "");
    EXPECT_EQ(rec.Appearance, "NORML");
    EXPECT_FALSE(rec.Edited);

    // Clearing the visual group too returns every value to its empty saved copy.
    rec.SetValues("VISUAL", false);
    EXPECT_FALSE(rec.isChanged());
}

TEST(ScreenRecord, ChangeIsAnExactComparisonWithTheSavedCopies)
{
    Screen rec;
    rec.Field_Value_Set("DIRT", 4);
    EXPECT_TRUE(rec.isChanged());
    // Setting the value back to its empty saved copy by hand is enough to make the record
    // unchanged.
    rec.Dirt = "";
    EXPECT_FALSE(rec.isChanged());
    rec.dflt_Odor = "BURNT";
    // A trailing space differs from the saved BURNT: the comparison does no trimming.
    rec.Odor = "BURNT ";
    EXPECT_TRUE(rec.isChanged());
    rec.Odor = "BURNT";
    EXPECT_FALSE(rec.isChanged());
    // The flags take no part.
    rec.Edited = true;
    rec.wasViewed = true;
    EXPECT_FALSE(rec.isChanged());
}

TEST(ScreenRecord, ACheckStateThatChangedIsAChangeToSave)
{
    using Check = std::int16_t Screen::*;
    for (const auto& [name, check] : {std::pair<const char*, Check>{"image", &Screen::status_Image},
                                      {"visual", &Screen::status_Visual},
                                      {"spat", &Screen::status_Spat}}) {
        Screen rec;
        // -1 differs from the 0 a new record's saved copy holds.
        rec.*check = -1;
        EXPECT_TRUE(rec.isChanged()) << name;
        rec.*check = 0;
        EXPECT_FALSE(rec.isChanged()) << name << ": back to the state the database has";
    }
}

TEST(ScreenRecord, FieldStatusOfEachCheck)
{
    Screen rec;
    rec.status_Image = -1;
    // With no ratings VISUAL and SPAT read -1, while IMAGE follows status_Image.
    EXPECT_EQ(rec.Get_Field_Status("VISUAL"), "-1");
    EXPECT_EQ(rec.Get_Field_Status("SPAT"), "-1");
    EXPECT_EQ(rec.Get_Field_Status("IMAGE"), "-1");
    rec.SetValues("VISUAL", true);
    // VISUAL reads 0 once every visual rating is filled; blanking Silt returns it to -1.
    EXPECT_EQ(rec.Get_Field_Status("VISUAL"), "0");
    rec.Silt = "";
    EXPECT_EQ(rec.Get_Field_Status("VISUAL"), "-1");
    rec.H2O_Free = "NEG";
    // SPAT needs both water fields filled, so H2O_Free alone still reads -1.
    EXPECT_EQ(rec.Get_Field_Status("SPAT"), "-1");
    rec.H2O_Emul = "0.1%";
    EXPECT_EQ(rec.Get_Field_Status("SPAT"), "0");
    rec.status_Image = 0;
    EXPECT_EQ(rec.Get_Field_Status("IMAGE"), "0");
    // Stored states do not count for the rating checks.
    rec.status_Visual = 0;
    EXPECT_EQ(rec.Get_Field_Status("VISUAL"), "-1");
    // Only the exact upper-case names are accepted; anything else throws.
    EXPECT_THROW(rec.Get_Field_Status("visual"), StationError);
    EXPECT_THROW(rec.Get_Field_Status("WATER"), StationError);
}

TEST(ScreenRecord, StatementTexts)
{
    Screen rec;
    // The padded Lab_Id is sent trimmed and unquoted as @labid.
    rec.Lab_Id = " 123456 ";
    rec.Lab_Code = "KORVID";
    rec.Run_no = 0;
    rec.status_Image = -1;
    rec.SetValues("VISUAL", true);
    rec.Silt = "NONE ";
    // With no water ratings the water slots are null and @completed is N; @status_spat is -1
    // though status_Spat was never set, because the water ratings are empty.
    EXPECT_EQ(rec.saveStatement(QVariant()),
              "exec lab.dbo.tgrp_Screen_upd @labid = 123456, @saveaction = 'UPDATE', @testgroup = 'SCREEN', "
              "@white_metal = 'NONE' , @babbitt = 'NONE' , @precipitate = 'NONE' , @silt = 'NONE' , "
              "@debris = 'NONE' , @dirt = 'NONE' , @appearance = 'NORML' , @odor = 'NORML' , "
              "@h2o_emul = null, @h2o_free = null, @completed = 'N', @runno = 0, "
              "@status_visual = 0, @status_spat = -1, @status_image = -1");

    rec.SetValues("SPAT", true);
    rec.Field_Value_Set("H2O EMUL", 6);
    rec.status_Image = 0;
    rec.Run_no = -2;
    // With both groups filled and status_Image 0, @completed is Y; Run_no is sent as given, even
    // when negative.
    EXPECT_TRUE(rec.saveStatement(7).endsWith(
        "@h2o_emul = '>10%' , @h2o_free = 'NEG' , @completed = 'Y', @runno = -2, "
        "@status_visual = 0, @status_spat = 0, @status_image = 0"));

    // A test action replaces the save with the action statement, with the action and employee
    // trimmed and the lab id quoted.
    rec.Test_Action = " CANCEL ";
    EXPECT_EQ(rec.saveStatement(QVariant(" 42 ")),
              "exec lab.dbo.labtrack_testaction @empnum = 42, @labId = '123456', @testgrp = 'SCREEN', "
              "@testAction = 'CANCEL'");
    rec.Test_Action = "it's";
    // Apostrophes inside quoted values are doubled.
    EXPECT_TRUE(rec.saveStatement(42).endsWith("@testAction = 'it''s'"));

    rec.Lab_Code = " O'K ";
    // The query trims and quotes the lab code, doubling its apostrophe.
    EXPECT_EQ(rec.currentResultsStatement(),
              "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 123456, @labcode = 'O''K', "
              "@status = 'READY', @histories = 'N'");
}

TEST(ScreenRecord, UnchangedRecordIsNotSaved)
{
    Screen rec;
    rec.Lab_Id = "1";
    rec.Edited = true;
    rec.wasViewed = true;
    // Nothing is sent, and Edited and wasViewed keep their values.
    EXPECT_FALSE(rec.Save_Screen(1, "VISUAL"));
    EXPECT_TRUE(rec.Edited);
    EXPECT_TRUE(rec.wasViewed);
}

TEST(ScreenRecord, EmptyPlaceSendsNothingButStaysChanged)
{
    Screen rec;
    rec.Lab_Id = "0";
    // An empty place makes the save return false without a statement, clearing the flags but
    // keeping the values changed.
    rec.isEmpty = true;
    rec.SetValues("VISUAL", true);
    rec.wasViewed = true;
    EXPECT_FALSE(rec.Save_Screen(1, "VISUAL")); // no connection needed: nothing is sent
    EXPECT_FALSE(rec.Edited);
    EXPECT_FALSE(rec.wasViewed);
    EXPECT_TRUE(rec.isChanged());
}

TEST(ScreenRecord, NonNumericLabIdReadsNothing)
{
    Screen rec;
    rec.Lab_Id = "12a";
    // A lab id that is not a whole number skips the query; the record is still marked viewed.
    rec.Get_Current_Results(); // nothing is sent
    EXPECT_TRUE(rec.wasViewed);
}

} // namespace

namespace {

// One rating as this station knew it stored, as it is stored now, and as
// the record would send it: does a save overwrite a change made elsewhere?
struct StoredCase {
    const char* known;
    const char* now;
    const char* mine;
    bool asked;
};

TEST(ScreenRecord, ChangedElsewhereListsOnlyStoredChangesTheSaveWouldOverwrite)
{
    // A case is asked only when the stored value differs both from what this station knew and from
    // what it would send.
    const StoredCase cases[] = {
        {"", "", "LTMOD", false},         // rated here only
        {"", "HEAVY", "LTMOD", true},     // rated at both, differently
        {"", "HEAVY", "", true},          // rated elsewhere, untouched here: the save would blank it
        {"", "HEAVY", "HEAVY", false},    // both the same
        {"LIGHT", "LIGHT", "HEAVY", false}, // changed here only
        {"LIGHT", "", "LIGHT", true},     // cleared elsewhere
    };
    for (const StoredCase& c : cases) {
        Screen rec;
        // Before storedAsKnown is set, no changes are reported, whatever is passed.
        EXPECT_TRUE(Changed_Elsewhere(rec, No_Stored_Ratings()).empty()) << "nothing read, nothing to compare";
        rec.storedAsKnown = No_Stored_Ratings();
        rec.storedAsKnown[QStringLiteral("SILT")] = QLatin1String(c.known);
        StoredRatings now = No_Stored_Ratings();
        now[QStringLiteral("SILT")] = QLatin1String(c.now);
        rec.setRating(QStringLiteral("SILT"), QLatin1String(c.mine));
        const auto changes = Changed_Elsewhere(rec, now);
        ASSERT_EQ(changes.size(), c.asked ? 1u : 0u) << c.known << "/" << c.now << "/" << c.mine;
        if (c.asked) {
            EXPECT_EQ(changes[0].column, "SILT");
            EXPECT_EQ(changes[0].stored, c.now);
            EXPECT_EQ(changes[0].mine, c.mine);
            // Keep_Stored copies the stored value into the record, so the save writes back what is
            // stored now.
            Keep_Stored(rec, changes);
            EXPECT_EQ(rec.Silt, c.now);
        }
    }
}

} // namespace
