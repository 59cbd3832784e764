#pragma once

// The protocol's packets: an 8-byte header (type, status, big-endian length
// including the header, channel, packet number, window) and up to the
// negotiated packet size in all. A message is one or more packets of the same
// type, the last one marked end-of-message.

#include "tds/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace labsim::tds {

namespace packet_type {
constexpr std::uint8_t SqlBatch = 0x01;
constexpr std::uint8_t Rpc = 0x03;
constexpr std::uint8_t Reply = 0x04;
constexpr std::uint8_t Attention = 0x06;
constexpr std::uint8_t BulkLoad = 0x07;
constexpr std::uint8_t TransactionManager = 0x0E;
constexpr std::uint8_t Login7 = 0x10;
constexpr std::uint8_t Sspi = 0x11;
constexpr std::uint8_t PreLogin = 0x12;
} // namespace packet_type

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint8_t kStatusEndOfMessage = 0x01;
constexpr std::uint8_t kStatusIgnore = 0x02;

// Packet sizes a client may ask for, and the one used until login settles it.
constexpr std::size_t kMinPacketSize = 512;
constexpr std::size_t kMaxPacketSize = 32767;
constexpr std::size_t kDefaultPacketSize = 4096;

// What the assembler found in the bytes fed to it.
struct PacketEvent {
    enum class Kind {
        Message,   // a whole message: type and payload
        TooLarge,  // a message longer than the limit, read to its end and dropped
        Malformed, // the stream is not packets: the connection must close
        Withdrawn, // the client ended the message with IGNORE: no payload, answered with DONE alone
    };
    Kind kind = Kind::Message;
    std::uint8_t type = 0;
    Bytes payload;
    std::string problem;  // for Malformed
};

// Cuts a byte stream into messages. Never holds more than the message limit
// plus one packet: a longer message is drained and reported as TooLarge.
class PacketAssembler {
public:
    explicit PacketAssembler(std::size_t maxMessageBytes) : maxMessage_(maxMessageBytes) {}

    // The largest packet accepted from the client. Before the login has
    // settled it any size the header can state is taken, since clients send
    // their first packets in sizes of their own.
    void setPacketLimit(std::size_t bytes) { packetLimit_ = bytes; }
    void setMessageLimit(std::size_t bytes) { maxMessage_ = bytes; }

    // Consumes up to `size` bytes and answers how many it took; it stops
    // after a complete event, which next() then hands out.
    std::size_t feed(const std::uint8_t* data, std::size_t size);

    // The event completed by feed(), once.
    std::optional<PacketEvent> next();

    // True while part of a packet or message has been read.
    bool midMessage() const { return headerFill_ > 0 || inMessage_; }

private:
    void finishPacket();
    void fail(std::string problem);

    std::size_t maxMessage_;
    std::size_t packetLimit_ = 0xFFFF;
    std::uint8_t header_[kHeaderSize] = {};
    std::size_t headerFill_ = 0;
    std::size_t bodyLeft_ = 0;
    bool inMessage_ = false;
    bool dropping_ = false;
    bool broken_ = false;
    std::uint8_t messageType_ = 0;
    Bytes payload_;
    std::optional<PacketEvent> ready_;
};

// Splits a message into packets of at most `packetSize` bytes, each with its
// header; the last marked end-of-message.
Bytes framePackets(std::uint8_t type, const Bytes& payload, std::size_t packetSize, std::uint16_t channel = 0);

// The same for part of a message sent before the rest is made: `size` bytes
// in packets, the last marked end-of-message only when `last`. `number`
// carries the packet numbers on from one part to the next.
Bytes framePart(std::uint8_t type, const std::uint8_t* data, std::size_t size, std::size_t packetSize,
                std::uint16_t channel, bool last, std::uint8_t* number);

} // namespace labsim::tds
