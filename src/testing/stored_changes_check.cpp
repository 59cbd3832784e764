/*
 * Wraps Screen::Save_Screen with a reread of the sample's stored ratings. Save_Screen_Asking takes
 * over checks that only another station changed. It gathers rating and check conflicts into one
 * question for Ask_Overwrite_Stored. Keeping the stored values also refreshes the open testing
 * screen. storedAsKnown becomes the reread state once the question is settled, and becomes the
 * sent ratings after a successful save, so each later save compares against the newest values the
 * technician has seen.
 */
#include "testing/stored_changes_check.h"

#include "common/forms.h"
#include "common/station_error.h"
#include "common/textrules.h"
#include "records/screen.h"
#include "records/stored_ratings.h"
#include "racks/rack.h"
#include "shell/form_alertoverwrite.h"
#include "shell/session_globals.h"
#include "testing/form_testing.h"

namespace {

QString shown(const QString& code)
{
    // An empty code is shown as "none", so no line of the question ends blank.
    return code.isEmpty() ? QStringLiteral("none") : code;
}

QString question(const Screen& record, const std::vector<StoredChange>& changes)
{
    QStringList lines;
    lines << QStringLiteral("Sample %1 was changed at another station since you read it:")
                 .arg(TextRules::trimBlanks(record.Lab_Id));
    for (const StoredChange& change : changes) {
        // Check columns are given as done or outstanding, with "0" counting as done, and are named
        // by their column name from the eighth character on.
        if (Check_Columns().contains(change.column)) {
            const auto state = [](const QString& s) {
                return s == QLatin1String("0") ? QStringLiteral("done") : QStringLiteral("outstanding");
            };
            lines << QStringLiteral("%1 check: stored %2, yours %3")
                         .arg(change.column.mid(7), state(change.stored), state(change.mine));
            continue;
        }
        // Other columns have underscores shown as spaces, so "A_B" reads "A B".
        lines << QStringLiteral("%1: stored %2, yours %3")
                     .arg(QString(change.column).replace(QLatin1Char('_'), QLatin1Char(' ')), shown(change.stored),
                          shown(change.mine));
    }
    return lines.join(QLatin1Char('\n'));
}

// The testing screen shows the ratings of the open sample: a kept stored
// rating replaces the one shown.
void showKeptRatings(const Screen& record)
{
    Form_Test* test = Forms::find<Form_Test>();
    // The labels are refreshed only when the testing screen exists and the active rack position
    // holds this very record, compared by address. The bounds test keeps an out-of-range position
    // from being indexed.
    if (!test || g_Active_Pos < 0 || static_cast<std::size_t>(g_Active_Pos) >= g_Current_Rack->Pos.size()
        || g_Current_Rack->Pos[static_cast<std::size_t>(g_Active_Pos)]->Rec.get() != &record)
        return;
    // Each value label is reread from the record through its field button's tag.
    for (int i = 0; i < Form_Test::kFields; ++i)
        test->lbl_Scrn_Value[i]->setText(record.Get_Rating_String(test->img_opt[i]->Tag));
}

} // namespace

bool Save_Screen_Asking(Screen& record, const QVariant& empNum, const QVariant& station, QWidget* owner,
                        FoundBeforeSave* found)
{
    // The check runs only for a changed record of a real sample (Lab_Id not "0") with no pending
    // Test_Action and a known stored state. Any other record goes straight to Save_Screen with
    // nothing read.
    const bool sendsRatings = record.isChanged() && record.Lab_Id != QLatin1String("0")
        && record.Test_Action.isEmpty() && !record.storedAsKnown.isEmpty();
    if (sendsRatings) {
        const StoredRow row = Read_Stored_Row(record);
        const StoredRatings& now = row.ratings;
        // The row is reported as read, before any choice is made.
        if (found)
            found->stored = row;
        // A check only another station changed (its photograph) is sent as
        // it is stored now; one both changed, differently, is asked about.
        Take_Unchanged_Checks(record, row.checks);
        // Rating and check conflicts share one list, so a single question covers both.
        std::vector<StoredChange> changes = Changed_Elsewhere(record, now);
        for (const StoredChange& check : Checks_Changed_Elsewhere(record, row.checks))
            changes.push_back(check);
        if (!changes.empty()) {
            switch (Ask_Overwrite_Stored(question(record, changes), owner)) {
            case Form_AlertOverwrite::kOverwrite:
                // The record's own values stand and are sent over the stored ones.
                break;
            case Form_AlertOverwrite::kKeepStored:
                // Only the conflicting columns take the stored values; the record's other changes
                // are still saved.
                Keep_Stored(record, changes);
                showKeptRatings(record);
                if (found)
                    for (const StoredChange& change : changes)
                        found->keptStored << change.column;
                break;
            // Any other answer, such as cancel, throws before storedAsKnown or Save_Screen is
            // reached, so nothing is sent and the next save asks again.
            default:
                throw StationError(QStringLiteral("The save of sample %1 was cancelled.")
                                       .arg(TextRules::trimBlanks(record.Lab_Id)));
            }
        }
        // The technician has seen what is stored now: the next save asks
        // only about what changes after this.
        record.storedAsKnown = now;
    }
    const bool saved = record.Save_Screen(empNum, station);
    // A failed save leaves storedAsKnown at the reread values; a successful one sets it to what
    // was sent.
    if (saved && sendsRatings)
        record.storedAsKnown = Ratings_To_Send(record);
    return saved;
}
