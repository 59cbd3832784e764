/*
 * Connects screening-record changes to the station's work journal. Screen calls changing() before
 * a rating or check changes, and saved() after the database accepts a save. JournalledChanges
 * turns each call into a journal entry stamped with the current employee, rack, place and time, or
 * settles the sample's entries. WorkJournalling::start opens the journal beside the station record
 * and installs the listener through RecordChanges::install, so installed() can find it again.
 * letGo, handOverUnsaved and nothingUnsaved then settle or hand over the unsaved entries of this
 * process.
 */
#include "records/journalled_changes.h"

#include "racks/rack.h"
#include "records/screen.h"
#include "common/textrules.h"
#include "records/station_work_db.h"
#include "records/station_record.h"
#include "shell/employee.h"
#include "shell/session_globals.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

namespace {
// Where the record sits on the rack shown, or -1.
int placeOf(const Screen& record)
{
    // Without a rack on the screen, no record has a place.
    if (!g_Current_Rack.exists())
        return -1;
    for (const auto& position : g_Current_Rack->Pos) {
        // Matching is by address: the record must be the very object a position holds, not an
        // equal copy.
        if (position->Rec.get() == &record)
            return position->Pos;
    }
    return -1;
}
} // namespace

JournalledChanges::JournalledChanges(std::unique_ptr<WorkJournal> journal)
    : m_journal(std::move(journal))
{
}

void JournalledChanges::changing(const Screen& record, const QString& field, const QString& value,
                                 const QString& stored)
{
    // Without a current employee or rack, those fields keep their defaults and the entry is still
    // written.
    JournalEntry e;
    if (g_Current_Employee.exists()) {
        e.technician = g_Current_Employee->Full_name.trimmed();
        e.empNum = QString::number(g_Current_Employee->Emp_Num);
        e.station = g_Current_Employee->Station;
    }
    e.place = placeOf(record);
    if (g_Current_Rack.exists()) {
        e.rack = g_Current_Rack->Rack_Desc;
        // The bounds check keeps a place of -1 (record not on the rack) from indexing Pos.
        if (e.place >= 0 && static_cast<std::size_t>(e.place) < g_Current_Rack->Pos.size())
            e.workOrder = g_Current_Rack->Pos[static_cast<std::size_t>(e.place)]->Sample_Desc.trimmed();
    }
    e.labId = record.Lab_Id.trimmed();
    e.runNo = record.Run_no;
    e.field = field;
    e.value = value;
    e.stored = stored;
    const QDateTime now = QDateTime::currentDateTime();
    // Converting to a fixed offset makes the ISO text end with the local UTC offset, such as
    // +02:00, instead of carrying no zone.
    e.at = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
    // The process tag is what later settleSaved, settleUnsaved and handOver calls pass to pick out
    // this run's entries.
    e.process = WorkJournal::thisProcess();
    m_journal->add(e);
}

void JournalledChanges::saved(const Screen& record)
{
    // What the statement carried: each rating as sent (trimmed), each check
    // as the save computes it.
    QMap<QString, QString> sent;
    for (const QString& column : Screen::ratingColumns())
        sent.insert(column, TextRules::trimBlanks(record.rating(column)));
    // Check states come from Get_Field_Status as "0" or "-1", the same text saveStatement sends as
    // @status_*.
    for (const char* check : {"VISUAL", "SPAT", "IMAGE"})
        sent.insert(QStringLiteral("STATUS_") + QLatin1String(check), record.Get_Field_Status(QLatin1String(check)));
    // The journal gets this process, the trimmed lab id and run number to find the sample's
    // entries, together with the values sent.
    m_journal->settleSaved(WorkJournal::thisProcess(), record.Lab_Id.trimmed(), record.Run_no, sent);
}

namespace WorkJournalling {

QString start()
{
    QString aside;
    // The journal shares the record's file, wherever the record is kept.
    auto journal = WorkJournal::open(StationRecord::filePath(), &aside);
    // The listener is installed even when a damaged journal was set aside; any listener installed
    // before is dropped, because install's return value goes unused.
    RecordChanges::install(std::make_unique<JournalledChanges>(std::move(journal)));
    if (aside.isEmpty())
        return QString();
    return QStringLiteral("The station's work journal was damaged. It was set aside as %1 and a new one "
                          "was started; unsaved ratings of an earlier session cannot be restored from it.")
        .arg(QDir::toNativeSeparators(aside));
}

WorkJournal* installed()
{
    // With no listener, or a listener of another type, this gives nullptr.
    auto* changes = dynamic_cast<JournalledChanges*>(RecordChanges::installed());
    return changes ? &changes->journal() : nullptr;
}

void letGo()
{
    if (WorkJournal* journal = installed())
        journal->settleUnsaved(WorkJournal::thisProcess(), QStringLiteral("discarded"));
}

bool handOverUnsaved()
{
    WorkJournal* journal = installed();
    if (!journal)
        return false;
    // The new holder name joins this process's tag with a fresh UUID, so no two hand-overs share a
    // name.
    journal->handOver(WorkJournal::thisProcess(),
                      WorkJournal::thisProcess() + QStringLiteral(" ended ")
                          + QUuid::createUuid().toString(QUuid::WithoutBraces));
    return true;
}

void nothingUnsaved()
{
    if (WorkJournal* journal = installed())
        journal->settleUnsaved(WorkJournal::thisProcess(), QStringLiteral("superseded"));
}

} // namespace WorkJournalling
