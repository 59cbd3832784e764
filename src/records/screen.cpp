/*
 * Holds one sample's screening record: ten ratings, each a code from a '~'-separated scale, each
 * with a default copy, plus three check states with stored copies. The fields() table ties each
 * rating member to its default, scale, group and database column through member pointers.
 * findField maps the accepted names onto that table, so lookups, resets and the save loop all
 * share one list. Changes pass through setField and Set_Status, which tell the installed
 * RecordChanges listener first. Get_Current_Results fills the record from the database, and
 * Save_Screen sends the values and then makes the current values the new defaults.
 */
#include "records/screen.h"

#include "common/station_error.h"
#include "common/textrules.h"
#include "db/gateway.h"
#include "db/sql_literal.h"
#include "work/record_changes.h"

#include <QHash>

#include <optional>

using TextRules::trimBlanks;

namespace {

// A rating's index is its position in the split list, so in the Water scale '0.5%' is 2.
const QString kAppearanceScale = QStringLiteral("NORML~LAYRD~MILKY~HAZY~GLYCL");
const QString kOdorScale = QStringLiteral("NORML~AMMON~BURNT~FREON~SOLVT~OTHER");
const QString kWaterScale = QStringLiteral("NEG~0.1%~0.5%~1.0%~2.0%~5.0%~>10%");
const QString kAmountScale = QStringLiteral("NONE~VLITE~LIGHT~LTMOD~MODER~MDHVY~HEAVY");

const QString& scaleText(Screen::Scale scale)
{
    switch (scale) {
    case Screen::Scale::Appearance: return kAppearanceScale;
    case Screen::Scale::Odor: return kOdorScale;
    case Screen::Scale::Water: return kWaterScale;
    // Amount breaks out of the switch so that every path returns, with the Amount scale as the
    // final return.
    case Screen::Scale::Amount: break;
    }
    return kAmountScale;
}

} // namespace

QStringList Screen::scaleCodes(Scale scale)
{
    return scaleText(scale).split(QLatin1Char('~'));
}

const std::array<Screen::FieldInfo, Screen::kFieldCount>& Screen::fields()
{
    // Order matters: findField's numbers index this table, so 'YELLOW_METAL' maps to 2, the
    // Babbitt row.
    static const std::array<FieldInfo, kFieldCount> table{{
        {&Screen::Appearance, &Screen::dflt_Appearance, Scale::Appearance, true, "APPEARANCE"},
        {&Screen::Odor, &Screen::dflt_Odor, Scale::Odor, true, "ODOR"},
        {&Screen::Babbitt, &Screen::dflt_Babbitt, Scale::Amount, true, "BABBITT"},
        {&Screen::White_Metal, &Screen::dflt_White_Metal, Scale::Amount, true, "WHITE_METAL"},
        {&Screen::Debris, &Screen::dflt_Debris, Scale::Amount, true, "DEBRIS"},
        {&Screen::Dirt, &Screen::dflt_Dirt, Scale::Amount, true, "DIRT"},
        {&Screen::Silt, &Screen::dflt_Silt, Scale::Amount, true, "SILT"},
        {&Screen::Precipitate, &Screen::dflt_Precipitate, Scale::Amount, true, "PRECIPITATE"},
        {&Screen::H2O_Free, &Screen::dflt_H2O_Free, Scale::Water, false, "H2O_FREE"},
        {&Screen::H2O_Emul, &Screen::dflt_H2O_Emul, Scale::Water, false, "H2O_EMUL"},
    }};
    return table;
}

const Screen::FieldInfo* Screen::findField(const QString& fieldName)
{
    // Every name a field answers to, in capitals.
    static const QHash<QString, int> names{
        {QStringLiteral("APPEARANCE"), 0},
        {QStringLiteral("ODOR"), 1},
        {QStringLiteral("BABBITT"), 2}, {QStringLiteral("YELLOW_METAL"), 2}, {QStringLiteral("YELLOWMETAL"), 2},
        {QStringLiteral("WHITE_METAL"), 3}, {QStringLiteral("WHITE METAL"), 3}, {QStringLiteral("WHITEMETAL"), 3},
        {QStringLiteral("DEBRIS"), 4},
        {QStringLiteral("DIRT"), 5},
        {QStringLiteral("SILT"), 6},
        {QStringLiteral("PRECIPITATE"), 7},
        {QStringLiteral("H2O_FREE"), 8}, {QStringLiteral("H2OFREE"), 8}, {QStringLiteral("H2O FREE"), 8},
        {QStringLiteral("H2O_EMUL"), 9}, {QStringLiteral("H2OEMUL"), 9}, {QStringLiteral("H2O EMUL"), 9},
    };
    // Upper-casing the argument makes lookups case-insensitive; unknown names give nullptr.
    const auto it = names.constFind(fieldName.toUpper());
    if (it == names.constEnd())
        return nullptr;
    return &fields()[static_cast<std::size_t>(*it)];
}

Screen::Screen()
{
    Insert_Code = QStringLiteral("Default test package");
    // With false, VISUAL empties the visual ratings and any other word empties the water ones;
    // each default then copies its value, so a new record counts as unchanged.
    SetValues(QStringLiteral("VISUAL"), false);
    SetValues(QStringLiteral("WATER"), false);
    for (const FieldInfo& field : fields())
        this->*field.dflt = this->*field.value;
    // Only the image check's stored copy is set here; the other stored checks keep their member
    // initial values.
    dflt_status_Image = 0;
}

// Unlike findField, this matches exact names only. 'WATER' and the spaced water names get the
// water scale, and any other name gets the amount scale.
QString Screen::Rating_Strings(const QString& name) const
{
    if (name == QLatin1String("APPEARANCE"))
        return kAppearanceScale;
    if (name == QLatin1String("ODOR"))
        return kOdorScale;
    if (name == QLatin1String("H2O FREE") || name == QLatin1String("WATER") || name == QLatin1String("H2O EMUL"))
        return kWaterScale;
    return kAmountScale;
}

std::int16_t Screen::Field_Value_Get(const QString& fieldName) const
{
    const FieldInfo* field = findField(fieldName);
    // Unknown names and values not on the scale both give 0, the same index as the first code.
    if (!field)
        return 0;
    const QStringList codes = scaleCodes(field->scale);
    const QString& value = this->*field->value;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes[i] == value)
            return static_cast<std::int16_t>(i);
    }
    return 0;
}

void Screen::Field_Value_Set(const QString& fieldName, std::int16_t index)
{
    const FieldInfo* field = findField(fieldName);
    if (!field)
        return;
    const QStringList codes = scaleCodes(field->scale);
    // The index must fall within the scale; for Water that is 0 to 6, so 7 throws.
    if (index < 0 || index >= codes.size())
        throw StationError(QStringLiteral("Rating %1 has no choice number %2.").arg(fieldName).arg(index));
    setField(*field, codes[index]);
}

bool Screen::Field_Is_Empty(const QString& fieldName) const
{
    const FieldInfo* field = findField(fieldName);
    // An unknown name counts as not empty.
    return field && (this->*field->value).isEmpty();
}

QString Screen::Get_Rating_String(const QString& fieldName) const
{
    if (Field_Is_Empty(fieldName))
        return QString();
    const FieldInfo* field = findField(fieldName);
    // An unknown name passes the empty test and reaches this line with the Amount scale and index
    // 0, giving 'NONE'. A value not on its scale gives that scale's first code, for example 'NEG'
    // for Water.
    const QStringList codes = scaleCodes(field ? field->scale : Scale::Amount);
    return codes.value(Field_Value_Get(fieldName));
}

bool Screen::isChanged() const
{
    for (const FieldInfo& field : fields()) {
        // A rating that differs from its default is unsaved work; the constructor and a successful
        // save reset the defaults.
        if (this->*field.value != this->*field.dflt)
            return true;
    }
    // A check done or undone (a photograph taken, a check touched) is work
    // the database has not received either.
    return status_Visual != dflt_status_Visual || status_Spat != dflt_status_Spat
        || status_Image != dflt_status_Image;
}

void Screen::keepChecksAsStored()
{
    // Called after a read and after a save, so only check changes made after those count.
    dflt_status_Visual = status_Visual;
    dflt_status_Spat = status_Spat;
    dflt_status_Image = status_Image;
}

void Screen::SetValues(const QString& sType, bool toNormal)
{
    // Any type other than VISUAL selects the non-visual (water) ratings. toNormal sets each
    // scale's first code, such as NORML or NEG; otherwise the rating is emptied.
    const bool visual = sType == QLatin1String("VISUAL");
    for (const FieldInfo& field : fields()) {
        if (field.visual != visual)
            continue;
        setField(field, toNormal ? scaleCodes(field.scale).first() : QString());
    }
    // Edited follows the toNormal of the last call, whichever group that call touched.
    Edited = toNormal;
}

void Screen::Set_Status(const QString& sType, std::int16_t state)
{
    // IMAGE is the starting pair, so any unknown name has to be rejected explicitly below.
    std::int16_t Screen::*check = &Screen::status_Image;
    std::int16_t Screen::*stored = &Screen::dflt_status_Image;
    if (sType == QLatin1String("VISUAL")) {
        check = &Screen::status_Visual;
        stored = &Screen::dflt_status_Visual;
    } else if (sType == QLatin1String("SPAT")) {
        check = &Screen::status_Spat;
        stored = &Screen::dflt_status_Spat;
    } else if (sType != QLatin1String("IMAGE")) {
        throw StationError(QStringLiteral("There is no screening check named \"%1\".").arg(sType));
    }
    // An unchanged state is not reported, so the listener hears only real changes.
    if (this->*check == state)
        return;
    if (RecordChanges* listener = RecordChanges::installed())
        listener->changing(*this, QStringLiteral("STATUS_") + sType, QString::number(state),
                           QString::number(this->*stored));
    this->*check = state;
}

void Screen::setField(const FieldInfo& field, const QString& code)
{
    // Every change a technician makes passes here: whoever listens keeps
    // it before the record (and so the screen) shows it.
    if (this->*field.value == code)
        return;
    if (RecordChanges* listener = RecordChanges::installed()) {
        const QString column = QLatin1String(field.column);
        // A read fills storedAsKnown with the database's values; while it is empty, the default
        // stands in as the stored value.
        const QString stored = storedAsKnown.isEmpty() ? this->*field.dflt : storedAsKnown.value(column);
        listener->changing(*this, column, code, stored);
    }
    this->*field.value = code;
}

QString Screen::currentResultsStatement() const
{
    // wholeNumber needs a whole-number Lab_Id; Get_Current_Results checks for one before building
    // this.
    return QStringLiteral("exec lab.dbo.tgrp_query @testgroup = 'SCREEN', ") + QStringLiteral("@labid = ")
        + SqlLiteral::wholeNumber(trimBlanks(Lab_Id), QStringLiteral("@labid")) + QStringLiteral(", ") + QStringLiteral("@labcode = '")
        + SqlLiteral::escaped(trimBlanks(Lab_Code)) + QStringLiteral("', ") + QStringLiteral("@status = 'READY', ")
        + QStringLiteral("@histories = 'N'");
}

void Screen::Get_Current_Results()
{
    // The flag is set before the checks, so a non-numeric Lab_Id still counts as viewed.
    wasViewed = true;
    // Only a sample number can be asked for; it goes into the statement bare.
    if (!TextRules::isNumeric(Lab_Id))
        return;
    // A read that failed leaves the record not viewed, so the next opening
    // asks again instead of offering blank ratings to save over the stored ones.
    try {
        readCurrentResults();
    } catch (...) {
        wasViewed = false;
        throw;
    }
}

void Screen::readCurrentResults()
{
    RecordSet rs = Get_Recordset(currentResultsStatement(), true, Gateway::Call::Read);
    // A statement that failed is no empty answer.
    if (!rs.isOpen())
        throw StationError(QStringLiteral("The screening results of sample %1 could not be read.")
                               .arg(trimBlanks(Lab_Id)));
    if (rs.Eof()) {
        storedAsKnown = No_Stored_Ratings();
        return;
    }
    // The whole row is read before anything is taken over, so a row that
    // cannot be read changes nothing.
    const StoredRatings stored = Stored_Ratings_Of(rs);
    std::array<QVariant, kFieldCount> ratings;
    for (std::size_t k = 0; k < fields().size(); ++k)
        ratings[k] = rs.Field(QLatin1String(fields()[k].column));
    // A null check column gives nullopt, which leaves that check as it is instead of turning it
    // into 0.
    auto check = [&rs](const char* column) -> std::optional<std::int16_t> {
        const QVariant value = rs.Field(QLatin1String(column));
        if (value.isNull())
            return std::nullopt;
        return TextRules::toInt16(value);
    };
    const auto image = check("STATUS_IMAGE");
    const auto visual = check("STATUS_VISUAL");
    const auto spat = check("STATUS_SPAT");
    rs.Close();

    for (std::size_t k = 0; k < fields().size(); ++k) {
        // A null rating keeps its current value. A non-null one replaces it directly, without
        // setField, so the change is not reported to the listener.
        if (!ratings[k].isNull())
            this->*fields()[k].value = ratings[k].toString();
    }
    status_Image = image.value_or(status_Image);
    status_Visual = visual.value_or(status_Visual);
    status_Spat = spat.value_or(status_Spat);
    // The stored copies of the checks now equal the states just read, so the checks no longer
    // count as changed.
    keepChecksAsStored();
    // Stored ratings are taken last, after the whole row was read.
    storedAsKnown = stored;
}

QString Screen::Get_Field_Status(const QString& sType) const
{
    bool complete = false;
    if (sType == QLatin1String("VISUAL")) {
        complete = !Appearance.isEmpty() && !Babbitt.isEmpty() && !Debris.isEmpty() && !Dirt.isEmpty()
            && !Odor.isEmpty() && !Precipitate.isEmpty() && !Silt.isEmpty() && !White_Metal.isEmpty();
    } else if (sType == QLatin1String("SPAT")) {
        complete = !H2O_Emul.isEmpty() && !H2O_Free.isEmpty();
    } else if (sType == QLatin1String("IMAGE")) {
        // Image counts as complete when its state is 0; the other two are complete when every
        // rating in their group is filled.
        complete = status_Image == 0;
    } else {
        throw StationError(QStringLiteral("There is no screening check named \"%1\".").arg(sType));
    }
    // Returned as text because saveStatement puts it straight into the statement.
    return complete ? QStringLiteral("0") : QStringLiteral("-1");
}

QString Screen::saveStatement(const QVariant& empNum) const
{
    // A test action replaces the rating update entirely: only the employee, lab id, group and
    // action are sent.
    if (!Test_Action.isEmpty()) {
        return QStringLiteral("exec lab.dbo.labtrack_testaction ") + QStringLiteral("@empnum = ")
            + SqlLiteral::wholeNumber(trimBlanks(empNum.toString()), QStringLiteral("@empnum"))
            + QStringLiteral(", ") + QStringLiteral("@labId = '")
            + SqlLiteral::escaped(trimBlanks(Lab_Id)) + QStringLiteral("', ")
            + QStringLiteral("@testgrp = 'SCREEN', ") + QStringLiteral("@testAction = '")
            + SqlLiteral::escaped(trimBlanks(Test_Action)) + QStringLiteral("'");
    }
    const QString v = Get_Field_Status(QStringLiteral("VISUAL"));
    const QString s = Get_Field_Status(QStringLiteral("SPAT"));
    const QString i = Get_Field_Status(QStringLiteral("IMAGE"));
    const QString minus = QStringLiteral("-1");
    // 'Y' only when all three checks give "0"; one empty visual rating makes v "-1" and completed
    // 'N'.
    const QString completed = (v != minus && s != minus && i != minus) ? QStringLiteral("'Y'") : QStringLiteral("'N'");
    auto rating = [](const QString& value) { return Quote_Or_Null(trimBlanks(value), QStringLiteral("null")); };
    const QString sep = QStringLiteral(", ");
    return QStringLiteral("exec lab.dbo.tgrp_Screen_upd ") + QStringLiteral("@labid = ")
        + SqlLiteral::wholeNumber(trimBlanks(Lab_Id), QStringLiteral("@labid")) + sep
        + QStringLiteral("@saveaction = 'UPDATE', ") + QStringLiteral("@testgroup = 'SCREEN', ")
        + QStringLiteral("@white_metal = ") + rating(White_Metal) + sep
        + QStringLiteral("@babbitt = ") + rating(Babbitt) + sep
        + QStringLiteral("@precipitate = ") + rating(Precipitate) + sep
        + QStringLiteral("@silt = ") + rating(Silt) + sep
        + QStringLiteral("@debris = ") + rating(Debris) + sep
        + QStringLiteral("@dirt = ") + rating(Dirt) + sep
        + QStringLiteral("@appearance = ") + rating(Appearance) + sep
        + QStringLiteral("@odor = ") + rating(Odor) + sep
        + QStringLiteral("@h2o_emul = ") + rating(H2O_Emul) + sep
        + QStringLiteral("@h2o_free = ") + rating(H2O_Free) + sep
        + QStringLiteral("@completed = ") + completed + sep
        + QStringLiteral("@runno = ") + QString::number(Run_no) + sep
        + QStringLiteral("@status_visual = ") + v + sep
        + QStringLiteral("@status_spat = ") + s + sep
        + QStringLiteral("@status_image = ") + i;
}

bool Screen::Save_Screen(const QVariant& empNum, const QVariant& stationWord)
{
    QString station = stationWord.isNull() ? QString() : stationWord.toString();
    // A missing, empty or numeric station word becomes SCREENING, which matches neither SPAT nor
    // VISUAL below.
    if (stationWord.isNull() || station.isEmpty() || TextRules::isNumeric(stationWord))
        station = QStringLiteral("SCREENING");
    // An unchanged record sends nothing and returns false, leaving Edited and wasViewed as they
    // were.
    if (!isChanged())
        return false;

    const QString sql = saveStatement(empNum);
    bool result = false;
    // Lab_Id "0" sends nothing, but Edited and wasViewed are still cleared below and the result is
    // false.
    if (Lab_Id != QLatin1String("0")) {
        // The technician may stop waiting for it: what was sent stays
        // changed and goes again with the next save.
        RecordSet rs = Get_Recordset(sql, true, Gateway::Call::Results);
        // Nothing came back, or an answer without the new status or priority:
        // the results are not known to be stored, so the record keeps counting
        // as changed and is sent again later.
        const auto notSaved = [this] {
            return StationError(QStringLiteral("The screening results of sample %1 were not saved.")
                                    .arg(trimBlanks(Lab_Id)));
        };
        // Throwing here happens before the defaults move, so the record still counts as changed.
        if (rs.Eof())
            throw notSaved();
        const QVariant labStatus = rs.Field(QStringLiteral("LAB_STATUS"));
        const QVariant samplePriority = rs.Field(QStringLiteral("SAMPLE_PRIORITY"));
        if (labStatus.isNull() || samplePriority.isNull())
            throw notSaved();
        const QString newStatus = trimBlanks(labStatus.toString());
        const QString newPriority = trimBlanks(samplePriority.toString());
        rs.Close();
        result = true;
        Status = newStatus;
        Priority = newPriority;
        // A PENDING status from the database is shown as DONE.
        if (Status == QLatin1String("PENDING"))
            Status = QStringLiteral("DONE");
        // The station's own check decides that its part of the test is done.
        // A test action is no rating, so it leaves the database's status.
        if (Test_Action.isEmpty()) {
            // With station SPAT and both water ratings filled, Status becomes DONE whatever the
            // database answered; VISUAL works the same way with the visual ratings.
            if ((station == QLatin1String("SPAT") && Get_Field_Status(QStringLiteral("SPAT")) == QLatin1String("0"))
                || (station == QLatin1String("VISUAL")
                    && Get_Field_Status(QStringLiteral("VISUAL")) == QLatin1String("0")))
                Status = QStringLiteral("DONE");
        }
        // Only now do the defaults take the values sent, so isChanged turns false before the
        // listener's saved() runs.
        for (const FieldInfo& field : fields())
            this->*field.dflt = this->*field.value;
        keepChecksAsStored();
        if (RecordChanges* listener = RecordChanges::installed())
            listener->saved(*this);
    }
    // Reached after a save or with Lab_Id "0"; a thrown error skips these lines and leaves both
    // flags set.
    Edited = false;
    wasViewed = false;
    return result;
}

QStringList Screen::ratingColumns()
{
    // As the save sends them (the field buttons' order on the testing screen).
    static const QStringList columns{
        QStringLiteral("WHITE_METAL"), QStringLiteral("BABBITT"),   QStringLiteral("PRECIPITATE"),
        QStringLiteral("SILT"),        QStringLiteral("DEBRIS"),    QStringLiteral("DIRT"),
        QStringLiteral("APPEARANCE"),  QStringLiteral("ODOR"),      QStringLiteral("H2O_EMUL"),
        QStringLiteral("H2O_FREE")};
    return columns;
}

QString Screen::rating(const QString& column) const
{
    const FieldInfo* field = findField(column);
    // Gives the raw code, and "" for an unknown column, with no scale lookup.
    return field ? this->*field->value : QString();
}

void Screen::setRating(const QString& column, const QString& code)
{
    // Writes the value directly, bypassing setField, so the listener is not told and the default
    // is left untouched.
    if (const FieldInfo* field = findField(column))
        this->*field->value = code;
}
