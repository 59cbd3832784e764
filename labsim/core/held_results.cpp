/*
 * Keeps, in one atomic, the bytes all not-yet-streamed results of the process hold; each HeldShare
 * adds its rows and gives them back. Relaxed ordering is used because only the count itself is
 * read.
 */
#include "core/held_results.h"

#include <atomic>

namespace labsim::detail {

namespace {

std::atomic<std::size_t> held{0};

} // namespace

bool HeldShare::add(std::size_t bytes)
{
    mine_ += bytes;
    return held.fetch_add(bytes, std::memory_order_relaxed) + bytes - mine_ > kHeldForStreamsBytes;
}

void HeldShare::release()
{
    held.fetch_sub(mine_, std::memory_order_relaxed);
    mine_ = 0;
}

std::size_t HeldShare::total()
{
    return held.load(std::memory_order_relaxed);
}

} // namespace labsim::detail
