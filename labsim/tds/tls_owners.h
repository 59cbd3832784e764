#pragma once
// Owners for the OpenSSL objects the server makes: each is freed with
// OpenSSL's own free function once, when its owner goes, on every path out,
// a thrown error's included. OpenSSL's headers stay out of this one.

#include <memory>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;
typedef struct evp_pkey_st EVP_PKEY;

namespace labsim::tds {

struct OpenSslFree {
    void operator()(SSL* ssl) const noexcept;
    void operator()(SSL_CTX* context) const noexcept;
    void operator()(BIO* bio) const noexcept;
    void operator()(EVP_PKEY* key) const noexcept;
};

template <typename T>
using OpenSslOwner = std::unique_ptr<T, OpenSslFree>;

} // namespace labsim::tds
