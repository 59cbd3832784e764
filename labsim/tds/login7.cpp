#include "tds/login7.h"

#include "tds/text_encoding.h"

#include <algorithm>

namespace labsim::tds {

namespace {

// The fixed part up to the texts' offsets (length, version, packet size,
// program version, pid, connection id, four flag bytes, time zone, LCID).
constexpr std::size_t kFixedHead = 36;
// The fixed part of a 7.0 / 7.1 login, and the least one of 7.2 and later.
constexpr std::size_t kFixed71 = 86;
constexpr std::size_t kFixed72 = 94;

} // namespace

void revealPassword(std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = static_cast<std::uint8_t>(data[i] ^ 0xA5);
        data[i] = static_cast<std::uint8_t>((b << 4) | (b >> 4));
    }
}

std::optional<Login7> parseLogin7(const Bytes& payload, std::string* problem)
{
    ByteReader reader(payload);
    Login7 login;
    const std::uint32_t length = reader.u32();
    login.tdsVersion = reader.u32();
    login.packetSize = reader.u32();
    reader.u32();  // client program version
    login.clientPid = reader.u32();
    if (reader.failed() || payload.size() < kFixed71) {
        *problem = "a LOGIN7 shorter than its fixed part";
        return std::nullopt;
    }
    if (length != payload.size()) {
        *problem = "a LOGIN7 whose length is not the message's";
        return std::nullopt;
    }
    // Versions are stated big-endian on the wire of LOGINACK but
    // little-endian here; 7.2 and later carry a longer fixed part.
    const bool tds72Plus = (login.tdsVersion >> 24) >= 0x72;
    if (tds72Plus && payload.size() < kFixed72) {
        *problem = "a LOGIN7 shorter than its fixed part";
        return std::nullopt;
    }

    ByteReader fields(payload.data() + kFixedHead, payload.size() - kFixedHead);
    std::string* targets[] = {&login.hostName, &login.userName, &login.password, &login.appName,
                              &login.serverName, nullptr /* extension */, &login.library, &login.language,
                              &login.database};
    for (std::string* target : targets) {
        const std::size_t offset = fields.u16();
        const std::size_t units = fields.u16();
        if (!target)
            continue;
        const std::size_t bytes = units * 2;
        if (offset > payload.size() || bytes > payload.size() - offset) {
            *problem = "a LOGIN7 text outside the message";
            return std::nullopt;
        }
        if (target == &login.password) {
            Bytes secret(payload.begin() + static_cast<std::ptrdiff_t>(offset),
                         payload.begin() + static_cast<std::ptrdiff_t>(offset + bytes));
            revealPassword(secret.data(), secret.size());
            *target = utf16ToUtf8(secret.data(), secret.size());
            std::fill(secret.begin(), secret.end(), 0);
        } else {
            *target = utf16ToUtf8(payload.data() + offset, bytes);
        }
    }
    return login;
}

} // namespace labsim::tds
