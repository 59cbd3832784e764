#pragma once
// OpenSSL's thread-local error queue as one line of text.

#include <string>

namespace labsim::tds {

// Empties the queue and returns its reasons joined by "; ", or `fallback`
// when the queue held none.
std::string takeOpenSslErrors(const char* fallback);

} // namespace labsim::tds
