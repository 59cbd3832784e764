#pragma once

// The tokens of the server's replies that carry no result columns: login
// acknowledgement, environment changes, messages and the DONE family.

#include "tds/bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace labsim::tds {

namespace token {
constexpr std::uint8_t ReturnStatus = 0x79;
constexpr std::uint8_t ColMetadata = 0x81;
constexpr std::uint8_t Error = 0xAA;
constexpr std::uint8_t Info = 0xAB;
constexpr std::uint8_t LoginAck = 0xAD;
constexpr std::uint8_t Row = 0xD1;
constexpr std::uint8_t NbcRow = 0xD2;
constexpr std::uint8_t EnvChange = 0xE3;
constexpr std::uint8_t Done = 0xFD;
constexpr std::uint8_t DoneProc = 0xFE;
constexpr std::uint8_t DoneInProc = 0xFF;
} // namespace token

namespace done_status {
constexpr std::uint16_t Final = 0x0000;
constexpr std::uint16_t More = 0x0001;
constexpr std::uint16_t Error = 0x0002;
constexpr std::uint16_t Count = 0x0010;
constexpr std::uint16_t Attention = 0x0020;
constexpr std::uint16_t ServerError = 0x0100;
} // namespace done_status

// The collation the server's text columns and the session have:
// Latin1 general, case-insensitive, accent-sensitive, code page 1252.
inline constexpr std::uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

// A text with a one-byte (B_VARCHAR) or two-byte (US_VARCHAR) length in
// UTF-16 units, cut to what the length can state.
void putBVarChar(ByteWriter& out, std::string_view utf8);
void putUsVarChar(ByteWriter& out, std::string_view utf8);

// An ERROR (class above 10) or INFO message.
struct ServerMessage {
    std::int32_t number = 0;
    std::uint8_t state = 1;
    std::uint8_t severity = 0;  // the class: 0..10 informational, 11..16 user errors
    std::string text;
    std::string procedure;
    std::int32_t line = 1;
};
void putMessage(ByteWriter& out, const ServerMessage& message, std::string_view serverName);

void putEnvChange(ByteWriter& out, std::uint8_t type, std::string_view newValue, std::string_view oldValue);
void putCollationChange(ByteWriter& out);
void putLoginAck(ByteWriter& out, std::uint32_t tdsVersion, std::string_view programName);
void putDone(ByteWriter& out, std::uint8_t kind, std::uint16_t status, std::uint64_t rowCount,
             std::uint16_t command = 0);
void putReturnStatus(ByteWriter& out, std::int32_t status);

namespace env_type {
constexpr std::uint8_t Database = 1;
constexpr std::uint8_t Language = 2;
constexpr std::uint8_t PacketSize = 4;
constexpr std::uint8_t Collation = 7;
} // namespace env_type

} // namespace labsim::tds
