/*
 * Carries a sample's stored ratings and check states between the database and a Screen record
 * during a save. Read_Stored_Row reads the row afresh. Changed_Elsewhere and
 * Checks_Changed_Elsewhere compare it three ways with what the record last knew and what it would
 * send. Take_Unchanged_Checks adopts stored checks the technician left alone, and Keep_Stored
 * writes chosen stored values back into the record. Ratings are keyed by Screen::ratingColumns and
 * checks by Check_Columns, with values trimmed and "" for null.
 */
#include "records/stored_ratings.h"

#include "common/station_error.h"
#include "common/textrules.h"
#include "db/gateway.h"
#include "records/screen.h"

using TextRules::trimBlanks;

StoredRatings Stored_Ratings_Of(const RecordSet& rs)
{
    StoredRatings ratings;
    for (const QString& column : Screen::ratingColumns()) {
        const QVariant value = rs.Field(column);
        ratings.insert(column, value.isNull() ? QString() : trimBlanks(value.toString()));
    }
    return ratings;
}

QStringList Check_Columns()
{
    return {QStringLiteral("STATUS_VISUAL"), QStringLiteral("STATUS_SPAT"), QStringLiteral("STATUS_IMAGE")};
}

StoredChecks Stored_Checks_Of(const RecordSet& rs)
{
    StoredChecks checks;
    for (const QString& column : Check_Columns()) {
        const QVariant value = rs.Field(column);
        checks.insert(column, value.isNull() ? QString() : trimBlanks(value.toString()));
    }
    return checks;
}

StoredRatings No_Stored_Ratings()
{
    StoredRatings ratings;
    for (const QString& column : Screen::ratingColumns())
        ratings.insert(column, QString());
    return ratings;
}

StoredRow Read_Stored_Row(const Screen& record)
{
    // A read: when it fails, nothing of the save has gone out yet.
    RecordSet rs = Get_Recordset(record.currentResultsStatement(), true, Gateway::Call::Read);
    if (!rs.isOpen())
        throw StationError(QStringLiteral("The stored screening results of sample %1 could not be read again.")
                               .arg(trimBlanks(record.Lab_Id)));
    StoredRow now;
    // With no row, every rating is "" but the checks stay an empty map, so the check functions
    // find no whole number and leave the record's checks alone.
    if (rs.Eof()) {
        now.ratings = No_Stored_Ratings();
    } else {
        now.ratings = Stored_Ratings_Of(rs);
        now.checks = Stored_Checks_Of(rs);
    }
    rs.Close();
    return now;
}

namespace {
// The record's state of a check and what it knows is stored, by column.
struct CheckSlots {
    std::int16_t Screen::*state;
    std::int16_t Screen::*stored;
};
CheckSlots checkSlots(const QString& column)
{
    if (column == QLatin1String("STATUS_VISUAL"))
        return {&Screen::status_Visual, &Screen::dflt_status_Visual};
    if (column == QLatin1String("STATUS_SPAT"))
        return {&Screen::status_Spat, &Screen::dflt_status_Spat};
    // Any column other than the first two falls to the image check.
    return {&Screen::status_Image, &Screen::dflt_status_Image};
}
// A stored check state as the record holds one; false for none or one
// that is no whole number.
bool stateOf(const QString& stored, std::int16_t* state)
{
    bool ok = false;
    *state = stored.toShort(&ok);
    return ok;
}
} // namespace

void Take_Unchanged_Checks(Screen& record, const StoredChecks& now)
{
    for (const QString& column : Check_Columns()) {
        const CheckSlots slot = checkSlots(column);
        std::int16_t stored = 0;
        // A check is skipped when the technician changed it (its state differs from the stored
        // copy) or when nothing usable is stored. Otherwise both copies take the stored state.
        if (!stateOf(now.value(column), &stored) || record.*slot.state != record.*slot.stored)
            continue;
        // Not the technician's change: taken over without the journal.
        record.*slot.state = stored;
        record.*slot.stored = stored;
    }
}

std::vector<StoredChange> Checks_Changed_Elsewhere(const Screen& record, const StoredChecks& now)
{
    std::vector<StoredChange> changes;
    for (const QString& column : Check_Columns()) {
        const CheckSlots slot = checkSlots(column);
        std::int16_t stored = 0;
        if (!stateOf(now.value(column), &stored))
            continue;
        const std::int16_t known = record.*slot.stored;
        const std::int16_t mine = record.*slot.state;
        // A conflict needs all three values to differ: known 0, mine -1 and stored 1 is reported.
        // A stored value equal to known means nobody else changed it, and one equal to mine means
        // both agree.
        if (mine != known && stored != known && stored != mine)
            changes.push_back({column, QString::number(stored), QString::number(mine)});
    }
    return changes;
}

StoredRatings Ratings_To_Send(const Screen& record)
{
    StoredRatings ratings;
    for (const QString& column : Screen::ratingColumns())
        ratings.insert(column, trimBlanks(record.rating(column)));
    return ratings;
}

std::vector<StoredChange> Changed_Elsewhere(const Screen& record, const StoredRatings& now)
{
    std::vector<StoredChange> changes;
    if (record.storedAsKnown.isEmpty())
        return changes;
    const StoredRatings mine = Ratings_To_Send(record);
    for (const QString& column : Screen::ratingColumns()) {
        const QString stored = now.value(column);
        // Unlike a check, a rating counts even when this record left it unchanged. Known "A", mine
        // "A" and stored "B" is reported, since the save would send "A" over "B".
        if (stored != record.storedAsKnown.value(column) && stored != mine.value(column))
            changes.push_back({column, stored, mine.value(column)});
    }
    return changes;
}

void Keep_Stored(Screen& record, const std::vector<StoredChange>& changes)
{
    for (const StoredChange& change : changes) {
        std::int16_t stored = 0;
        // A check column whose stored text is not a whole number falls through to setRating, which
        // ignores unknown columns.
        if (Check_Columns().contains(change.column) && stateOf(change.stored, &stored)) {
            const CheckSlots slot = checkSlots(change.column);
            record.*slot.state = stored;
            record.*slot.stored = stored;
        } else {
            record.setRating(change.column, change.stored);
        }
    }
}
