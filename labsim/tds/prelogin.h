#pragma once

// The PRELOGIN exchange that opens a connection: the client states its
// version, whether it wants encryption, the instance it means, its thread and
// whether it wants MARS; the server answers its own.

#include "tds/bytes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace labsim::tds {

namespace encryption {
constexpr std::uint8_t Off = 0x00;     // only the login is encrypted
constexpr std::uint8_t On = 0x01;      // everything is encrypted
constexpr std::uint8_t NotSupported = 0x02;
constexpr std::uint8_t Required = 0x03;
} // namespace encryption

struct PreLoginRequest {
    std::uint8_t encryption = encryption::NotSupported;  // what the client asked for
    bool mars = false;
    std::uint32_t version = 0;  // the client's library version, big-endian as sent
};

// Reads the client's options. nullopt when an option's offset or length lies
// outside the message, or the list has no terminator.
std::optional<PreLoginRequest> parsePreLogin(const Bytes& payload, std::string* problem);

// The server's answer: its version, the encryption it settled on, no
// instance failure, no thread id, MARS off.
Bytes preLoginReply(std::uint8_t encryptionAnswer);

} // namespace labsim::tds
