#pragma once

// Slows password guessing: after a refused login from an address, the next
// login from there waits before its password is checked, twice as long after
// each further refusal up to a longest wait. Logins from one address are
// spaced by that wait even when they arrive together, so opening many
// connections does not guess faster. An accepted login clears its address;
// an address that has not been refused for a while is forgotten.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace labsim::tds {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // `first` after one refusal, doubling, never more than `longest`;
    // a zero `first` never waits.
    LoginThrottle(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    // How long a login from `address` arriving `now` waits before its
    // password is checked; the next one from there waits its turn after it.
    std::chrono::milliseconds waitBeforeCheck(const std::string& address, Clock::time_point now);
    void refused(const std::string& address, Clock::time_point now);
    void accepted(const std::string& address);

    // The wait after `refusals` refusals in a row.
    std::chrono::milliseconds delayAfter(int refusals) const;

    // Addresses remembered at most; beyond, the oldest are forgotten first.
    static constexpr std::size_t kMaxAddresses = 4096;
    // An address not refused for this long starts afresh.
    static constexpr std::chrono::minutes kForgetAfter{15};

private:
    struct Record {
        int refusals = 0;
        Clock::time_point nextTurn;
        Clock::time_point lastRefused;
    };
    void forgetOld(Clock::time_point now);

    const std::chrono::milliseconds first_;
    const std::chrono::milliseconds longest_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
};

} // namespace labsim::tds
