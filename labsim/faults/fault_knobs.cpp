/*
 * Parses fault knobs from text and decides which fault, if any, hits the n-th statement.
 * faultKnobNames pairs each knob's connection-string key and command-line option with a pointer to
 * its FaultKnobs member, so setFaultKnob can write any knob through one table entry.
 */
#include "faults/fault_knobs.h"

#include <cctype>
#include <charconv>

namespace labsim {

FaultKnobs::StatementFault FaultKnobs::statementFault(long long number) const
{
    // The quiet failure is checked first, so it wins when both knobs name the same statement; a
    // knob of 0 never matches.
    if (failStatementQuietly > 0 && number == failStatementQuietly)
        return StatementFault::FailQuietly;
    if (failStatement > 0 && number == failStatement)
        return StatementFault::LoseConnection;
    return StatementFault::None;
}

const std::vector<FaultKnobName>& faultKnobNames()
{
    static const std::vector<FaultKnobName> names = {
        {"ConnectDelayMs", "--connect-delay-ms", &FaultKnobs::connectDelayMs},
        {"StatementDelayMs", "--statement-delay-ms", &FaultKnobs::statementDelayMs},
        {"FailConnect", "--fail-connect", &FaultKnobs::failConnect},
        {"FailStatement", "--fail-statement", &FaultKnobs::failStatement},
        {"FailStatementQuietly", "--fail-statement-quietly", &FaultKnobs::failStatementQuietly},
        {"DropAfterRows", "--drop-after-rows", &FaultKnobs::dropAfterRows},
    };
    return names;
}

bool setFaultKnob(FaultKnobs* knobs, const FaultKnobName& name, std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // std::from_chars takes no '+', so one is stripped here: " +42 " gives 42, while "++1" fails.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A minus sign parses but fails the number < 0 test; overflow, trailing text like "4x" and
    // empty text also fail.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number < 0)
        return false;
    knobs->*name.member = number;
    return true;
}

} // namespace labsim
