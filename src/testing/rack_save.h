#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Employee;
class RackPositions;
class Screen;
struct FoundBeforeSave;

// What saving a rack's positions came to. Each sample is named as the
// technician reads it: "place 2 (04100022)".
struct RackSaveOutcome {
    // Why the save stopped before the last position: each sample after it
    // would have waited for the same answer, so it was not tried.
    enum class Stop {
        No,
        Unreachable,    // no connection to the laboratory database could be opened
        NoAnswerInTime, // a statement got no answer within its time-out
        GivenUp,        // the technician stopped waiting
    };

    std::vector<std::size_t> stored; // the positions (from 0) whose results the database stored
    QStringList refused;    // "place 2 (04100022): the database's own words"
    QStringList inDoubt;    // the link broke during their save: stored or not, nobody knows
    QStringList unanswered; // no answer in time during their save: the same
    QStringList givenUp;    // the technician stopped waiting during their save: the same
    QStringList notSaved;   // not saved for another reason, or not tried after a stop
    Stop stop = Stop::No;
    // Positions holding a sample whose results were not stored (unchanged
    // ones count too: their save sends nothing).
    std::int16_t failures = 0;
};

// Saves the results of every position of a rack in turn, as the testing
// screen's save does: a sample the database refused, or whose save ended
// in doubt, keeps its ratings and the rack goes on; a database that cannot
// be reached, does not answer in time or that the technician stopped
// waiting for ends the save. A position that saved takes the record's new
// status and priority, and its save is kept in the station's record.
class RackSave {
public:
    // Saves one sample's record, asking what the technician wants where
    // needed; true when the database stored it. Throws on failure.
    using SaveOne = std::function<bool(Screen& record, FoundBeforeSave& found)>;

    // `referencePictures` is the digest of the rating pictures on screen,
    // which the station's record of each save carries.
    RackSave(const Employee& employee, SaveOne saveOne, QString referencePictures);

    // Saves the positions; `positionDone` (may be empty) hears of each
    // position once it is settled, in order, so the screen can redraw it.
    RackSaveOutcome run(const std::vector<std::shared_ptr<RackPositions>>& positions,
                        const std::function<void(std::size_t)>& positionDone = {}) const;

private:
    const Employee& m_employee;
    SaveOne m_saveOne;
    QString m_referencePictures;
};
