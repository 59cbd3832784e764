#include "shell/session_screens.h"

namespace {
std::unique_ptr<SessionScreens>& instance()
{
    static std::unique_ptr<SessionScreens> screens;
    return screens;
}
} // namespace

SessionScreens* SessionScreens::installed()
{
    return instance().get();
}

std::unique_ptr<SessionScreens> SessionScreens::install(std::unique_ptr<SessionScreens> screens)
{
    std::unique_ptr<SessionScreens> previous = std::move(instance());
    instance() = std::move(screens);
    return previous;
}
