#include "common/clock.h"

#include "common/seam.h"

namespace {
using Instance = SeamInstance<Clock, SystemClock>;
} // namespace

Clock& Clock::current()
{
    return *Instance::get();
}

std::unique_ptr<Clock> Clock::install(std::unique_ptr<Clock> clock)
{
    return Instance::install(std::move(clock));
}

ScopedManualClock::ScopedManualClock()
{
    auto clock = std::make_unique<ManualClock>();
    m_clock = clock.get();
    m_previous = Clock::install(std::move(clock));
}

ScopedManualClock::~ScopedManualClock()
{
    Clock::install(std::move(m_previous));
}

qint64 wholeSecondsBetween(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        return 0;
    const qint64 ms = from.msecsTo(to);
    // Floor, so a moment not yet a whole second later counts as 0 and a
    // clock set back never counts as time passed.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}
