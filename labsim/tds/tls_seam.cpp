/*
 * Builds the EncryptionSeam for a server that requires TLS. answer chooses the PRELOGIN encryption
 * reply, and start wraps the plain transport with startTls. FreeTDS clients, known by their
 * library version, are capped at TLS 1.2.
 */
#include "tds/tls_seam.h"

#include "tds/prelogin.h"
#include "tds/tls_transport.h"

#include <openssl/ssl.h>

namespace labsim::tds {

bool keepsTls13FinishedBack(std::uint32_t clientVersion)
{
    return clientVersion == kFreeTdsLibraryVersion || clientVersion == kFreeTdsLibraryVersionTds71;
}

EncryptionSeam requireTls(std::shared_ptr<const TlsCredentials> credentials)
{
    EncryptionSeam seam;
    seam.answer = [](std::uint8_t clientAsked) {
        // A client that asked gets "on"; one that did not ask, or cannot
        // encrypt, is told encryption is required.
        return clientAsked == encryption::On || clientAsked == encryption::Required ? encryption::On
                                                                                    : encryption::Required;
    };
    seam.start = [credentials](std::unique_ptr<ByteTransport> plain, std::uint8_t, std::uint32_t clientVersion,
                               std::chrono::steady_clock::time_point deadline, std::string* problem) {
        // A cap of 0 leaves the credentials' range of 1.2 to 1.3; the credentials are shared by
        // every connection's start call.
        return startTls(std::move(plain), *credentials, deadline, problem,
                        keepsTls13FinishedBack(clientVersion) ? TLS1_2_VERSION : 0);
    };
    return seam;
}

} // namespace labsim::tds
