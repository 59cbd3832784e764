/*
 * Runs OpenSSL's server side over two memory BIOs, with no socket involved. Each call pushes the
 * client's bytes into the read BIO and lets OpenSSL work. Whatever it produced stays in the write
 * BIO until takeOutput drains it. handshake must return true before decrypt or encrypt, which
 * otherwise throw logic_error. The error queue is cleared before each step, so a failure message
 * holds only that step's reasons.
 */
#include "tds/tls_session.h"

#include "tds/tls_credentials.h"
#include "tds/tls_errors.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace labsim::tds {
namespace {

// Memory BIOs take at most INT_MAX bytes a call.
void writeAll(BIO* bio, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const int written = BIO_write(bio, bytes.data(), chunk);
        // A refusal to take bytes is reported as out of memory.
        if (written <= 0)
            throw std::bad_alloc();
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

} // namespace

TlsSession::TlsSession(const TlsCredentials& credentials, int newestVersion)
{
    ssl_.reset(SSL_new(credentials.context()));
    if (ssl_ && newestVersion != 0)
        SSL_set_max_proto_version(ssl_.get(), newestVersion);
    OpenSslOwner<BIO> in(BIO_new(BIO_s_mem()));
    OpenSslOwner<BIO> out(BIO_new(BIO_s_mem()));
    if (!ssl_ || !in || !out)
        throw std::bad_alloc();
    // Empty memory BIOs say "try again", which is how the session waits for
    // the caller's next bytes. The session owns them from here.
    SSL_set_bio(ssl_.get(), in.release(), out.release());
    // Server role: the first handshake call waits for the client's opening message.
    SSL_set_accept_state(ssl_.get());
}

void TlsSession::fail(const char* what)
{
    throw TlsFailure(std::string(what) + ": " + takeOpenSslErrors("the TLS session broke off"));
}

bool TlsSession::handshake(std::span<const std::uint8_t> fromClient)
{
    if (established_)
        return true;
    ERR_clear_error();
    writeAll(SSL_get_rbio(ssl_.get()), fromClient);
    const int result = SSL_do_handshake(ssl_.get());
    if (result == 1) {
        established_ = true;
        return true;
    }
    // Wanting more input is the normal pause; the flight to send back may already wait in the
    // write BIO.
    if (SSL_get_error(ssl_.get(), result) == SSL_ERROR_WANT_READ)
        return false;
    fail("TLS handshake failed");
}

void TlsSession::decrypt(std::span<const std::uint8_t> records, std::vector<std::uint8_t>& plain)
{
    if (!established_)
        throw std::logic_error("TLS records before the handshake");
    ERR_clear_error();
    writeAll(SSL_get_rbio(ssl_.get()), records);
    // 16384 bytes is the largest plaintext one TLS record carries.
    std::uint8_t buffer[16384];
    while (!peerClosed_) {
        // Reads until OpenSSL wants more bytes, so every complete record supplied is decrypted in
        // this call.
        const int got = SSL_read(ssl_.get(), buffer, sizeof buffer);
        if (got > 0) {
            plain.insert(plain.end(), buffer, buffer + got);
            continue;
        }
        switch (SSL_get_error(ssl_.get(), got)) {
        case SSL_ERROR_WANT_READ:
            return;
        case SSL_ERROR_ZERO_RETURN:
            // After close_notify nothing more is read; later calls append nothing.
            peerClosed_ = true;
            return;
        default:
            fail("TLS record refused");
        }
    }
}

void TlsSession::encrypt(std::span<const std::uint8_t> plain)
{
    if (!established_)
        throw std::logic_error("TLS records before the handshake");
    ERR_clear_error();
    while (!plain.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(plain.size(), INT_MAX));
        // Records go to the write BIO, which grows as needed, so a write here does not wait on the
        // client.
        const int written = SSL_write(ssl_.get(), plain.data(), chunk);
        if (written <= 0)
            fail("TLS record not written");
        plain = plain.subspan(static_cast<std::size_t>(written));
    }
}

void TlsSession::close()
{
    if (established_ && !(SSL_get_shutdown(ssl_.get()) & SSL_SENT_SHUTDOWN)) {
        ERR_clear_error();
        // The result is ignored and its errors cleared; the alert lands in the write BIO for
        // takeOutput.
        SSL_shutdown(ssl_.get());
        ERR_clear_error();
    }
}

std::vector<std::uint8_t> TlsSession::takeOutput()
{
    BIO* out = SSL_get_wbio(ssl_.get());
    // Sized from the pending count, so one read drains the BIO.
    std::vector<std::uint8_t> bytes(BIO_ctrl_pending(out));
    if (!bytes.empty())
        BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

std::string TlsSession::protocolVersion() const
{
    return established_ ? SSL_get_version(ssl_.get()) : std::string();
}

} // namespace labsim::tds
