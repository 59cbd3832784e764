// Feeds arbitrary bytes to the network server's readers: the packet
// assembler (in pieces of varying size, as a socket hands them out), the
// PRELOGIN and LOGIN7 parsers, a remote procedure call's reader (names,
// types, values and sp_executesql's declarations) and a batch's headers and
// text, both on the
// messages the assembler finds and on the raw input. Built as a libFuzzer
// target with -DSTATION_FUZZ=ON (clang); the corpus test links the same
// entry point into a GoogleTest program. Inputs up to 64 KiB.

#include "tds/bytes.h"
#include "tds/login7.h"
#include "tds/packet.h"
#include "tds/prelogin.h"
#include "tds/rpc_request.h"
#include "tds/text_encoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kMessageLimit = 16 * 1024;

void readMessage(std::uint8_t type, const labsim::tds::Bytes& payload)
{
    std::string problem;
    if (type == labsim::tds::packet_type::PreLogin) {
        (void)labsim::tds::parsePreLogin(payload, &problem);
    } else if (type == labsim::tds::packet_type::Login7) {
        (void)labsim::tds::parseLogin7(payload, &problem);
    } else if (type == labsim::tds::packet_type::Rpc) {
        labsim::Diagnostic diagnostic;
        if (const auto call = labsim::tds::parseRpc(payload, &diagnostic)) {
            for (const labsim::tds::RpcParameter& parameter : call->parameters) {
                if (parameter.value) {
                    if (const auto* text = std::get_if<std::string>(&*parameter.value))
                        (void)labsim::tds::declaredNames(*text);
                }
            }
        }
    } else if (type == labsim::tds::packet_type::SqlBatch) {
        labsim::tds::ByteReader reader(payload);
        const std::uint32_t headers = reader.u32();
        if (!reader.failed() && headers >= 4 && headers <= payload.size()) {
            const std::string text = labsim::tds::utf16ToUtf8(payload.data() + headers, payload.size() - headers);
            // Text that came from UTF-16 goes back and forth unchanged.
            labsim::tds::ByteWriter again;
            labsim::tds::appendUtf16(again, text);
            if (labsim::tds::utf16ToUtf8(again.bytes().data(), again.size()) != text)
                std::abort();
            (void)labsim::tds::utf8ToCp1252(text);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets how many bytes each read hands the assembler.
    const std::size_t piece = 1 + data[0] % 64;
    labsim::tds::PacketAssembler assembler(kMessageLimit);
    std::size_t at = 1;
    bool broken = false;
    while (at < size && !broken) {
        const std::size_t end = std::min(size, at + piece);
        while (at < end && !broken) {
            const std::size_t used = assembler.feed(data + at, end - at);
            at += used;
            while (auto event = assembler.next()) {
                if (event->kind == labsim::tds::PacketEvent::Kind::Malformed) {
                    broken = true;
                } else if (event->kind == labsim::tds::PacketEvent::Kind::Message) {
                    if (event->payload.size() > kMessageLimit)
                        std::abort();  // the limit holds
                    readMessage(event->type, event->payload);
                }
            }
            if (used == 0 && !broken)
                std::abort();  // the assembler must make progress
        }
    }
    // The parsers on the raw bytes, without framing.
    const labsim::tds::Bytes raw(data + 1, data + size);
    readMessage(labsim::tds::packet_type::PreLogin, raw);
    readMessage(labsim::tds::packet_type::Login7, raw);
    readMessage(labsim::tds::packet_type::Rpc, raw);
    readMessage(labsim::tds::packet_type::SqlBatch, raw);
    return 0;
}
