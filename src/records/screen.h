#pragma once

#include "records/stored_ratings.h"
#include "records/test_record.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>

// The visual screening test of one sample: ten ratings held as text codes of
// their scales, the three check states, and change tracking against the
// dflt_ copies taken at creation and at each save (for the check states
// also when they are read from the database).
class Screen : public TestRecord {
public:
    Screen();

    QString Test_Action;
    QString Insert_Code;

    QString Appearance, Odor, H2O_Free, H2O_Emul, Dirt, Debris, Silt, Precipitate, Babbitt, White_Metal;
    QString dflt_Appearance, dflt_Odor, dflt_H2O_Free, dflt_H2O_Emul, dflt_Dirt, dflt_Debris, dflt_Silt,
        dflt_Precipitate, dflt_Babbitt, dflt_White_Metal;

    std::int16_t status_Visual = 0;
    std::int16_t status_Spat = 0;
    std::int16_t status_Image = 0;
    std::int16_t dflt_status_Visual = 0;
    std::int16_t dflt_status_Spat = 0;
    std::int16_t dflt_status_Image = 0;

    bool wasViewed = false;
    bool Edited = false;

    // The stored text of a scale ("~" between codes), chosen by exact name:
    // "APPEARANCE", "ODOR", "H2O FREE" / "WATER" / "H2O EMUL"; anything else
    // gives the amount scale.
    QString Rating_Strings(const QString& name) const;
    // The field's code as shown: "" when empty, else the scale's code at
    // Field_Value_Get (a code not on the scale shows as code 0).
    QString Get_Rating_String(const QString& fieldName) const;
    // Index of the field's code on its scale; 0 when not found.
    std::int16_t Field_Value_Get(const QString& fieldName) const;
    // Sets the field to the code at that index; an index off the scale
    // throws StationError and leaves the field as it was. Unknown names do
    // nothing.
    void Field_Value_Set(const QString& fieldName, std::int16_t index);
    // True when a rating or a check state (status_*) differs from what the
    // database holds as far as the record knows (the dflt_ copies).
    bool isChanged() const;
    // "VISUAL" (exactly) addresses the eight visual fields, anything else
    // the two water fields: normal codes and Edited true, or "" and Edited
    // false.
    void SetValues(const QString& sType, bool toNormal);
    // Sets the check "VISUAL", "SPAT" or "IMAGE" (status_*) to `state`, as the
    // technician's work does; another name throws StationError.
    void Set_Status(const QString& sType, std::int16_t state);

    // Reads the sample's stored results (first opening). A read that failed
    // throws StationError and leaves the record as it was, wasViewed false.
    void Get_Current_Results();
    // "0" when the check "VISUAL", "SPAT" or "IMAGE" is complete, else
    // "-1"; another name throws StationError.
    QString Get_Field_Status(const QString& sType) const;
    // Sends the results (or the test action) of a changed record and takes
    // back the new status and priority. A failed statement, or an answer
    // without a row or with a null status or priority, throws StationError
    // and leaves the record still counting as changed.
    bool Save_Screen(const QVariant& empNum, const QVariant& station);

    // The statements the two database operations send.
    QString currentResultsStatement() const;
    QString saveStatement(const QVariant& empNum) const;

    // Field table, exposed for the screens and tests.
    enum class Scale { Appearance, Odor, Water, Amount };
    static QStringList scaleCodes(Scale scale);

    // The stored ratings as this station last knew them: read when the
    // sample opened, or sent by its last save. Empty until first read.
    StoredRatings storedAsKnown;
    // The ten rating columns, in the order the save sends them.
    static QStringList ratingColumns();
    // A rating by its column name, as held ("" for an unknown column).
    QString rating(const QString& column) const;
    // Sets a rating by its column name to a code as stored; an unknown
    // column does nothing.
    void setRating(const QString& column, const QString& code);

private:
    void readCurrentResults();
    // The check states now held are those the database has.
    void keepChecksAsStored();

    struct FieldInfo {
        QString Screen::*value;
        QString Screen::*dflt;
        Scale scale;
        bool visual;
        const char* column;
    };
    static constexpr std::size_t kFieldCount = 10;
    static const std::array<FieldInfo, kFieldCount>& fields();
    static const FieldInfo* findField(const QString& fieldName);
    bool Field_Is_Empty(const QString& fieldName) const;
    void setField(const FieldInfo& field, const QString& code);
};
