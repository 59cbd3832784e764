#pragma once
// Self-signed certificates made while the tests run, so no key is ever kept
// in the repository: an EC P-256 key and a certificate for "localhost" and
// 127.0.0.1 (or the names given), valid from a day ago for a year, marked as its own authority.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tls_test {

struct Certificate {
    std::string certificatePem;
    std::string keyPem;
    std::string encryptedKeyPem; // the same key under the passphrase "secret"
};

namespace detail {

inline std::string drain(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
}

inline void addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || X509_add_ext(certificate, extension, -1) != 1)
        throw std::runtime_error("cannot add a certificate extension");
    X509_EXTENSION_free(extension);
}

} // namespace detail

// A P-256 key unless `rsa`: then a 2048-bit RSA key, as the README's
// example makes.
inline Certificate makeCertificate(const char* commonName = "localhost",
                                   const char* altNames = "DNS:localhost,IP:127.0.0.1", bool rsa = false)
{
    EVP_PKEY* key = rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate)
        throw std::runtime_error("cannot make a test key");
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    detail::addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    detail::addExtension(certificate, NID_subject_alt_name, altNames);
    if (X509_sign(certificate, key, EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign the test certificate");

    Certificate made;
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    made.certificatePem = detail::drain(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    made.keyPem = detail::drain(bio);
    bio = BIO_new(BIO_s_mem());
    static char passphrase[] = "secret";
    PEM_write_bio_PrivateKey(bio, key, EVP_aes_128_cbc(), nullptr, 0, nullptr, passphrase);
    made.encryptedKeyPem = detail::drain(bio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return made;
}

inline std::string writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

} // namespace tls_test
