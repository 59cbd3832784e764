#include "tds/admission.h"

#include <map>

namespace labsim::tds {

AdmissionDecision decideAdmission(const std::vector<Slot>& present, const std::string& address,
                                  const AdmissionLimits& limits)
{
    std::size_t fromAddress = 0;
    std::size_t pending = 0;
    std::map<std::string, std::size_t> pendingByAddress;
    for (const Slot& slot : present) {
        fromAddress += slot.address == address ? 1 : 0;
        if (!slot.loggedIn) {
            ++pending;
            ++pendingByAddress[slot.address];
        }
    }
    if (fromAddress >= limits.maxPerAddress)
        return {};
    if (pending < limits.maxPendingLogins && present.size() < limits.maxConnections)
        return {AdmissionDecision::Kind::Admit, 0};

    // Full: an unfinished login gives way to a newcomer whose address holds
    // fewer of them than its own does. The newcomer's own address never
    // loses one to it, so a client cannot push out its neighbours by
    // reconnecting.
    std::size_t most = 0;
    for (const auto& [peer, count] : pendingByAddress)
        most = std::max(most, count);
    const std::size_t newcomers = pendingByAddress.count(address) ? pendingByAddress.at(address) : 0;
    if (most <= newcomers)
        return {};
    AdmissionDecision decision{AdmissionDecision::Kind::AdmitInPlaceOf, present.size()};
    for (std::size_t i = 0; i < present.size(); ++i) {
        const Slot& slot = present[i];
        if (slot.loggedIn || pendingByAddress.at(slot.address) != most)
            continue;
        if (decision.victim == present.size() || slot.order < present[decision.victim].order)
            decision.victim = i;
    }
    return decision;
}

} // namespace labsim::tds
