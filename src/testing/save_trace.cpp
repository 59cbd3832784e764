/*
 * Writes one accepted sample save into the station's own record. The constructor is run before the
 * save: it takes the stored ratings the record was read with and, from the installed work journal,
 * each field's unsaved change this process made to the sample, together with the technician's name
 * and number. accepted() is called once the database has taken the save. It builds a
 * StationRecord::Save from that state, the employee and the record, then keeps it. Both the
 * journal lookup and the record write only log a failure, so neither can undo or block the save.
 */
#include "testing/save_trace.h"

#include "common/clock.h"
#include "common/textrules.h"
#include "records/journalled_changes.h"
#include "records/screen.h"
#include "records/station_record.h"
#include "shell/employee.h"
#include "shell/session_globals.h"
#include "testing/reference_pictures.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSaveTrace, "station.record")

SaveTrace::SaveTrace(const Screen& record) : m_stored(record.storedAsKnown)
{
    // Who made each change: a restored rating is its maker's, whoever saves it.
    if (WorkJournal* journal = WorkJournalling::installed()) {
        try {
            // Entries are matched on this process, the blank-trimmed lab id and the run number;
            // QMap::insert replaces an earlier entry, so the last one returned for a field wins.
            for (const JournalEntry& e : journal->unsavedOf(WorkJournal::thisProcess(),
                                                            TextRules::trimBlanks(record.Lab_Id), record.Run_no))
                m_made.insert(e.field, {e.value, QStringLiteral("%1 (%2)").arg(e.technician, e.empNum)});
        } catch (const std::exception& failure) {
            // A failed lookup leaves m_made without some or all of the fields, and those are then
            // saved with no maker.
            qCWarning(lcSaveTrace).noquote() << "who made the changes to sample" << record.Lab_Id
                                             << "is not known:" << failure.what();
        }
    }
}

void SaveTrace::accepted(const Screen& record, const Employee& employee, const QString& workOrder) const
{
    StationRecord::Save save;
    save.when = Clock::current().now();
    save.employeeName = employee.Full_name;
    save.employeeNumber = QString::number(employee.Emp_Num);
    save.station = employee.Station;
    save.labId = TextRules::trimBlanks(record.Lab_Id);
    save.workOrder = TextRules::trimBlanks(workOrder);
    save.run = record.Run_no;
    for (const QString& column : Screen::ratingColumns()) {
        const auto made = m_made.constFind(column);
        // The journal's maker is credited only when the value sent, trimmed, equals the journal's
        // value: journal "3" and sent "3 " is credited, while sent "4" leaves the maker empty.
        const bool madeHere = made != m_made.constEnd() && made->first == TextRules::trimBlanks(record.rating(column));
        save.fields.push_back({column, m_stored.value(column), record.rating(column), madeHere ? made->second : QString()});
    }
    save.checks = QStringLiteral("VISUAL=%1 SPAT=%2 IMAGE=%3")
                      .arg(record.status_Visual)
                      .arg(record.status_Spat)
                      .arg(record.status_Image);
    save.status = record.Status;
    save.priority = record.Priority;
    // The digest is taken over the reference pictures in g_Images_Dir.
    save.referencePictures = ReferencePictures::digest(g_Images_Dir);
    try {
        StationRecord::keep(save);
    } catch (const std::exception& failure) {
        // The failure is not rethrown, so the caller goes on as if the record had been kept.
        qCCritical(lcSaveTrace).noquote() << "the save of sample" << save.labId << "is not in the station's record:"
                                          << failure.what();
    }
}
