/*
 * Reads and writes the PRELOGIN option table. In that table each entry is a token followed by a
 * big-endian offset and length pointing into the same payload, and a terminator byte ends it.
 * parsePreLogin() walks the table and keeps only the encryption, MARS and version values.
 * preLoginReply() writes the table first and then the values back to back, in the same order.
 */
#include "tds/prelogin.h"

#include <vector>

namespace labsim::tds {

namespace {

namespace option {
constexpr std::uint8_t Version = 0x00;
constexpr std::uint8_t Encryption = 0x01;
constexpr std::uint8_t InstOpt = 0x02;
constexpr std::uint8_t ThreadId = 0x03;
constexpr std::uint8_t Mars = 0x04;
constexpr std::uint8_t Terminator = 0xFF;
} // namespace option

// The server version the reply states: 16.0.1000.
constexpr std::uint8_t kServerVersion[6] = {16, 0, 0x03, 0xE8, 0, 0};

} // namespace

std::optional<PreLoginRequest> parsePreLogin(const Bytes& payload, std::string* problem)
{
    PreLoginRequest request;
    ByteReader reader(payload);
    while (true) {
        // Running out of bytes before the 0xFF token means the table has no terminator.
        const std::uint8_t token = reader.u8();
        if (reader.failed()) {
            *problem = "PRELOGIN options without a terminator";
            return std::nullopt;
        }
        if (token == option::Terminator)
            break;
        const std::size_t offset = reader.u16be();
        const std::size_t length = reader.u16be();
        // The check is written as length > size - offset, and only after offset ≤ size is known,
        // so the sum offset + length is never formed and cannot overflow.
        if (reader.failed() || offset > payload.size() || length > payload.size() - offset) {
            *problem = "a PRELOGIN option outside the message";
            return std::nullopt;
        }
        const std::uint8_t* value = payload.data() + offset;
        // Options whose values are too short, and any other tokens, are skipped. A repeated token
        // overwrites the earlier value.
        if (token == option::Encryption && length >= 1)
            request.encryption = value[0];
        else if (token == option::Mars && length >= 1)
            request.mars = value[0] != 0;
        else if (token == option::Version && length >= 4)
            request.version = static_cast<std::uint32_t>(value[0] << 24 | value[1] << 16 | value[2] << 8 | value[3]);
    }
    return request;
}

Bytes preLoginReply(std::uint8_t encryptionAnswer)
{
    struct Option {
        std::uint8_t token;
        std::vector<std::uint8_t> value;
    };
    const std::vector<Option> options = {
        {option::Version, {std::begin(kServerVersion), std::end(kServerVersion)}},
        {option::Encryption, {encryptionAnswer}},
        {option::InstOpt, {0}},
        {option::ThreadId, {}},
        {option::Mars, {0}},
    };
    ByteWriter out;
    // Each table entry takes 5 bytes (the token and two u16 fields) and the terminator takes 1, so
    // with 5 options the values start at 26. Version occupies 26–31, encryption 32, instance 33,
    // thread id 34 with length 0, and MARS also 34. The reply is 35 bytes in total.
    std::size_t offset = options.size() * 5 + 1;
    for (const Option& o : options) {
        out.u8(o.token);
        out.u16be(static_cast<std::uint16_t>(offset));
        out.u16be(static_cast<std::uint16_t>(o.value.size()));
        offset += o.value.size();
    }
    out.u8(option::Terminator);
    // Values are appended in table order, which is what makes the offsets computed above correct.
    for (const Option& o : options)
        out.append(o.value.data(), o.value.size());
    return out.take();
}

} // namespace labsim::tds
