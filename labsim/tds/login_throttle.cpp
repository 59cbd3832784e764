/*
 * Remembers refused logins per address and turns them into waits before the next password check.
 * refused() raises an address's count and moves its next turn later; waitBeforeCheck() hands out
 * turns spaced by delayAfter(); accepted() drops the record. Every public call that touches the
 * map holds mutex_. Records are dropped lazily, either when an old one is looked up or when a new
 * address arrives while the map is full.
 */
#include "tds/login_throttle.h"

#include <algorithm>

namespace labsim::tds {

// longest_ is raised to at least first, so delayAfter() never cuts the first wait short: first 500
// ms and longest 100 ms give longest_ = 500 ms.
LoginThrottle::LoginThrottle(std::chrono::milliseconds first, std::chrono::milliseconds longest)
    : first_(first), longest_(std::max(first, longest))
{
}

// Doubles first_ once per refusal after the first. The loop stops as soon as the cap is reached,
// so a large count cannot overflow. Example with first 250 ms and longest 2000 ms: 1 refusal gives
// 250, 2 give 500, 3 give 1000, and 4 or more give 2000.
std::chrono::milliseconds LoginThrottle::delayAfter(int refusals) const
{
    if (refusals <= 0 || first_.count() <= 0)
        return std::chrono::milliseconds(0);
    std::chrono::milliseconds delay = first_;
    for (int i = 1; i < refusals && delay < longest_; ++i)
        delay *= 2;
    return std::min(delay, longest_);
}

std::chrono::milliseconds LoginThrottle::waitBeforeCheck(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    const auto found = records_.find(address);
    if (found == records_.end())
        return std::chrono::milliseconds(0);
    Record& record = found->second;
    // Stale records are dropped only here and in forgetOld(), not on a timer; a login from an
    // address whose record has expired is not held.
    if (now - record.lastRefused > kForgetAfter) {
        records_.erase(found);
        return std::chrono::milliseconds(0);
    }
    // The login takes the later of its address's reserved turn and now, and reserves the next turn
    // one delay after it. Example with a 1000 ms delay and a turn set at now+1000: the first login
    // waits 1000 ms and moves the turn to now+2000, so a second login arriving at once waits 2000
    // ms, capped at longest_.
    const Clock::time_point turn = std::max(record.nextTurn, now);
    record.nextTurn = turn + delayAfter(record.refusals);
    // Turns taken by logins that arrived together stack up; no login waits
    // longer than the longest wait for its own.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(turn - now);
    return std::min(wait, longest_);
}

void LoginThrottle::refused(const std::string& address, Clock::time_point now)
{
    // With a zero first wait nothing is recorded, so waitBeforeCheck() finds no record and never
    // waits.
    if (first_.count() <= 0)
        return;
    std::lock_guard lock(mutex_);
    // Only a new address arriving when the map is full triggers pruning; refusals for a known
    // address never do.
    if (!records_.count(address) && records_.size() >= kMaxAddresses)
        forgetOld(now);
    // operator[] creates a zeroed record for a new address, so its first refusal counts as one.
    Record& record = records_[address];
    // Counted no further than the longest wait needs.
    if (delayAfter(record.refusals) < longest_)
        ++record.refusals;
    record.lastRefused = now;
    // max keeps a turn already reserved further ahead from being moved earlier.
    record.nextTurn = std::max(record.nextTurn, now + delayAfter(record.refusals));
}

void LoginThrottle::accepted(const std::string& address)
{
    std::lock_guard lock(mutex_);
    records_.erase(address);
}

void LoginThrottle::forgetOld(Clock::time_point now)
{
    // First drops every expired record. If the map is still full, one linear scan removes the
    // single record with the oldest lastRefused, which makes room for exactly one new address.
    std::erase_if(records_, [&](const auto& entry) { return now - entry.second.lastRefused > kForgetAfter; });
    if (records_.size() < kMaxAddresses)
        return;
    auto oldest = records_.begin();
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (it->second.lastRefused < oldest->second.lastRefused)
            oldest = it;
    }
    records_.erase(oldest);
}

} // namespace labsim::tds
