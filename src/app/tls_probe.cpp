/*
 * Finds out whether the SQL server's encryption explains a failed FreeTDS connection by repeating
 * the first steps FreeTDS takes. cause resolves the host and connects, then sends a PRELOGIN
 * message that announces encryption as freetds.conf asks. It reads the server's encryption byte
 * from the answer. When both sides want encryption, handshake runs an OpenSSL client over memory
 * BIOs, whose records travel inside PRELOGIN packets through Link. It then judges the certificate
 * against the ca file and the host. Every outcome is returned as one sentence of text.
 */
#include "app/tls_probe.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace TlsProbe {

namespace {

constexpr std::uint8_t kPreLogin = 0x12;
constexpr std::uint8_t kEndOfMessage = 0x01;
// Every packet starts with an 8-byte header. Its bytes 2 and 3 hold the packet length, high byte
// first, header included.
constexpr std::size_t kHeader = 8;
// The largest packet framed builds, header included, so a packet carries at most 4088 payload
// bytes.
constexpr std::size_t kPacketSize = 4096;

// The encryption bytes of the PRELOGIN exchange.
constexpr std::uint8_t kEncryptOff = 0x00;
constexpr std::uint8_t kEncryptOn = 0x01;
constexpr std::uint8_t kEncryptNotSupported = 0x02;
constexpr std::uint8_t kEncryptRequired = 0x03;

using Bytes = std::vector<std::uint8_t>;

// A connected socket with a deadline for every wait.
class Link {
public:
    // Link owns the descriptor and closes it on destruction. The clock starts here, so one limit
    // bounds all receives together, not each one.
    Link(int fd, int limitMs)
        : m_fd(fd), m_limitMs(limitMs)
    {
        m_clock.start();
    }
    ~Link() { ::close(m_fd); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool send(const Bytes& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. Sending has no
            // deadline of its own here.
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Exactly `size` bytes, or false (closed, broken, too late).
    bool receive(std::uint8_t* into, std::size_t size)
    {
        std::size_t got = 0;
        while (got < size) {
            // The remaining time is recomputed before every wait. A poll that runs out sets
            // timedOut, while a closed or failing recv returns false without it; handshake uses
            // that flag to choose its message.
            const qint64 left = m_limitMs - m_clock.elapsed();
            pollfd wait{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) {
                m_timedOut = true;
                return false;
            }
            const ssize_t n = ::recv(m_fd, into + got, size - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    // One whole message of PRELOGIN packets (their payloads joined).
    bool receiveMessage(Bytes* payload)
    {
        payload->clear();
        for (;;) {
            std::uint8_t header[kHeader];
            if (!receive(header, kHeader))
                return false;
            // For example, a length of 0x0010 = 16 means 8 payload bytes. Packets of any other
            // type are rejected, and so is a length below the header size, which would otherwise
            // underflow.
            const std::size_t length = std::size_t(header[2]) << 8 | header[3];
            if (header[0] != kPreLogin && header[0] != 0x04)
                return false;
            if (length < kHeader)
                return false;
            const std::size_t before = payload->size();
            payload->resize(before + length - kHeader);
            if (!receive(payload->data() + before, length - kHeader))
                return false;
            // Status bit 0x01 marks the last packet; until it comes, each packet's payload is
            // appended to the ones before.
            if (header[1] & kEndOfMessage)
                return true;
        }
    }

    bool timedOut() const { return m_timedOut; }
    int remainingMs() const { return static_cast<int>(std::max<qint64>(0, m_limitMs - m_clock.elapsed())); }

private:
    int m_fd;
    int m_limitMs;
    QElapsedTimer m_clock;
    bool m_timedOut = false;
};

// `payload` framed as PRELOGIN packets, the last one marked as the end.
Bytes framed(const Bytes& payload)
{
    // A 5000-byte payload becomes two packets: 4088 bytes with length 4096 and status 0, then 912
    // bytes with length 920 and the end bit, numbered 1 and 2. An empty payload still gives one
    // header-only packet marked as the last. The packet number is a byte and wraps after 255.
    Bytes out;
    std::uint8_t number = 1;
    std::size_t at = 0;
    do {
        const std::size_t chunk = std::min(payload.size() - at, kPacketSize - kHeader);
        const std::size_t length = chunk + kHeader;
        const bool last = at + chunk == payload.size();
        const std::uint8_t header[kHeader] = {kPreLogin, std::uint8_t(last ? kEndOfMessage : 0),
                                              std::uint8_t(length >> 8), std::uint8_t(length & 0xFF), 0, 0, number++, 0};
        out.insert(out.end(), header, header + kHeader);
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                   payload.begin() + static_cast<std::ptrdiff_t>(at + chunk));
        at += chunk;
    } while (at < payload.size());
    return out;
}

// The client's PRELOGIN: version, encryption, instance, thread id, MARS off.
Bytes preLogin(std::uint8_t encryption)
{
    // Five options, each with a 5-byte entry (token, two-byte offset, two-byte length), plus the
    // 0xFF terminator, put the first value at offset 26. The encryption byte thus sits at 32, and
    // the whole message is 39 bytes. Tokens are simply the option's index, 0 to 4.
    const std::vector<Bytes> values = {{0, 0, 0, 0, 0, 0}, {encryption}, {0}, {0, 0, 0, 0}, {0}};
    Bytes out;
    std::size_t offset = values.size() * 5 + 1;
    for (std::size_t token = 0; token < values.size(); ++token) {
        out.push_back(static_cast<std::uint8_t>(token));
        out.push_back(static_cast<std::uint8_t>(offset >> 8));
        out.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(values[token].size()));
        offset += values[token].size();
    }
    out.push_back(0xFF);
    for (const Bytes& value : values)
        out.insert(out.end(), value.begin(), value.end());
    return out;
}

// The encryption byte of the server's PRELOGIN answer, or -1.
int answeredEncryption(const Bytes& payload)
{
    // Walks the 5-byte entries until the terminator or the end of the payload. It returns the byte
    // of the first token-1 entry whose length is at least 1 and whose offset lies inside the
    // payload.
    for (std::size_t at = 0; at + 5 <= payload.size() && payload[at] != 0xFF; at += 5) {
        const std::size_t offset = std::size_t(payload[at + 1]) << 8 | payload[at + 2];
        const std::size_t length = std::size_t(payload[at + 3]) << 8 | payload[at + 4];
        if (payload[at] == 0x01 && length >= 1 && offset < payload.size())
            return payload[offset];
    }
    return -1;
}

QString where(const FreeTdsServer& server)
{
    return QStringLiteral("%1:%2").arg(server.host).arg(server.port);
}

// The name a certificate is for: its first DNS name, else its common name.
QString certificateName(X509* certificate)
{
    // The first DNS entry among the alternative names wins. Otherwise the subject's common name is
    // used, at most 255 characters, with placeholders when there is neither a certificate nor a
    // name.
    if (!certificate)
        return QStringLiteral("(no certificate)");
    QString name;
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && name.isEmpty(); ++i) {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names, i);
        if (entry->type == GEN_DNS)
            name = QString::fromUtf8(reinterpret_cast<const char*>(ASN1_STRING_get0_data(entry->d.dNSName)),
                                     ASN1_STRING_length(entry->d.dNSName));
    }
    GENERAL_NAMES_free(names);
    if (name.isEmpty()) {
        char common[256] = {};
        if (X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, common, sizeof common) > 0)
            name = QString::fromUtf8(common);
    }
    return name.isEmpty() ? QStringLiteral("(no name)") : name;
}

QString openSslError()
{
    // Takes the earliest queued error and clears the rest. An empty queue means OpenSSL recorded
    // no error of its own, so the server is taken to have ended the handshake.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("the server ended the handshake");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The TLS handshake inside PRELOGIN packets, then the certificate judged as
// FreeTDS judges it.
QString handshake(Link& link, const FreeTdsServer& server)
{
    // The context and the SSL object are freed by their unique_ptrs. The two BIOs given to
    // SSL_set_bio belong to the SSL object from then on.
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context)
        return QStringLiteral("no TLS context: %1").arg(openSslError());
    // An unreadable ca file is reported at once, before any byte of the handshake is sent.
    if (!server.caFile.isEmpty()
        && SSL_CTX_load_verify_locations(context.get(), QFile::encodeName(server.caFile).constData(), nullptr) != 1) {
        ERR_clear_error();
        return QStringLiteral("the ca file %1 cannot be read as certificates").arg(server.caFile);
    }
    // The handshake runs to its end whatever the certificate; the verdict is
    // read afterwards, so that it can be said.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl.get(), in, out);
    const QByteArray host = server.host.toUtf8();
    // The name checked as FreeTDS checks it: an address against the
    // certificate's addresses, a name against its names.
    unsigned char address[sizeof(in6_addr)];
    // The buffer is large enough for an IPv6 address, so either parse fits into it.
    if (::inet_pton(AF_INET, host.constData(), address) == 1 || ::inet_pton(AF_INET6, host.constData(), address) == 1) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host.constData());
    } else {
        SSL_set1_host(ssl.get(), host.constData());
        SSL_set_tlsext_host_name(ssl.get(), host.constData());
    }
    SSL_set_connect_state(ssl.get());

    // Moves whatever OpenSSL has written into the out BIO onto the socket, framed as PRELOGIN
    // packets. When nothing is pending, nothing is sent.
    auto flush = [&]() -> bool {
        Bytes flight(BIO_ctrl_pending(out));
        if (flight.empty())
            return true;
        BIO_read(out, flight.data(), static_cast<int>(flight.size()));
        return link.send(framed(flight));
    };
    // Each round advances the handshake, sends its output, and then either ends or reads one whole
    // message from the server into the in BIO. The output is flushed before the result is tested,
    // so the client's last flight is sent even on the round that completes the handshake.
    for (;;) {
        const int result = SSL_do_handshake(ssl.get());
        if (!flush())
            return QStringLiteral("%1 closed the connection during the TLS handshake").arg(where(server));
        if (result == 1)
            break;
        if (SSL_get_error(ssl.get(), result) != SSL_ERROR_WANT_READ)
            return QStringLiteral("the TLS handshake with %1 failed: %2").arg(where(server), openSslError());
        Bytes payload;
        if (!link.receiveMessage(&payload))
            return link.timedOut()
                ? QStringLiteral("%1 did not finish the TLS handshake in time").arg(where(server))
                : QStringLiteral("%1 closed the connection during the TLS handshake").arg(where(server));
        BIO_write(in, payload.data(), static_cast<int>(payload.size()));
    }

    // SSL_get1_peer_certificate adds a reference, which X509_free releases after the name is read.
    X509* certificate = SSL_get1_peer_certificate(ssl.get());
    const QString name = certificateName(certificate);
    X509_free(certificate);
    // The verdict is computed even though verification was set not to stop the handshake.
    const long verdict = SSL_get_verify_result(ssl.get());
    // No close_notify: after the handshake the server reads bare TLS
    // records, and a hang-up is all it needs.
    if (server.caFile.isEmpty())
        return QStringLiteral("TLS to %1 works; freetds.conf names no ca file, so any certificate is taken (this one "
                              "is for %2)").arg(where(server), name);
    // A name mismatch is told apart from an untrusted certificate, which is the next test.
    if (verdict == X509_V_ERR_HOSTNAME_MISMATCH || verdict == X509_V_ERR_IP_ADDRESS_MISMATCH)
        return QStringLiteral("certificate is for %1, not %2").arg(name, server.host);
    if (verdict != X509_V_OK)
        return QStringLiteral("certificate not trusted by %1 (%2)")
            .arg(server.caFile, QString::fromUtf8(X509_verify_cert_error_string(verdict)));
    return QStringLiteral("TLS to %1 works: the certificate for %2 is trusted by %3").arg(where(server), name, server.caFile);
}

} // namespace

QString cause(const FreeTdsServer& server, int limitSeconds)
{
    // Every address getaddrinfo returns is tried until one connects.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = server.host.toUtf8();
    const QByteArray port = QByteArray::number(server.port);
    if (const int error = ::getaddrinfo(host.constData(), port.constData(), &hints, &found); error != 0)
        return QStringLiteral("the host %1 is not known: %2").arg(server.host, QString::fromUtf8(gai_strerror(error)));
    int fd = -1;
    QString refused;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // A server that does not answer the connection holds it at most the
        // limit: a non-blocking connect, waited for with poll.
        timeval limit{limitSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // A failed connect closes its socket and moves on to the next address. `refused` keeps
        // only the last failure's reason for the message.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            refused = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return QStringLiteral("%1 does not take connections: %2").arg(where(server), refused);
    // From here Link owns the descriptor, and its clock bounds the PRELOGIN answer and the whole
    // handshake together.
    Link link(fd, limitSeconds * 1000);

    // As FreeTDS asks: off says it cannot encrypt, request and require ask.
    const bool wantsNone = server.encryption == QLatin1String("off");
    if (!link.send(framed(preLogin(wantsNone ? kEncryptNotSupported : kEncryptOn))))
        return QStringLiteral("%1 closed the connection").arg(where(server));
    Bytes answer;
    if (!link.receiveMessage(&answer))
        return QStringLiteral("%1 gave no PRELOGIN answer: is it the laboratory's SQL server?").arg(where(server));
    const int encryption = answeredEncryption(answer);
    // With encryption off, only a server that requires encryption explains the failure; any other
    // answer is reported as matching the setting.
    if (wantsNone) {
        if (encryption == kEncryptRequired)
            return QStringLiteral("the server requires encryption (freetds.conf says encryption = off)");
        return QStringLiteral("%1 answers without encryption, as freetds.conf asks (encryption = off)").arg(where(server));
    }
    // A server that does not encrypt is reported differently for request than for the other
    // settings.
    if (encryption == kEncryptNotSupported) {
        if (server.encryption == QLatin1String("request"))
            return QStringLiteral("%1 does not encrypt: the login's password would cross the network unencrypted")
                .arg(where(server));
        return QStringLiteral("the server does not encrypt (freetds.conf says encryption = %1)").arg(server.encryption);
    }
    // An answer with no encryption byte, or with an unknown one, gets -1 or an unexpected value
    // and is reported as not looking like the laboratory's server. Otherwise the handshake
    // decides.
    if (encryption != kEncryptOff && encryption != kEncryptOn && encryption != kEncryptRequired)
        return QStringLiteral("%1 gave a PRELOGIN answer without its encryption: is it the laboratory's SQL server?")
            .arg(where(server));
    return handshake(link, server);
}

} // namespace TlsProbe
