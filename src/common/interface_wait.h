#pragma once

#include "common/station_error.h"

#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QEvent;

// Runs slow work (a database call) on the station's one worker thread while
// the interface thread waits for it. The caller still gets the answer, or
// the exception, as if it had done the work itself; meanwhile the screens
// keep painting and timers keep firing, but touches, clicks and keys are
// dropped (not kept for later, when another screen may be showing; a dialog
// that a timer opens during the wait takes its input as usual), and once
// the wait has lasted kIndicatorDelayMs the busy indicator shows the
// caller's text.
//
// The worker takes one job at a time, in the order given. A wait that
// starts while another is in progress (a timer or a dialog during the
// first) queues its job behind the first one's and waits for its own; the
// outer caller resumes only once the inner one has returned.
//
// The indicator also says how long the wait has lasted. A wait that may be
// given up (runMayGiveUp) offers the technician a way out once it has lasted
// giveUpDelayMs(); any other wait lasts until its job ends.
//
// Off the interface thread, or in a program without an application object,
// the job simply runs in the caller's thread.
namespace InterfaceWait {

constexpr int kIndicatorDelayMs = 500;
constexpr int kGiveUpDelayMs = 10000;

// How long a wait lasts before it may be given up; tests shorten it.
int giveUpDelayMs();
void setGiveUpDelayMs(int ms);

void run(const std::function<void()>& job, const QString& waitingText);

// A wait the technician gave up. Its text says so.
class GivenUp : public StationError {
public:
    using StationError::StationError;
};

// What happens when a wait is given up.
struct GiveUp {
    QString said;                  // the text of the GivenUp the caller gets
    std::function<void()> now;     // on the interface thread, at once: hurries the job (may be empty)
    std::function<void()> afterJob; // on the job's thread once the job has ended: closes what it left
};

// run() for a job that changes nothing, so the technician may give the wait
// up: the call then throws GivenUp at once. A job still queued never runs; a
// running one ends alone on a thread of its own, so the next job does not
// queue behind it. The job therefore owns everything it uses. A job that
// ended before the wait was given up answers as usual.
void runMayGiveUp(std::function<void()> job, const QString& waitingText, GiveUp giveUp);

// Given-up jobs still running (tests).
int givenUpJobsRunning();

// run() for a job that answers a value.
template <class F>
auto call(F&& job, const QString& waitingText) -> std::invoke_result_t<F&>
{
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        run(job, waitingText);
    } else {
        std::optional<Result> result;
        run([&] { result.emplace(job()); }, waitingText);
        return std::move(*result);
    }
}

// Hands a job to the worker without waiting for it (closing a connection
// nobody needs). Without a worker it runs at once.
void post(std::function<void()> job);

// True while the interface thread waits in run().
bool waiting();

// The events a person makes: mouse, touch, tablet, wheel, keys, shortcuts,
// context menus, gestures, committed input-method text, and a window-close
// request from the window system. A wait drops these, except those for the
// indicator's own window (its way out).
bool isUserInput(const QEvent& event);

} // namespace InterfaceWait
