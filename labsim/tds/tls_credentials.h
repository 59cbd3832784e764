#pragma once
// The server's certificate and private key, loaded once when `labsim serve
// --tls CERT KEY` starts and shared by every connection's TLS session.

#include "tds/tls_owners.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace labsim::tds {

// A certificate or key that cannot be used; the text names the file and why.
class TlsSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TlsCredentials {
public:
    // CERT holds the PEM certificate (its chain may follow), KEY the PEM private
    // key that belongs to it. Throws TlsSetupError for a missing or unreadable
    // file, a file without a certificate or key, a key protected by a passphrase
    // and a key that does not belong to the certificate.
    TlsCredentials(const std::string& certificateFile, const std::string& keyFile);
    TlsCredentials(const TlsCredentials&) = delete;
    TlsCredentials& operator=(const TlsCredentials&) = delete;

    SSL_CTX* context() const { return context_.get(); }

private:
    OpenSslOwner<SSL_CTX> context_;
};

} // namespace labsim::tds
