#pragma once

#include <functional>

class QWidget;

// What the rack screen asks before work the laboratory database has not
// received could be left behind (navigation to another rack, exit, the end
// of a session), and the save that YES and the save button start: every
// sample of the loaded rack with unsaved ratings is sent, and what could
// not be saved stays for the next question.
class UnsavedRatingsQuestion {
public:
    // `screen`: the screen the question and the save's messages stand
    // over. `saveIdle`: called when a save leaves nothing for the save
    // button to send, so the button stops looking touchable.
    UnsavedRatingsQuestion(QWidget* screen, std::function<void()> saveIdle);

    // A sample of the loaded rack holds ratings the database has not
    // received (a save that failed keeps them in the record).
    static bool remain();

    // Asks whether the unsaved ratings shall be saved; true tells the
    // asking action to stop (CANCEL, or a YES whose save left ratings
    // unsaved). YES saves every such sample first; NO lets them go. With
    // nothing unsaved nothing is asked.
    bool ask();

    // Saves the rack's results when a sample is open or ratings remain
    // unsaved; false when ratings remain unsaved.
    bool save();

private:
    QWidget* m_screen;
    std::function<void()> m_saveIdle;
};
