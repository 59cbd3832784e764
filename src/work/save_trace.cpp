/*
 * Collects what the station believed stored before a save: the record's known ratings and its
 * default check states. It also collects who made each unsaved journal change to the sample. After
 * the database accepts the save, accepted() joins these with what the statement sent and writes
 * one StationRecord::Save. The constructor must therefore run before the save goes out and
 * accepted() after it succeeds. A failure reading the journal or writing the record is only
 * logged, never thrown.
 */
#include "work/save_trace.h"

#include "common/clock.h"
#include "common/textrules.h"
#include "records/screen.h"
#include "records/stored_ratings.h"
#include "shell/employee.h"
#include "work/journalled_changes.h"
#include "work/station_record.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSaveTrace, "station.record")

SaveTrace::SaveTrace(const Screen& record) : m_stored(record.storedAsKnown)
{
    // The check baselines are the record's default statuses as numbers, keyed by the column names
    // the save later compares against.
    m_checks.insert(QStringLiteral("STATUS_VISUAL"), QString::number(record.dflt_status_Visual));
    m_checks.insert(QStringLiteral("STATUS_SPAT"), QString::number(record.dflt_status_Spat));
    m_checks.insert(QStringLiteral("STATUS_IMAGE"), QString::number(record.dflt_status_Image));
    // Who made each change: a restored rating is its maker's, whoever saves it.
    if (WorkJournal* journal = WorkJournalling::installed()) {
        try {
            // QMap::insert replaces an existing key, so each field keeps the last entry unsavedOf
            // lists for it.
            for (const JournalEntry& e : journal->unsavedOf(WorkJournal::thisProcess(),
                                                            TextRules::trimBlanks(record.Lab_Id), record.Run_no))
                m_made.insert(e.field, {e.value, QStringLiteral("%1 (%2)").arg(e.employeeName, e.employeeNumber)});
        } catch (const std::exception& failure) {
            qCWarning(lcSaveTrace).noquote() << "who made the changes to sample" << record.Lab_Id
                                             << "is not known:" << failure.what();
        }
    }
}

namespace {
StationRecord::FieldValues fieldValues(const QString& field, const QString& stored, const QString& sent, bool kept)
{
    // A kept value wins. Otherwise a sent value differing from the stored one is the technician's
    // own, for example stored "LTMOD" and sent "HEAVY". An unchanged value gets no origin.
    const QString origin = kept ? QLatin1String(StationRecord::kKept)
        : sent != stored        ? QLatin1String(StationRecord::kMine)
                                : QString();
    return {field, stored, sent, origin};
}
} // namespace

void SaveTrace::accepted(const Screen& record, const Employee& employee, const FoundBeforeSave& found,
                         const QString& referencePictures) const
{
    StationRecord::Save save;
    static_cast<Attribution&>(save) = attributionOf(&employee, record);
    save.when = Clock::current().now();
    // A reread that found any stored rating replaces both baselines, ratings and checks. Otherwise
    // the ones taken at construction serve.
    const bool reread = !found.stored.ratings.isEmpty();
    const StoredRatings& stored = reread ? found.stored.ratings : m_stored;
    for (const QString& column : Screen::ratingColumns()) {
        const QString sent = TextRules::trimBlanks(record.rating(column));
        StationRecord::FieldValues values =
            fieldValues(column, stored.value(column), sent, found.keptStored.contains(column));
        // A value another technician gave (restored after their session
        // stopped) stays credited to its maker.
        const auto made = m_made.constFind(column);
        // Credit goes to the journal's maker only when the value sent is the one they made and it
        // differs from the stored one. A value changed again afterwards, or kept, stays
        // uncredited.
        if (made != m_made.constEnd() && made->first == sent && values.origin == QLatin1String(StationRecord::kMine))
            values.madeBy = made->second;
        save.fields.push_back(values);
    }
    // The checks as the statement sent them: a check sent as done only when
    // its part of the test is complete, whatever its indicator shows.
    if (record.Test_Action.isEmpty()) {
        const StoredChecks& checks = reread ? found.stored.checks : m_checks;
        QStringList sent;
        for (const QString& column : Check_Columns()) {
            // Dropping the prefix gives the kind Get_Field_Status takes, for example STATUS_SPAT
            // becomes SPAT.
            const QString kind = column.mid(QStringLiteral("STATUS_").size());
            const QString value = record.Get_Field_Status(kind);
            save.fields.push_back(fieldValues(column, checks.value(column), value, false));
            // The checks read as "VISUAL=<state> SPAT=<state> …", in Check_Columns order.
            sent << kind + QLatin1Char('=') + value;
        }
        save.checks = sent.join(QLatin1Char(' '));
    }
    save.status = record.Status;
    save.priority = record.Priority;
    save.referencePictures = referencePictures;
    // The database already accepted the save, so a record that cannot be written is logged as
    // critical and the call returns normally.
    try {
        StationRecord::keep(save);
    } catch (const std::exception& failure) {
        qCCritical(lcSaveTrace).noquote() << "the save of sample" << save.labId << "is not in the station's record:"
                                          << failure.what();
    }
}
