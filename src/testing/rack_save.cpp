/*
 * Saves each rack position's record in turn through the injected SaveOne and sorts what happened
 * into a RackSaveOutcome. What a failed save throws decides whether the loop goes on or sets
 * `stop`. Once a stop is set, later positions are not tried: each changed one that holds a sample
 * is only named as not saved. An accepted save is traced with the employee, what was found before
 * the save and the picture digest, and copies status and priority back onto the position. The
 * optional callback hears every index once it is settled, tried or not.
 */
#include "testing/rack_save.h"

#include "common/interface_wait.h"
#include "common/textrules.h"
#include "db/database_unreachable.h"
#include "db/gateway.h"
#include "db/save_in_doubt.h"
#include "racks/rack_positions.h"
#include "records/screen.h"
#include "records/stored_ratings.h"
#include "shell/employee.h"
#include "work/save_trace.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRackSave, "station.save")

namespace {
// `i` counts from 0 but is shown from 1, so index 1 with description " 04100022 " reads "place 2
// (04100022)".
QString nameOf(std::size_t i, const RackPositions& position)
{
    return QStringLiteral("place %1 (%2)").arg(i + 1).arg(TextRules::trimBlanks(position.Sample_Desc));
}

// A Lab_Id of "0" marks a position with no sample: it is never counted as a failure nor named
// after a stop.
bool holdsSample(const RackPositions& position)
{
    return position.Lab_Id != QLatin1String("0");
}
} // namespace

RackSave::RackSave(const Employee& employee, SaveOne saveOne, QString referencePictures)
    : m_employee(employee), m_saveOne(std::move(saveOne)), m_referencePictures(std::move(referencePictures))
{
}

RackSaveOutcome RackSave::run(const std::vector<std::shared_ptr<RackPositions>>& positions,
                              const std::function<void(std::size_t)>& positionDone) const
{
    RackSaveOutcome outcome;
    using Stop = RackSaveOutcome::Stop;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Each entry is dereferenced without a check, so the vector must hold no null pointers.
        RackPositions& position = *positions[i];
        // An empty Rec, or one that is no Screen, gives nullptr: nothing is tried, `ok` stays
        // false, and a position holding a sample still counts as a failure.
        auto* record = dynamic_cast<Screen*>(position.Rec.get());
        const QString name = nameOf(i, position);
        bool ok = false;
        if (record && outcome.stop != Stop::No) {
            // Not tried: every sample would wait for the same answer.
            if (record->isChanged() && holdsSample(position))
                outcome.notSaved << name;
        } else if (record) {
            // A sample the database refused is counted and named; the rack
            // goes on saving, and the refused one keeps its ratings.
            try {
                // Built before m_saveOne runs; accepted() is called only when the save returned
                // true.
                const SaveTrace trace(*record);
                FoundBeforeSave found;
                // A false return without a throw names the sample in no list, but it still counts
                // in `failures` below.
                ok = m_saveOne(*record, found);
                if (ok)
                    trace.accepted(*record, m_employee, found, m_referencePictures);
            } catch (const DatabaseUnreachable& failure) {
                qCWarning(lcRackSave).noquote() << "the save stops at place" << i + 1 << ":" << failure.what();
                outcome.notSaved << name;
                outcome.stop = Stop::Unreachable;
            } catch (const SaveInDoubt& failure) {
                qCWarning(lcRackSave).noquote() << "place" << i + 1 << "in doubt:" << failure.what();
                // Only LinkBroke lets the rack go on; the other two reasons also set the stop.
                switch (failure.why()) {
                case SaveInDoubt::Why::LinkBroke:
                    outcome.inDoubt << name;
                    break;
                case SaveInDoubt::Why::NoAnswerInTime:
                    outcome.unanswered << name;
                    outcome.stop = Stop::NoAnswerInTime;
                    break;
                case SaveInDoubt::Why::GivenUp:
                    outcome.givenUp << name;
                    outcome.stop = Stop::GivenUp;
                    break;
                }
            } catch (const InterfaceWait::GivenUp& failure) {
                qCWarning(lcRackSave).noquote() << "the save stops at place" << i + 1 << ":" << failure.what();
                outcome.notSaved << name;
                outcome.stop = Stop::GivenUp;
            } catch (const std::exception& failure) {
                qCWarning(lcRackSave).noquote() << "place" << i + 1 << "not saved:" << failure.what();
                // With the database's words the entry reads "place 2 (04100022): words"; without
                // them it goes to notSaved. Either way the rack goes on unless the last call timed
                // out.
                const QString words = Gateway::lastRefusal();
                if (!words.isEmpty())
                    outcome.refused << name + QStringLiteral(": ") + words;
                else
                    outcome.notSaved << name;
                // The read just before the save got no answer in time.
                if (Gateway::lastCallTimedOut())
                    outcome.stop = Stop::NoAnswerInTime;
            }
        }
        // `ok` can only be true when `record` is non-null, so this dereference needs no check.
        if (ok) {
            position.Status = record->Status;
            position.Priority = record->Priority;
            outcome.stored.push_back(i);
        } else if (holdsSample(position)) {
            ++outcome.failures;
        }
        // Called for every index, skipped and stopped positions included, so the screen redraws
        // each in order.
        if (positionDone)
            positionDone(i);
    }
    return outcome;
}
