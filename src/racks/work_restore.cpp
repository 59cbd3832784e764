/*
 * Brings back ratings that a journal still holds unsaved from stopped sessions, when the rack
 * screen offers them. Offer_Work_Restore groups the journal's unsaved entries by rack and asks
 * about each rack in turn, showing who made them. NO settles that rack's entries, YES takes the
 * rack on the rack screen and ends the offer, and any other answer leaves the entries in the
 * journal. restoreRack matches entries to the loaded positions by trimmed lab id and run number.
 * restoreInto then writes each field's latest entry into the Screen record unless the stored value
 * has changed since; restored entries are adopted by this process and superseded ones are settled.
 */
#include "racks/work_restore.h"

#include "common/dialogs.h"
#include "common/event_guard.h"
#include "common/textrules.h"
#include "racks/form_rack.h"
#include "racks/rack.h"
#include "work/journalled_changes.h"
#include "records/screen.h"
#include "shell/form_alertyesno.h"
#include "shell/session_globals.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <algorithm>

namespace {

// The check state a journal field names, or nullptr for a rating.
std::int16_t* checkOf(Screen& record, const QString& field)
{
    // Only the three status fields map to check states; any other field name is treated as a
    // rating.
    if (field == QLatin1String("STATUS_VISUAL"))
        return &record.status_Visual;
    if (field == QLatin1String("STATUS_SPAT"))
        return &record.status_Spat;
    if (field == QLatin1String("STATUS_IMAGE"))
        return &record.status_Image;
    return nullptr;
}

// Called only for fields that checkOf recognised, so anything that is not the visual or spatial
// status is the image status.
std::int16_t storedCheckOf(const Screen& record, const QString& field)
{
    if (field == QLatin1String("STATUS_VISUAL"))
        return record.dflt_status_Visual;
    if (field == QLatin1String("STATUS_SPAT"))
        return record.dflt_status_Spat;
    return record.dflt_status_Image;
}

// A sample is shown by its work order, or by its lab id when the entry has none.
QString sampleName(const JournalEntry& e)
{
    return e.workOrder.isEmpty() ? e.labId : e.workOrder;
}

QString whoOf(const JournalEntry& e)
{
    // The unit-separator character keeps name and number apart, so "Smith1" with "23" cannot merge
    // with "Smith" with "123".
    return e.employeeName + QLatin1Char('\x1f') + e.employeeNumber;
}

// The entries of one rack, by technician in the order they first appear.
std::vector<std::vector<JournalEntry>> byTechnician(const std::vector<JournalEntry>& entries)
{
    std::vector<std::vector<JournalEntry>> groups;
    QStringList order;
    for (const JournalEntry& e : entries) {
        // order and groups run in parallel: the k-th key names the k-th group, so each
        // technician's entries keep their journal order.
        const qsizetype k = order.indexOf(whoOf(e));
        if (k < 0) {
            order << whoOf(e);
            groups.push_back({e});
        } else {
            groups[static_cast<std::size_t>(k)].push_back(e);
        }
    }
    return groups;
}

// Distinct sample names, in the order they are first seen.
QStringList samplesOf(const std::vector<JournalEntry>& entries)
{
    QStringList samples;
    for (const JournalEntry& e : entries) {
        if (!samples.contains(sampleName(e)))
            samples << sampleName(e);
    }
    return samples;
}

QString offerText(const QString& rack, const std::vector<JournalEntry>& entries, const QStringList& laterRacks)
{
    QString text = QStringLiteral("The station stopped before these ratings were saved:\n");
    for (const std::vector<JournalEntry>& own : byTechnician(entries)) {
        const JournalEntry& first = own.front();
        // A time that does not parse is shown as the journal's raw text rather than dropped.
        const QDateTime since = QDateTime::fromString(first.at, Qt::ISODateWithMs);
        text += QStringLiteral("ratings of %1 (employee %2, station %3)\n"
                               "rack %4, samples %5\n"
                               "since %6.\n")
                    .arg(first.employeeName, first.employeeNumber, first.station, rack,
                         samplesOf(own).join(QStringLiteral(", ")),
                         since.isValid() ? since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : first.at);
    }
    // Racks still to be offered in this round are named, so the answer here is not taken for the
    // last one.
    if (!laterRacks.isEmpty())
        text += QStringLiteral("Unsaved ratings of rack %1 are offered after this one.\n")
                    .arg(laterRacks.join(QStringLiteral(", ")));
    return text
        + QStringLiteral("\nRestore them? YES restores them as unsaved ratings, NO lets them go, CANCEL keeps "
                         "them for later.");
}

// What became of a sample's entries in its record.
struct Restored {
    std::vector<qint64> taken;      // now in the record, unsaved
    std::vector<qint64> superseded; // a stored value changed since: kept as stored
    QStringList keptLines;
};

// Puts the latest entry of each field into the sample's record, unless the
// database's value changed since the entry was made.
Restored restoreInto(Screen& record, const std::vector<JournalEntry>& entries)
{
    // QMap::insert replaces, so each field keeps the last of its entries in the given order; the
    // loop below then visits fields in key order.
    QMap<QString, JournalEntry> latest;
    for (const JournalEntry& e : entries)
        latest.insert(e.field, e);
    // A record never viewed has its current results loaded first, before any stored value is
    // compared.
    if (!record.wasViewed)
        record.Get_Current_Results();
    Restored result;
    for (const JournalEntry& e : latest) {
        std::int16_t* check = checkOf(record, e.field);
        // Worked case: a STATUS_SPAT entry made when the stored check was 0 is taken while
        // dflt_status_Spat is still 0 ("0" equals "0"); if it is now 2, the field is superseded
        // and keeps the stored value. A rating with no known stored values compares against an
        // empty string.
        const QString storedNow = check ? QString::number(storedCheckOf(record, e.field))
            : record.storedAsKnown.isEmpty() ? QString()
                                             : record.storedAsKnown.value(e.field);
        // Every entry of the field goes with its latest one.
        std::vector<qint64>& into = storedNow != e.stored ? result.superseded : result.taken;
        for (const JournalEntry& same : entries) {
            if (same.field == e.field)
                into.push_back(same.id);
        }
        if (storedNow != e.stored) {
            result.keptLines << QStringLiteral("sample %1, %2: stored now \"%3\", unsaved rating \"%4\" of %5")
                                    .arg(sampleName(e), e.field, storedNow, e.value, e.employeeName);
            continue;
        }
        // A check value goes back as a short; a rating goes through setRating as text.
        if (check)
            *check = static_cast<std::int16_t>(e.value.toShort());
        else
            record.setRating(e.field, e.value);
        record.Edited = true;
    }
    return result;
}

// Takes the rack and restores its entries into its records.
void restoreRack(Form_Rack& rackScreen, WorkJournal& journal, const QString& rackDesc,
                 const std::vector<JournalEntry>& entries)
{
    rackScreen.takeRack(rackDesc);
    QStringList kept;
    // Who made what was restored, with their samples.
    QMap<QString, QStringList> restoredBy;
    QStringList technicians;
    for (const auto& position : g_Current_Rack->Pos) {
        auto* record = dynamic_cast<Screen*>(position->Rec.get());
        if (!record)
            continue;
        std::vector<JournalEntry> mine;
        for (const JournalEntry& e : entries) {
            // Journal lab ids are compared with the position's id with blanks trimmed, and the run
            // number must match too; entries that match no loaded position are neither adopted nor
            // settled here.
            if (e.labId == TextRules::trimBlanks(position->Lab_Id) && e.run == record->Run_no)
                mine.push_back(e);
        }
        if (mine.empty())
            continue;
        const Restored restored = restoreInto(*record, mine);
        // From here the restored entries are this session's unsaved work
        // (a save settles them, a NO to the save question discards them),
        // still under the name of whoever made them.
        journal.adopt(restored.taken, WorkJournal::thisProcess());
        journal.settle(restored.superseded, QStringLiteral("superseded"));
        kept << restored.keptLines;
        // Only entries actually taken count toward who is named as restored; superseded ones
        // appear in the kept list instead.
        for (const JournalEntry& e : mine) {
            if (std::find(restored.taken.begin(), restored.taken.end(), e.id) == restored.taken.end())
                continue;
            if (!technicians.contains(e.employeeName))
                technicians << e.employeeName;
            if (!restoredBy[e.employeeName].contains(sampleName(e)))
                restoredBy[e.employeeName] << sampleName(e);
        }
        rackScreen.Init_Rack_Position(position->Pos);
    }
    // Results count as saved only when nothing was taken into a record.
    g_Results_Saved = technicians.isEmpty();
    QStringList whose;
    for (const QString& technician : technicians)
        whose << QStringLiteral("%1: samples %2").arg(technician, restoredBy.value(technician).join(QStringLiteral(", ")));
    QString said = whose.isEmpty() ? QStringLiteral("Nothing of rack %1 could be restored.").arg(rackDesc)
                                   : QStringLiteral("Restored as unsaved ratings of %1.").arg(whose.join(QStringLiteral("; ")));
    if (!kept.isEmpty())
        said += QStringLiteral("\n\nChanged in the database since, so kept as stored:\n") + kept.join(QLatin1Char('\n'));
    Dialogs::current().message(said, EventGuard::title(), &rackScreen);
}

} // namespace

bool Offer_Work_Restore(Form_Rack& rackScreen)
{
    WorkJournal* journal = WorkJournalling::installed();
    if (!journal)
        return false;
    const QString self = WorkJournal::thisProcess();
    // The list is read once, so racks settled by a NO in this loop do not change the entries
    // offered for later racks.
    const std::vector<JournalEntry> entries = journal->unsaved(self);
    // Rack by rack, the oldest work first.
    QStringList racks;
    for (const JournalEntry& e : entries) {
        if (!e.rack.isEmpty() && !racks.contains(e.rack))
            racks << e.rack;
    }
    for (qsizetype k = 0; k < racks.size(); ++k) {
        const QString& rack = racks[k];
        std::vector<JournalEntry> own;
        for (const JournalEntry& e : entries) {
            if (e.rack == rack)
                own.push_back(e);
        }
        Dialogs::current().message(offerText(rack, own, racks.mid(k + 1)), EventGuard::title(), &rackScreen);
        const std::int16_t answer = Ask_Save_Results(&rackScreen);
        // NO settles this rack's earlier entries as declined; any other answer than YES or NO
        // moves on to the next rack and leaves them in the journal.
        if (answer == Form_AlertYesNo::kNo) {
            journal->settleEarlier(self, rack, QStringLiteral("declined"));
        } else if (answer == Form_AlertYesNo::kYes) {
            restoreRack(rackScreen, *journal, rack, own);
            // Only one rack is restored per offer, since restoring takes that rack onto the
            // screen; later racks are not asked about this time.
            return true;
        }
    }
    return false;
}
