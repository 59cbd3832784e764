#pragma once

// The LOGIN7 message: a fixed part with numbers and flags, then offset /
// length pairs (lengths in UTF-16 units) pointing at the login's texts inside
// the same message. The password is obfuscated: each byte's halves swapped
// and XORed with 0xA5.

#include "tds/bytes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace labsim::tds {

// Protocol versions as the client and the server state them.
constexpr std::uint32_t kTds72 = 0x72090002;
constexpr std::uint32_t kTds73 = 0x730B0003;
constexpr std::uint32_t kTds74 = 0x74000004;

struct Login7 {
    std::uint32_t tdsVersion = 0;
    std::uint32_t packetSize = 0;  // what the client asks for; 0 = the server's choice
    std::uint32_t clientPid = 0;
    std::string hostName;
    std::string userName;
    std::string password;  // de-obfuscated; wipe after use
    std::string appName;
    std::string serverName;
    std::string library;
    std::string language;
    std::string database;
};

// Reads a LOGIN7 message. nullopt with *problem when the message is shorter
// than its fixed part, states another length than it has, or a text lies
// outside it.
std::optional<Login7> parseLogin7(const Bytes& payload, std::string* problem);

// Undoes the password's obfuscation in place (bytes of UTF-16LE text).
void revealPassword(std::uint8_t* data, std::size_t size);

} // namespace labsim::tds
