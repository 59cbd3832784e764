#pragma once

#include "common/forms.h"

#include <memory>

class QWidget;

// The session's screens besides the header: the testing screen and the rack
// screen. The login sequences (first login, hibernate, wake, logout, exit)
// drive them through this hook, which the testing screen's module installs;
// until one is installed those steps do nothing.
class SessionScreens {
public:
    enum class Screen { Testing, Rack };

    virtual ~SessionScreens() = default;

    // Loads the screen (runs its load handler); a loaded screen stays as it is.
    virtual void load(Screen screen) = 0;
    // Shows the screen, not modal, owned by `owner` (nullptr: no owner).
    virtual void show(Screen screen, QWidget* owner) = 0;
    virtual void hide(Screen screen) = 0;
    // Unloads the screen; a screen that is not loaded is left alone.
    virtual void unload(Screen screen) = 0;
    // The testing screen's Hibernate and ReActivate notifications.
    virtual void Hibernate() = 0;
    virtual void ReActivate() = 0;
    // The session holds ratings the database has not received.
    virtual bool holdsUnsavedRatings() { return false; }
    // Asks the save question about such ratings (YES saves them, NO lets
    // them go); false when the session must go on (CANCEL, a failed save).
    virtual bool mayEnd() { return true; }

    // The installed hook, or nullptr.
    static SessionScreens* installed();
    // Installs a hook and returns the previous one.
    static std::unique_ptr<SessionScreens> install(std::unique_ptr<SessionScreens> screens);
};

// The hook for two registered screens: the testing screen type (with its
// Hibernate and ReActivate operations) and the rack screen type. The
// program installs it once both exist:
//   SessionScreens::install(std::make_unique<FormsSessionScreens<Form_Test, Form_Rack>>());
// A screen shown by the hook is loaded first when it is not loaded; one
// that is hidden or hibernated while not loaded stays unloaded. The
// owner is not made the screen's parent: hiding the login screen must not
// hide the session's screens.
template <class TestingForm, class RackForm>
class FormsSessionScreens : public SessionScreens {
public:
    void load(Screen screen) override
    {
        if (screen == Screen::Testing)
            Forms::get<TestingForm>();
        else
            Forms::get<RackForm>();
    }
    void show(Screen screen, QWidget*) override
    {
        if (screen == Screen::Testing)
            Forms::get<TestingForm>().show();
        else
            Forms::get<RackForm>().show();
    }
    void hide(Screen screen) override
    {
        if (screen == Screen::Testing) {
            if (auto* form = Forms::find<TestingForm>())
                form->hide();
        } else if (auto* form = Forms::find<RackForm>()) {
            form->hide();
        }
    }
    void unload(Screen screen) override
    {
        if (screen == Screen::Testing)
            Forms::unload<TestingForm>();
        else
            Forms::unload<RackForm>();
    }
    // A testing screen that was never opened (a rejected first login)
    // is not created to be hibernated: its load would start a session for
    // nobody. The wake loads it for the technician who unlocks.
    void Hibernate() override
    {
        if (auto* form = Forms::find<TestingForm>())
            form->Hibernate();
    }
    void ReActivate() override { Forms::get<TestingForm>().ReActivate(); }
    bool holdsUnsavedRatings() override
    {
        auto* rack = Forms::find<RackForm>();
        return rack && rack->hasUnsavedRatings();
    }
    bool mayEnd() override
    {
        auto* rack = Forms::find<RackForm>();
        return !rack || !rack->Requires_saving();
    }
};
