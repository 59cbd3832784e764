#pragma once
// `labsim serve --tls CERT KEY`: encryption as a server that requires it.
// A client that asks for encryption, or supports it without asking, gets the
// whole stream encrypted; a client that cannot encrypt is answered
// "required" and then refused.

#include "tds/serve_options.h"

#include <cstdint>
#include <memory>

namespace labsim::tds {

class TlsCredentials;

// TLS 1.3 where the client has it, 1.2 otherwise; 1.2 only for FreeTDS
// (1.3.17 with GnuTLS, Debian's): under 1.3 the client's last handshake
// message, its Finished, comes after the server's last one, and FreeTDS puts
// it into its packet buffer unsent, then writes its login over it, so the
// handshake never ends. FreeTDS marks its PRELOGIN with a fixed library
// version of its own.
constexpr std::uint32_t kFreeTdsLibraryVersion = 0x09000000;       // 9.0.0.0
constexpr std::uint32_t kFreeTdsLibraryVersionTds71 = 0x08000155;  // 8.0.1.85
bool keepsTls13FinishedBack(std::uint32_t clientVersion);

EncryptionSeam requireTls(std::shared_ptr<const TlsCredentials> credentials);

} // namespace labsim::tds
