#pragma once

// Who gets one of `labsim serve`'s connection slots. A connection that has
// not logged in yet costs nothing to open and may stay silent, so such
// connections hold only a small share of the slots, and one address only a
// few slots in all: whoever holds many idle sockets cannot keep a station
// out. When the share is full, a newcomer from an address holding fewer
// unfinished logins takes the place of the oldest unfinished login of the
// address holding the most.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace labsim::tds {

struct AdmissionLimits {
    std::size_t maxConnections = 64;
    std::size_t maxPendingLogins = 8;
    std::size_t maxPerAddress = 16;
};

// A connection being served.
struct Slot {
    std::string address;  // the peer's address without its port
    bool loggedIn = false;
    std::uint64_t order = 0;  // smaller: accepted earlier
};

struct AdmissionDecision {
    enum class Kind { Admit, Refuse, AdmitInPlaceOf };
    Kind kind = Kind::Refuse;
    std::size_t victim = 0;  // for AdmitInPlaceOf: its index in `present`
};

AdmissionDecision decideAdmission(const std::vector<Slot>& present, const std::string& address,
                                  const AdmissionLimits& limits);

} // namespace labsim::tds
