/*
 * Converts between a byte stream and messages in both directions. PacketAssembler is a state
 * machine: header bytes collect in header_ and are checked, then body bytes are appended to
 * payload_ until a packet marked end-of-message completes the message. Each completed or failed
 * message is parked in ready_, one at a time, until next() takes it. framePart() goes the other
 * way, cutting bytes into headed packets and carrying the packet number through *number so that
 * successive parts continue one sequence.
 */
#include "tds/packet.h"

#include <algorithm>

namespace labsim::tds {

std::size_t PacketAssembler::feed(const std::uint8_t* data, std::size_t size)
{
    std::size_t used = 0;
    // Stops while an event waits in ready_, so the caller must call next() before more bytes are
    // taken. Once broken_ is set, no further bytes are ever consumed.
    while (used < size && !ready_ && !broken_) {
        if (headerFill_ < kHeaderSize) {
            const std::size_t take = std::min(kHeaderSize - headerFill_, size - used);
            std::copy_n(data + used, take, header_ + headerFill_);
            headerFill_ += take;
            used += take;
            // The header was split across reads; the next feed() resumes filling it at
            // headerFill_.
            if (headerFill_ < kHeaderSize)
                break;
            // Bytes 2 and 3 hold the big-endian total length, which includes the 8 header bytes.
            // For example, 0x10 0x00 gives 4096, a body of 4088.
            const std::size_t length = static_cast<std::size_t>(header_[2] << 8 | header_[3]);
            const std::uint8_t type = header_[0];
            if (length < kHeaderSize) {
                fail("a packet shorter than its header");
                break;
            }
            if (length > packetLimit_) {
                fail("a packet longer than the packet size");
                break;
            }
            if (inMessage_ && type != messageType_) {
                fail("a packet of another type inside a message");
                break;
            }
            // The first packet of a message fixes its type and starts an empty payload.
            if (!inMessage_) {
                inMessage_ = true;
                messageType_ = type;
                dropping_ = false;
                payload_.clear();
            }
            bodyLeft_ = length - kHeaderSize;
            // A header-only packet has no body to wait for, so it may end the message at once.
            if (bodyLeft_ == 0)
                finishPacket();
            continue;
        }
        const std::size_t take = std::min(bodyLeft_, size - used);
        if (!dropping_) {
            // Past the limit the payload is freed and the remaining bodies are skipped until
            // end-of-message, so memory stays near the limit. Example with a 1000-byte limit:
            // holding 900 bytes, a 200-byte body switches to dropping.
            if (payload_.size() + take > maxMessage_) {
                dropping_ = true;
                Bytes().swap(payload_);
            } else {
                payload_.insert(payload_.end(), data + used, data + used + take);
            }
        }
        used += take;
        bodyLeft_ -= take;
        if (bodyLeft_ == 0)
            finishPacket();
    }
    return used;
}

void PacketAssembler::finishPacket()
{
    headerFill_ = 0;
    // Resetting headerFill_ makes the next byte start a new header; packets that do not end the
    // message return here.
    if (!(header_[1] & kStatusEndOfMessage))
        return;
    inMessage_ = false;
    PacketEvent event;
    event.type = messageType_;
    if (header_[1] & kStatusIgnore) {
        // The client withdrew the message (a request cancelled while it was
        // being sent); it still waits for an answer to it.
        event.kind = PacketEvent::Kind::Withdrawn;
        // Withdrawn messages carry no payload, so the memory is freed right away.
        Bytes().swap(payload_);
    } else if (dropping_) {
        event.kind = PacketEvent::Kind::TooLarge;
    } else {
        event.payload = std::move(payload_);
    }
    // payload_ may have been moved from; clear() leaves it in a known empty state for the next
    // message.
    payload_.clear();
    dropping_ = false;
    ready_ = std::move(event);
}

void PacketAssembler::fail(std::string problem)
{
    broken_ = true;
    PacketEvent event;
    event.kind = PacketEvent::Kind::Malformed;
    event.problem = std::move(problem);
    Bytes().swap(payload_);
    ready_ = std::move(event);
}

std::optional<PacketEvent> PacketAssembler::next()
{
    // ready_ is emptied, so each event is handed out once; a second call returns nullopt.
    std::optional<PacketEvent> event = std::move(ready_);
    ready_.reset();
    return event;
}

Bytes framePackets(std::uint8_t type, const Bytes& payload, std::size_t packetSize, std::uint16_t channel)
{
    // A whole message always numbers its packets from 1.
    std::uint8_t number = 1;
    return framePart(type, payload.data(), payload.size(), packetSize, channel, true, &number);
}

Bytes framePart(std::uint8_t type, const std::uint8_t* data, std::size_t size, std::size_t packetSize,
                std::uint16_t channel, bool last, std::uint8_t* number)
{
    // A packet size below the minimum is raised to it. The default 4096 leaves 4088 payload bytes
    // per packet.
    const std::size_t room = std::max<std::size_t>(packetSize, kMinPacketSize) - kHeaderSize;
    Bytes out;
    // Reserves room for the payload plus one header per packet, with one header to spare.
    out.reserve(size + (size / room + 1) * kHeaderSize);
    std::size_t at = 0;
    // do-while emits at least one packet, so an empty payload still yields a header-only packet,
    // marked end-of-message when last.
    do {
        const std::size_t take = std::min(room, size - at);
        const bool end = last && at + take == size;
        const std::size_t length = take + kHeaderSize;
        out.push_back(type);
        // Only the packet that finishes the data of the last part carries end-of-message.
        out.push_back(end ? kStatusEndOfMessage : 0);
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(channel >> 8));
        out.push_back(static_cast<std::uint8_t>(channel));
        // The number is a uint8_t, so after 255 it wraps to 0.
        out.push_back((*number)++);
        // The window byte is always sent as zero.
        out.push_back(0);
        out.insert(out.end(), data + at, data + at + take);
        at += take;
    } while (at < size);
    return out;
}

} // namespace labsim::tds
