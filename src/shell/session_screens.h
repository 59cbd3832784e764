#pragma once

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

    // The installed hook, or nullptr.
    static SessionScreens* installed();
    // Installs a hook and returns the previous one.
    static std::unique_ptr<SessionScreens> install(std::unique_ptr<SessionScreens> screens);
};
