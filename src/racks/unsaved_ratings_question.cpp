#include "racks/unsaved_ratings_question.h"

#include "common/forms.h"
#include "racks/rack.h"
#include "racks/status_restore.h"
#include "records/screen.h"
#include "work/work_journalling.h"
#include "shell/form_alertyesno.h"
#include "shell/form_header.h"
#include "shell/session_globals.h"
#include "testing/form_testing.h"

#include <utility>

UnsavedRatingsQuestion::UnsavedRatingsQuestion(QWidget* screen, std::function<void()> saveIdle)
    : m_screen(screen)
    , m_saveIdle(std::move(saveIdle))
{
}

bool UnsavedRatingsQuestion::remain()
{
    for (const auto& position : g_Current_Rack->Pos) {
        const auto* record = dynamic_cast<const Screen*>(position->Rec.get());
        if (record && position->Lab_Id != QLatin1String("0") && record->isChanged())
            return true;
    }
    return false;
}

bool UnsavedRatingsQuestion::ask()
{
    // Whatever the database has not received is asked about: the open
    // sample's ratings, ratings given after a save, and those of samples
    // whose save failed.
    if (!remain()) {
        // Only a NO lets work go: what is left in the journal is held by
        // no record any more (a rating set back to its stored value).
        WorkJournalling::nothingUnsaved();
        return false;
    }
    const QString previous = Set_Status(QStringLiteral("SAVE EDITED RESULTS?"));
    const std::int16_t answer = Ask_Save_Results(m_screen);
    Set_Status(previous);
    if (answer == Form_AlertYesNo::kYes) {
        // YES saves the results before the action goes on; a save that
        // left edits unsaved stops the action, so those ratings stay.
        if (!save())
            return true;
        WorkJournalling::nothingUnsaved();
        return false;
    }
    if (answer != Form_AlertYesNo::kNo)
        return true;
    WorkJournalling::letGo();
    return false;
}

bool UnsavedRatingsQuestion::save()
{
    // Every sample with unsaved ratings is sent, also when none is open (a
    // save that finished the open sample may have failed for another one).
    if (g_Active_Pos == -1 && !remain())
        return true;
    StatusRestore restore(Set_Status(QStringLiteral("SAVING RESULTS")));
    Form_Test& test = Forms::get<Form_Test>();
    test.Save_Results();
    // Samples that could not be saved keep their edits, and the next
    // navigation or exit asks about them again.
    const bool remaining = remain();
    // The save button looks touchable only while touching it does something.
    if (test.AllSaved() || (g_Active_Pos == -1 && !remaining))
        m_saveIdle();
    g_Results_Saved = !remaining;
    return g_Results_Saved;
}
