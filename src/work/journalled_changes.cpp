/*
 * Journals each change to a record through one WorkJournal and settles its entries once a save is
 * accepted. The WorkJournalling functions install this listener over the station's work file, then
 * reach its journal through RecordChanges::installed() to discard, hand over or supersede this
 * process's unsaved entries. start() must come first. Until then installed() returns nullptr, so
 * letGo() and nothingUnsaved() do nothing and handOverUnsaved() returns false. They behave the
 * same whenever the installed listener is not a JournalledChanges.
 */
#include "work/journalled_changes.h"

#include "common/clock.h"
#include "common/textrules.h"
#include "records/screen.h"
#include "shell/employee.h"
#include "shell/session_globals.h"
#include "work/station_work_db.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

JournalledChanges::JournalledChanges(std::unique_ptr<WorkJournal> journal)
    : m_journal(std::move(journal))
{
}

void JournalledChanges::changing(const Screen& record, const QString& field, const QString& value,
                                 const QString& stored)
{
    JournalEntry e;
    // Assigning through the Attribution base fills only the inherited who-and-where fields; the
    // lines below fill the journal's own ones.
    static_cast<Attribution&>(e) =
        attributionOf(g_Current_Employee.exists() ? g_Current_Employee.get().get() : nullptr, record);
    e.field = field;
    e.value = value;
    e.stored = stored;
    const QDateTime now = Clock::current().now();
    // Re-expressing the time at its own offset makes the ISO text carry that offset and
    // milliseconds, so entries from different zones still compare as instants.
    e.at = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
    e.process = WorkJournal::thisProcess();
    // A failure in add is not caught here, so it reaches the record, which then keeps its old
    // value.
    m_journal->add(e);
}

void JournalledChanges::saved(const Screen& record)
{
    // What the statement carried: each rating as sent (trimmed), each check
    // as the save computes it.
    QMap<QString, QString> sent;
    for (const QString& column : Screen::ratingColumns())
        sent.insert(column, TextRules::trimBlanks(record.rating(column)));
    for (const char* check : {"VISUAL", "SPAT", "IMAGE"})
        sent.insert(QStringLiteral("STATUS_") + QLatin1String(check), record.Get_Field_Status(QLatin1String(check)));
    // The lab id is trimmed the same way attributionOf trims it, so the journal's entries and this
    // settlement name the sample alike.
    m_journal->settleSaved(WorkJournal::thisProcess(), TextRules::trimBlanks(record.Lab_Id), record.Run_no, sent);
}

namespace WorkJournalling {

QString start()
{
    QString aside;
    // The journal shares the record's file and its connection, wherever the
    // record is kept.
    auto file = failingAs(QStringLiteral("The work journal %1 could not be opened").arg(StationWorkDb::filePath()),
                          [&] { return StationWorkDb::station(&aside); });
    // install returns the previous listener, which is dropped and destroyed here.
    RecordChanges::install(std::make_unique<JournalledChanges>(std::make_unique<WorkJournal>(std::move(file))));
    // An empty `aside` means the file opened as it was, so there is nothing to tell.
    if (aside.isEmpty())
        return QString();
    return QStringLiteral("The station's work journal was damaged. It was set aside as %1 and a new one "
                          "was started; unsaved ratings of an earlier session cannot be restored from it.")
        .arg(QDir::toNativeSeparators(aside));
}

WorkJournal* installed()
{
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
    // The new owner name is this process's name plus " ended " and a fresh UUID, so each hand-over
    // gets a name no earlier one used.
    journal->handOver(WorkJournal::thisProcess(),
                      WorkJournal::thisProcess() + QStringLiteral(" ended ")
                          + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // True only says a journal was installed to hand over to.
    return true;
}

void nothingUnsaved()
{
    if (WorkJournal* journal = installed())
        journal->settleUnsaved(WorkJournal::thisProcess(), QStringLiteral("superseded"));
}

} // namespace WorkJournalling
