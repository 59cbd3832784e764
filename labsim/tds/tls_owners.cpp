/*
 * Each deleter overload passes its pointer to the matching OpenSSL free call; unique_ptr calls it
 * only for a non-null pointer.
 */
#include "tds/tls_owners.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

namespace labsim::tds {

void OpenSslFree::operator()(SSL* ssl) const noexcept
{
    SSL_free(ssl);
}

void OpenSslFree::operator()(SSL_CTX* context) const noexcept
{
    SSL_CTX_free(context);
}

void OpenSslFree::operator()(BIO* bio) const noexcept
{
    BIO_free(bio);
}

void OpenSslFree::operator()(EVP_PKEY* key) const noexcept
{
    EVP_PKEY_free(key);
}

} // namespace labsim::tds
