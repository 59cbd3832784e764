#include "racks/work_restore.h"

#include "common/dialogs.h"
#include "common/event_guard.h"
#include "racks/form_rack.h"
#include "racks/rack.h"
#include "records/journalled_changes.h"
#include "records/screen.h"
#include "shell/form_alertyesno.h"
#include "shell/session_globals.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

namespace {

// The check state a journal field names, or nullptr for a rating.
std::int16_t* checkOf(Screen& record, const QString& field)
{
    if (field == QLatin1String("STATUS_VISUAL"))
        return &record.status_Visual;
    if (field == QLatin1String("STATUS_SPAT"))
        return &record.status_Spat;
    if (field == QLatin1String("STATUS_IMAGE"))
        return &record.status_Image;
    return nullptr;
}

std::int16_t storedCheckOf(const Screen& record, const QString& field)
{
    if (field == QLatin1String("STATUS_VISUAL"))
        return record.dflt_status_Visual;
    if (field == QLatin1String("STATUS_SPAT"))
        return record.dflt_status_Spat;
    return record.dflt_status_Image;
}

QString sampleName(const JournalEntry& e)
{
    return e.workOrder.isEmpty() ? e.labId : e.workOrder;
}

QString offerText(const std::vector<JournalEntry>& entries)
{
    QStringList samples;
    for (const JournalEntry& e : entries) {
        if (!samples.contains(sampleName(e)))
            samples << sampleName(e);
    }
    const JournalEntry& first = entries.front();
    const QDateTime since = QDateTime::fromString(first.at, Qt::ISODateWithMs);
    return QStringLiteral("The station stopped before these ratings were saved:\n"
                          "ratings of %1 (employee %2, station %3)\n"
                          "rack %4, samples %5\n"
                          "since %6.\n\n"
                          "Restore them? YES restores them as unsaved ratings, NO lets them go.")
        .arg(first.technician, first.empNum, first.station, first.rack, samples.join(QStringLiteral(", ")),
             since.isValid() ? since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : first.at);
}

// Puts the latest entry of each field into the sample's record, unless the
// database's value changed since the entry was made. Returns what was kept
// as stored, one line each.
QStringList restoreInto(Screen& record, const std::vector<JournalEntry>& entries)
{
    QMap<QString, JournalEntry> latest;
    for (const JournalEntry& e : entries)
        latest.insert(e.field, e);
    if (!record.wasViewed)
        record.Get_Current_Results();
    QStringList kept;
    for (const JournalEntry& e : latest) {
        std::int16_t* check = checkOf(record, e.field);
        const QString storedNow = check ? QString::number(storedCheckOf(record, e.field))
            : record.storedAsKnown.isEmpty() ? QString()
                                             : record.storedAsKnown.value(e.field);
        if (storedNow != e.stored) {
            kept << QStringLiteral("sample %1, %2: stored now \"%3\", unsaved rating \"%4\"")
                        .arg(sampleName(e), e.field, storedNow, e.value);
            continue;
        }
        if (check)
            *check = static_cast<std::int16_t>(e.value.toShort());
        else
            record.setRating(e.field, e.value);
        record.Edited = true;
    }
    return kept;
}

} // namespace

void Offer_Work_Restore(Form_Rack& rackScreen)
{
    WorkJournal* journal = WorkJournalling::installed();
    if (!journal)
        return;
    const QString self = WorkJournal::thisProcess();
    const std::vector<JournalEntry> entries = journal->unsaved(self);
    if (entries.empty())
        return;
    Dialogs::current().message(offerText(entries), EventGuard::title(), &rackScreen);
    const std::int16_t answer = Ask_Save_Results(&rackScreen);
    if (answer == Form_AlertYesNo::kNo)
        journal->settleEarlier(self, QStringLiteral("declined"));
    if (answer != Form_AlertYesNo::kYes)
        return;

    const QString rackDesc = entries.back().rack;
    rackScreen.takeRack(rackDesc);
    // From here the entries are this session's unsaved work: a save marks
    // them saved, a NO to the save question discards them.
    journal->adoptEarlier(self);
    QStringList kept;
    QStringList restored;
    for (const auto& position : g_Current_Rack->Pos) {
        auto* record = dynamic_cast<Screen*>(position->Rec.get());
        if (!record)
            continue;
        std::vector<JournalEntry> mine;
        for (const JournalEntry& e : entries) {
            if (e.rack == rackDesc && e.labId == position->Lab_Id.trimmed() && e.runNo == record->Run_no)
                mine.push_back(e);
        }
        if (mine.empty())
            continue;
        kept << restoreInto(*record, mine);
        restored << sampleName(mine.front());
        rackScreen.Init_Rack_Position(position->Pos);
    }
    g_Results_Saved = restored.isEmpty();
    QString said = QStringLiteral("Restored as unsaved ratings of %1: samples %2.")
                       .arg(entries.front().technician, restored.join(QStringLiteral(", ")));
    if (!kept.isEmpty())
        said += QStringLiteral("\n\nChanged in the database since, so kept as stored:\n") + kept.join(QLatin1Char('\n'));
    Dialogs::current().message(said, EventGuard::title(), &rackScreen);
}
