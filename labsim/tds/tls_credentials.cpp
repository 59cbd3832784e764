#include "tds/tls_credentials.h"

#include "tds/tls_errors.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace labsim::tds {
namespace {

void requireReadable(const char* role, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw TlsSetupError(std::string("cannot read the ") + role + " file " + path + ": " + std::strerror(errno));
    std::fclose(file);
}

// A server started from a script must never stop to ask for a passphrase on
// the terminal: the callback answers none and notes that one was wanted.
int refusePassphrase(char*, int, int, void* asked)
{
    *static_cast<bool*>(asked) = true;
    return 0;
}

OpenSslOwner<EVP_PKEY> readPrivateKey(const std::string& path)
{
    OpenSslOwner<BIO> file(BIO_new_file(path.c_str(), "r"));
    if (!file)
        throw TlsSetupError("cannot read the key file " + path + ": " + takeOpenSslErrors("cannot open"));
    bool passphraseAsked = false;
    OpenSslOwner<EVP_PKEY> key(PEM_read_bio_PrivateKey(file.get(), nullptr, refusePassphrase, &passphraseAsked));
    if (key)
        return key;
    if (passphraseAsked) {
        ERR_clear_error();
        throw TlsSetupError("the key in " + path + " is protected by a passphrase; labsim needs a key without one");
    }
    throw TlsSetupError("the key file " + path + " holds no PEM private key: " + takeOpenSslErrors("unreadable"));
}

} // namespace

TlsCredentials::TlsCredentials(const std::string& certificateFile, const std::string& keyFile)
{
    requireReadable("certificate", certificateFile);
    requireReadable("key", keyFile);
    ERR_clear_error();

    // Freed by its owner when a check below throws.
    context_.reset(SSL_CTX_new(TLS_server_method()));
    if (!context_)
        throw TlsSetupError("cannot set up TLS: " + takeOpenSslErrors("out of memory"));
    SSL_CTX* context = context_.get();
    // TLS 1.2 and 1.3. Under 1.2 only suites with a fresh key per
    // connection (ephemeral ECDH or DH) and authenticated encryption
    // (AES-GCM, ChaCha20-Poly1305): no static RSA key exchange, whose
    // recorded sessions the key would open later, and no CBC suites.
    // Every 1.3 suite is of that kind already.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
    if (SSL_CTX_set_cipher_list(context, "ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM:DHE+CHACHA20:!aNULL:!PSK:!SRP")
        != 1)
        throw TlsSetupError("cannot set up TLS: " + takeOpenSslErrors("no cipher suite"));
    SSL_CTX_set_dh_auto(context, 1);
    // No resumption and no renegotiation: each connection does one full
    // handshake inside its PRELOGIN packets and nothing more. Under 1.3
    // that also means no session tickets after the handshake: they would
    // reach the client as records where it still expects packets.
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION
                                 | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_num_tickets(context, 0);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);

    if (SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1)
        throw TlsSetupError("the certificate file " + certificateFile
                            + " holds no PEM certificate: " + takeOpenSslErrors("unreadable"));

    OpenSslOwner<EVP_PKEY> key = readPrivateKey(keyFile);
    const bool belongs = X509_check_private_key(SSL_CTX_get0_certificate(context), key.get()) == 1;
    const bool taken = belongs && SSL_CTX_use_PrivateKey(context, key.get()) == 1;
    if (!belongs) {
        ERR_clear_error();
        throw TlsSetupError("the key in " + keyFile + " does not belong to the certificate in " + certificateFile);
    }
    if (!taken)
        throw TlsSetupError("the key in " + keyFile + " cannot be used: " + takeOpenSslErrors("refused"));
}

} // namespace labsim::tds
