/*
 * Couples one transport with a PacketAssembler. read() feeds bytes held in buffer_ (from begin_ to
 * end_) into the assembler and pulls more from the transport only while no event is ready. send()
 * and sendPart() frame outgoing payloads at packetSize_. Bytes read but not yet fed stay in
 * buffer_ between calls, which is why holdsInput() must be false before the transport is swapped.
 */
#include "tds/message_channel.h"

#include <algorithm>

namespace labsim::tds {

MessageChannel::MessageChannel(std::unique_ptr<ByteTransport> transport, std::size_t maxMessageBytes)
    : transport_(std::move(transport)), assembler_(maxMessageBytes)
{
}

MessageChannel::Outcome MessageChannel::read(PacketEvent* event, Clock::time_point deadline)
{
    while (true) {
        // feed() stops after a complete event, so any bytes after it stay in the buffer for the
        // next read().
        if (begin_ < end_)
            begin_ += assembler_.feed(buffer_ + begin_, end_ - begin_);
        if (auto ready = assembler_.next()) {
            *event = std::move(*ready);
            return Outcome::Event;
        }
        // -1 is handed to the transport when there is no deadline.
        std::chrono::milliseconds wait{-1};
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return Outcome::TimedOut;
            wait = left;
        }
        std::size_t got = 0;
        switch (transport_->read(buffer_, sizeof buffer_, &got, wait)) {
        case ReadStatus::Data:
            // The new bytes replace the buffer and are fed to the assembler on the next pass of
            // the loop.
            begin_ = 0;
            end_ = got;
            break;
        case ReadStatus::TimedOut:
            return Outcome::TimedOut;
        case ReadStatus::Closed:
        // A closed transport and a failed transport both end the channel the same way.
        case ReadStatus::Failed:
            return Outcome::Closed;
        }
    }
}

bool MessageChannel::send(std::uint8_t type, const Bytes& payload)
{
    const Bytes framed = framePackets(type, payload, packetSize_, channelNumber_);
    return transport_->write(framed.data(), framed.size());
}

bool MessageChannel::sendPart(std::uint8_t type, ByteWriter& out, bool last, Part* part)
{
    // Only whole packets are sent mid-message. Example at packet size 4096 (room 4088): 10000 held
    // bytes and not last send 8176 bytes in two packets, and 1824 bytes stay in out.
    const std::size_t room = packetSize_ - kHeaderSize;
    const std::size_t whole = last ? out.size() : out.size() / room * room;
    // Less than one packet held and more to come: nothing is sent, and part keeps its state.
    if (whole == 0 && !last)
        return true;
    const Bytes framed = framePart(type, out.bytes().data(), whole, packetSize_, channelNumber_, last, &part->number);
    out.dropFront(whole);
    part->started = true;
    return transport_->write(framed.data(), framed.size());
}

void MessageChannel::setPacketSize(std::size_t bytes)
{
    // Out-of-range requests are pulled into range: 100 becomes 512 and 40000 becomes 32767.
    packetSize_ = std::clamp(bytes, kMinPacketSize, kMaxPacketSize);
    // A client sends in the packet size it asked for at most; one that
    // keeps to the default before the answer arrived is taken too.
    assembler_.setPacketLimit(std::max(packetSize_, kDefaultPacketSize));
}

} // namespace labsim::tds
