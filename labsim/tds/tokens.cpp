#include "tds/tokens.h"

#include "tds/text_encoding.h"

#include <algorithm>

namespace labsim::tds {

namespace {

// The longest prefix of `utf8` that is at most `maxUnits` UTF-16 units,
// cut at a character boundary.
std::string_view fitUnits(std::string_view utf8, std::size_t maxUnits)
{
    if (utf8.size() <= maxUnits)
        return utf8;  // never more units than bytes
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t cost = width == 4 ? 2 : 1;
        if (units + cost > maxUnits)
            break;
        units += cost;
        at = std::min(utf8.size(), at + width);
    }
    return utf8.substr(0, at);
}

} // namespace

void putBVarChar(ByteWriter& out, std::string_view utf8)
{
    const std::string_view fitted = fitUnits(utf8, 0xFF);
    out.u8(static_cast<std::uint8_t>(utf16Units(fitted)));
    appendUtf16(out, fitted);
}

void putUsVarChar(ByteWriter& out, std::string_view utf8)
{
    const std::string_view fitted = fitUnits(utf8, 0xFFFF / 2);
    out.u16(static_cast<std::uint16_t>(utf16Units(fitted)));
    appendUtf16(out, fitted);
}

void putMessage(ByteWriter& out, const ServerMessage& message, std::string_view serverName)
{
    out.u8(message.severity > 10 ? token::Error : token::Info);
    const std::size_t lengthAt = out.size();
    out.u16(0);
    out.i32(message.number);
    out.u8(message.state);
    out.u8(message.severity);
    putUsVarChar(out, message.text);
    putBVarChar(out, serverName);
    putBVarChar(out, message.procedure);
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
