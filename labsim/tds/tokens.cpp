#include "tds/tokens.h"

#include "tds/text_encoding.h"


namespace labsim::tds {

namespace {

// Writes `utf8` as UTF-16LE, cut to at most `maxUnits` units (never
// between the halves of a surrogate pair), after its length in units in
// `lengthBytes` (1 or 2) bytes. The length is counted from what is written,
// so a malformed sequence (one U+FFFD for each) cannot make it wrong.
std::size_t putText(ByteWriter& out, std::string_view utf8, std::size_t maxUnits, int lengthBytes)
{
    ByteWriter encoded;
    std::size_t units = appendUtf16(encoded, utf8);
    const Bytes& bytes = encoded.bytes();
    if (units > maxUnits) {
        units = maxUnits;
        const unsigned last = units > 0 ? bytes[2 * units - 2] | bytes[2 * units - 1] << 8 : 0;
        if (last >= 0xD800 && last <= 0xDBFF)
            --units;
    }
    if (lengthBytes == 1)
        out.u8(static_cast<std::uint8_t>(units));
    else
        out.u16(static_cast<std::uint16_t>(units));
    out.append(bytes.data(), 2 * units);
    return units;
}

} // namespace

void putBVarChar(ByteWriter& out, std::string_view utf8)
{
    putText(out, utf8, 0xFF, 1);
}

void putUsVarChar(ByteWriter& out, std::string_view utf8)
{
    putText(out, utf8, 0xFFFF / 2, 2);
}

void putMessage(ByteWriter& out, const ServerMessage& message, std::string_view serverName)
{
    out.u8(message.severity > 10 ? token::Error : token::Info);
    const std::size_t lengthAt = out.size();
    out.u16(0);
    out.i32(message.number);
    out.u8(message.state);
    out.u8(message.severity);
    // The token's own length has 16 bits: the text gets what the server's
    // and procedure's names (written after it) and the fixed fields leave.
    ByteWriter names;
    putBVarChar(names, serverName);
    putBVarChar(names, message.procedure);
    constexpr std::size_t kFixed = 4 + 1 + 1 + 2 + 4;  // number, state, class, text length, line
    const std::size_t textUnits = (0xFFFF - kFixed - names.size()) / 2;
    putText(out, message.text, textUnits, 2);
    out.append(names.bytes());
    out.i32(message.line);
    out.patchU16(lengthAt, static_cast<std::uint16_t>(out.size() - lengthAt - 2));
}

void putEnvChange(ByteWriter& out, std::uint8_t type, std::string_view newValue, std::string_view oldValue)
{
    out.u8(token::EnvChange);
    const std::size_t lengthAt = out.size();
    out.u16(0);
    out.u8(type);
    putBVarChar(out, newValue);
    putBVarChar(out, oldValue);
    out.patchU16(lengthAt, static_cast<std::uint16_t>(out.size() - lengthAt - 2));
}

void putCollationChange(ByteWriter& out)
{
    out.u8(token::EnvChange);
    out.u16(1 + 1 + sizeof kCollation + 1);
    out.u8(env_type::Collation);
    out.u8(sizeof kCollation);
    out.append(kCollation, sizeof kCollation);
    out.u8(0);
}

void putLoginAck(ByteWriter& out, std::uint32_t tdsVersion, std::string_view programName)
{
    out.u8(token::LoginAck);
    const std::size_t lengthAt = out.size();
    out.u16(0);
    out.u8(1);  // the T-SQL interface
    // The version is stated big-endian here.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.u8(static_cast<std::uint8_t>(tdsVersion >> shift));
    putBVarChar(out, programName);
    // The server's version: 16.0.1000.
    out.u8(16);
    out.u8(0);
    out.u8(0x03);
    out.u8(0xE8);
    out.patchU16(lengthAt, static_cast<std::uint16_t>(out.size() - lengthAt - 2));
}

void putDone(ByteWriter& out, std::uint8_t kind, std::uint16_t status, std::uint64_t rowCount, std::uint16_t command)
{
    out.u8(kind);
    out.u16(status);
    out.u16(command);
    out.u64(rowCount);
}

void putReturnStatus(ByteWriter& out, std::int32_t status)
{
    out.u8(token::ReturnStatus);
    out.i32(status);
}

} // namespace labsim::tds
