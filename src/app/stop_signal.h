#pragma once

// SIGTERM (what `systemctl stop` and the kiosk start send) ends the station
// the way its event loop ends: the loop returns 0 and the program closes its
// screens and files, instead of dying where the signal found it. What the
// technician rated and did not save is already in the work journal; the
// next login offers it back.
namespace StopSignal {

// Call once, after the application object exists.
void quitOnTerminate();

} // namespace StopSignal
