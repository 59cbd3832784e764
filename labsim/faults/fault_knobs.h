#pragma once

// Faults on purpose: the knobs that make labsim slow or make it fail, for
// tests of how a client copes. The ODBC driver reads them from its
// connection string or DSN section (ConnectDelayMs=...), `labsim serve` from
// its command line (--connect-delay-ms ...); both take them from here and
// decide the n-th connect or statement the same way.

#include <string_view>
#include <vector>

namespace labsim {

struct FaultKnobs {
    long long connectDelayMs = 0;       // a connect is answered this much later
    long long statementDelayMs = 0;     // a statement starts this much later
    long long failConnect = 0;          // the n-th connect fails; 0 = never
    long long failStatement = 0;        // the n-th statement loses the connection
    long long failStatementQuietly = 0; // the n-th statement fails without a record
    long long dropAfterRows = -1;       // reading past n rows of a result loses the connection; -1 = never

    // Counting from 1.
    bool connectFails(long long number) const { return failConnect > 0 && number == failConnect; }

    enum class StatementFault { None, LoseConnection, FailQuietly };
    StatementFault statementFault(long long number) const;
};

struct FaultKnobName {
    const char* key;     // in a connection string or DSN section
    const char* option;  // on the command line
    long long FaultKnobs::*member;
};

// Every knob, in a fixed order.
const std::vector<FaultKnobName>& faultKnobNames();

// Sets a knob from text: a whole number of 0 or more, blanks around it and
// a leading '+' allowed. False (the knob unchanged) for anything else.
bool setFaultKnob(FaultKnobs* knobs, const FaultKnobName& name, std::string_view text);

} // namespace labsim
