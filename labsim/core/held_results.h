#pragma once

// What the results that may yet stream hold, over every connection of the
// process. A result is held until it is long enough to stream (then its
// rows go out as they are read); with many clients asking for long answers
// at once, those held beginnings together would grow with the clients. So
// they share one budget: while the others hold more than it, a result
// streams early, and N clients with long answers cost the budget (and one
// beginning) once plus what each connection holds while it sends.

#include <cstddef>

namespace labsim::detail {

// The budget: what other results hold counts against it, never a result's
// own rows, so one answer alone is held as before.
constexpr std::size_t kHeldForStreamsBytes = 2u << 20;

// One result's part of the budget, given back when it is destroyed or
// released.
class HeldShare {
public:
    HeldShare() = default;
    ~HeldShare() { release(); }
    HeldShare(const HeldShare&) = delete;
    HeldShare& operator=(const HeldShare&) = delete;

    // Counts `bytes` more held by this result; true when the other results
    // together hold more than the budget.
    bool add(std::size_t bytes);
    void release();

    // What every result holds now (for tests).
    static std::size_t total();

private:
    std::size_t mine_ = 0;
};

} // namespace labsim::detail
