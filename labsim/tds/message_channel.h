#pragma once

// Whole messages read from, and written to, one client's transport.

#include "tds/packet.h"
#include "tds/transport.h"

#include <chrono>
#include <memory>
#include <optional>

namespace labsim::tds {

class MessageChannel {
public:
    using Clock = std::chrono::steady_clock;

    MessageChannel(std::unique_ptr<ByteTransport> transport, std::size_t maxMessageBytes);

    enum class Outcome { Event, Closed, TimedOut };

    // The next packet event, waiting until `deadline` at most
    // (Clock::time_point::max() waits without limit).
    Outcome read(PacketEvent* event, Clock::time_point deadline);

    // Sends a message in packets of the negotiated size; false when the
    // client is gone or stopped taking bytes.
    bool send(std::uint8_t type, const Bytes& payload);

    // Sends the whole packets `out` holds of a message still being made
    // (all of it, the last packet closing the message, when `last`), and
    // drops what was sent from `out`. Packet numbers go on from the message's
    // earlier parts; `started` says whether any part was sent.
    struct Part {
        std::uint8_t number = 1;
        bool started = false;
    };
    bool sendPart(std::uint8_t type, ByteWriter& out, bool last, Part* part);

    void setPacketSize(std::size_t bytes);
    void setMessageLimit(std::size_t bytes) { assembler_.setMessageLimit(bytes); }
    std::size_t packetSize() const { return packetSize_; }
    void setChannelNumber(std::uint16_t number) { channelNumber_ = number; }

    ByteTransport& transport() { return *transport_; }
    // Swaps the transport (an encrypted stream in place of the plain one).
    // Only between messages: no bytes may be held back.
    std::unique_ptr<ByteTransport> takeTransport() { return std::move(transport_); }
    void setTransport(std::unique_ptr<ByteTransport> transport) { transport_ = std::move(transport); }
    bool holdsInput() const { return begin_ < end_ || assembler_.midMessage(); }

private:
    std::unique_ptr<ByteTransport> transport_;
    PacketAssembler assembler_;
    std::uint8_t buffer_[16384] = {};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t packetSize_ = kDefaultPacketSize;
    std::uint16_t channelNumber_ = 0;
};

} // namespace labsim::tds
