/*
 * Keeps the single installed SessionScreens hook in a SeamInstance; install() swaps it, returning
 * the previous one.
 */
#include "shell/session_screens.h"

#include "common/seam.h"

namespace {
using Instance = SeamInstance<SessionScreens>;
} // namespace

SessionScreens* SessionScreens::installed()
{
    return Instance::get();
}

std::unique_ptr<SessionScreens> SessionScreens::install(std::unique_ptr<SessionScreens> screens)
{
    return Instance::install(std::move(screens));
}
