#pragma once

// A bare client of the wire protocol for tests that send what FreeTDS never
// would: its own PRELOGIN and LOGIN7, packets cut or broken on purpose, and
// the server's replies read back as raw token bytes.

#include "tds/bytes.h"
#include "tds/login7.h"
#include "tds/packet.h"
#include "tds/text_encoding.h"

#include "support/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace TdsTest {

using labsim::tds::ByteWriter;
using labsim::tds::Bytes;

inline Bytes preLoginPayload()
{
    // Version, encryption off-but-possible (0), terminator.
    ByteWriter out;
    out.u8(0x00);
    out.u16be(11);
    out.u16be(6);
    out.u8(0x01);
    out.u16be(17);
    out.u16be(1);
    out.u8(0xFF);
    for (std::uint8_t b : {9, 0, 0, 0, 0, 0})
        out.u8(b);
    out.u8(0x00);
    return out.take();
}

inline void obfuscate(Bytes& bytes)
{
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5);
}

// A LOGIN7 as a 7.4 client sends it: the fixed part, then the texts.
inline Bytes login7Payload(const std::string& user, const std::string& password, const std::string& database = "lab",
                           std::uint32_t packetSize = 4096)
{
    const std::string texts[] = {"host", user, password, "test", "server", "", "lib", "", database};
    constexpr std::size_t kFixed = 94;
    Bytes data;
    ByteWriter fields;
    for (std::size_t i = 0; i < 9; ++i) {
        ByteWriter encoded;
        const std::size_t units = labsim::tds::appendUtf16(encoded, texts[i]);
        Bytes bytes = encoded.take();
        if (i == 2)
            obfuscate(bytes);
        fields.u16(static_cast<std::uint16_t>(kFixed + data.size()));
        fields.u16(static_cast<std::uint16_t>(units));
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    ByteWriter out;
    out.u32(static_cast<std::uint32_t>(kFixed + data.size()));
    out.u32(labsim::tds::kTds74);
    out.u32(packetSize);
    out.u32(7);      // program version
    out.u32(1234);   // pid
    out.u32(0);      // connection id
    out.u8(0xE0);    // option flags 1
    out.u8(0x03);    // option flags 2
    out.u8(0);       // type flags
    out.u8(0);       // option flags 3
    out.u32(0);      // time zone
    out.u32(0x0409); // LCID
    out.append(fields.bytes());
    for (int i = 0; i < 6; ++i)
        out.u8(0);  // client id
    for (int i = 0; i < 3; ++i)
        out.u32(0);  // SSPI, attach file, change password
    out.u32(0);      // long SSPI
    out.append(data);
    return out.take();
}

inline Bytes batchPayload(const std::string& sql)
{
    ByteWriter out;
    // ALL_HEADERS with the transaction descriptor header.
    out.u32(22);
    out.u32(18);
    out.u16(2);
    out.u64(0);
    out.u32(1);
    labsim::tds::appendUtf16(out, sql);
    return out.take();
}

class Client {
public:
    // `from`: the loopback address the client connects from (any of
    // 127.0.0.0/8), to stand for another machine; the system's choice when
    // empty.
    explicit Client(int port, const char* from = nullptr)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
                return;
        }
        const sockaddr_in address = loopback(port);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    bool sendRaw(const Bytes& bytes)
    {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    bool send(std::uint8_t type, const Bytes& payload, std::size_t packetSize = 4096)
    {
        return sendRaw(labsim::tds::framePackets(type, payload, packetSize));
    }

    enum class Got { Reply, Closed, Silent };

    // The next reply message, or the server's close, or nothing within `wait`.
    Got read(Bytes* reply, std::chrono::milliseconds wait = std::chrono::milliseconds(10000))
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (true) {
            if (auto event = assembler_.next()) {
                if (event->kind != labsim::tds::PacketEvent::Kind::Message)
                    return Got::Closed;
                *reply = std::move(event->payload);
                return Got::Reply;
            }
            if (begin_ < end_) {
                begin_ += assembler_.feed(buffer_ + begin_, end_ - begin_);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                    - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return Got::Silent;
            const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            if (n <= 0)
                return Got::Closed;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
    }

    // PRELOGIN and LOGIN7; true when the login was acknowledged.
    bool logIn(const std::string& user = "station", const std::string& password = "station")
    {
        Bytes reply;
        return send(labsim::tds::packet_type::PreLogin, preLoginPayload()) && read(&reply) == Got::Reply
            && send(labsim::tds::packet_type::Login7, login7Payload(user, password)) && read(&reply) == Got::Reply
            && finalDoneStatus(reply) == 0;
    }

    // The reply to one batch.
    Got query(const std::string& sql, Bytes* reply, std::size_t packetSize = 4096)
    {
        if (!send(labsim::tds::packet_type::SqlBatch, batchPayload(sql), packetSize))
            return Got::Closed;
        return read(reply);
    }

    // The reply holds an ERROR (or INFO) token with that number.
    static bool hasMessage(const Bytes& reply, std::int32_t number)
    {
        for (std::size_t i = 0; i + 7 <= reply.size(); ++i) {
            if ((reply[i] == 0xAA || reply[i] == 0xAB)
                && static_cast<std::int32_t>(reply[i + 3] | reply[i + 4] << 8 | reply[i + 5] << 16
                                             | static_cast<std::uint32_t>(reply[i + 6]) << 24)
                    == number)
                return true;
        }
        return false;
    }

    // The status of the reply's closing DONE token (-1 when it has none).
    static int finalDoneStatus(const Bytes& reply)
    {
        if (reply.size() < 13 || reply[reply.size() - 13] != 0xFD)
            return -1;
        return reply[reply.size() - 12] | reply[reply.size() - 11] << 8;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    labsim::tds::PacketAssembler assembler_{64u << 20};
    std::uint8_t buffer_[65536] = {};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

} // namespace TdsTest
