/*
 * Builds the bytes of one RPC request payload for tests that write to the socket themselves. Each
 * constructor first writes the header block, then names the procedure by number or by name. Each
 * parameter method then appends a name, a status byte and that type's bytes in call order, and
 * returns the writer so calls chain. take() ends the chain and hands back the payload.
 */
#pragma once

// A remote procedure call as a client library writes it, for raw-socket
// tests: ALL_HEADERS, the procedure by number or name, then typed
// parameters.

#include "tds_test_client.h"

#include <cstdint>
#include <string>

namespace TdsTest {

// An RPC's parameters as a client library writes them.
class RpcWriter {
public:
    // By the server's procedure number, or by name.
    explicit RpcWriter(std::uint16_t id)
    {
        headers();
        // In the number form, 0xFFFF goes where the name's length would go, and the procedure
        // number follows it.
        out_.u16(0xFFFF);
        out_.u16(id);
        out_.u16(0);
    }
    explicit RpcWriter(const std::string& name)
    {
        headers();
        ByteWriter encoded;
        const std::size_t units = labsim::tds::appendUtf16(encoded, name);
        // In the name form, the length counts UTF-16 code units, not bytes.
        out_.u16(static_cast<std::uint16_t>(units));
        out_.append(encoded.bytes());
        out_.u16(0);
    }

    RpcWriter& nvarchar(const std::string& name, const std::string& value, bool output = false)
    {
        start(name, output);
        ByteWriter encoded;
        labsim::tds::appendUtf16(encoded, value);
        out_.u8(0xE7);
        out_.u16(8000);
        collation();
        // This length is in bytes: "süß" is 3 code units and so 6 bytes.
        out_.u16(static_cast<std::uint16_t>(encoded.size()));
        out_.append(encoded.bytes());
        return *this;
    }
    // A varchar value's bytes as sent, in the collation given (5 bytes) or
    // the server's own (SQL_Latin1_General_CP1_CI_AS).
    RpcWriter& varchar(const std::string& name, const std::string& latin1, const Bytes& collationBytes = {})
    {
        start(name);
        out_.u8(0xA7);
        out_.u16(8000);
        if (collationBytes.empty())
            collation();
        else
            out_.append(collationBytes);
        // The bytes go out unchanged, so the server reads them in the collation written before
        // them.
        out_.u16(static_cast<std::uint16_t>(latin1.size()));
        out_.append(reinterpret_cast<const std::uint8_t*>(latin1.data()), latin1.size());
        return *this;
    }
    RpcWriter& intN(const std::string& name, std::int64_t value, std::uint8_t size, bool output = false)
    {
        start(name, output);
        out_.u8(0x26);
        // The size is written twice, once as the declared length and once as this value's length,
        // both from `size`.
        out_.u8(size);
        out_.u8(size);
        // The value goes out low byte first: 7 at size 4 is 07 00 00 00, and a negative value
        // sends its two's-complement low bytes.
        for (int b = 0; b < size; ++b)
            out_.u8(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * b)));
        return *this;
    }
    RpcWriter& nullInt(const std::string& name)
    {
        start(name);
        out_.u8(0x26);
        out_.u8(4);
        // A value length of 0 with no value bytes makes the parameter null.
        out_.u8(0);
        return *this;
    }
    RpcWriter& bit(const std::string& name, bool value)
    {
        start(name);
        out_.u8(0x68);
        out_.u8(1);
        out_.u8(1);
        out_.u8(value ? 1 : 0);
        return *this;
    }
    // decimal(9, 2) of `hundredths`.
    RpcWriter& decimal(const std::string& name, std::int64_t hundredths)
    {
        start(name);
        out_.u8(0x6A);
        out_.u8(5);
        out_.u8(9);
        out_.u8(2);
        out_.u8(5);
        // The sign byte is 1 for zero and positive values and 0 for negative ones. The magnitude
        // follows, so 1250 is sent as 12.50.
        out_.u8(hundredths < 0 ? 0 : 1);
        out_.u32(static_cast<std::uint32_t>(hundredths < 0 ? -hundredths : hundredths));
        return *this;
    }
    RpcWriter& datetime(const std::string& name, std::int32_t days, std::uint32_t ticks)
    {
        start(name);
        out_.u8(0x6F);
        out_.u8(8);
        out_.u8(8);
        // Days and ticks go out as given; the caller works them out.
        out_.i32(days);
        out_.u32(ticks);
        return *this;
    }
    // A parameter's type and value bytes as given, right or wrong.
    RpcWriter& raw(const std::string& name, const Bytes& typeAndValue, bool output = false)
    {
        start(name, output);
        out_.append(typeAndValue);
        return *this;
    }
    Bytes take() { return out_.take(); }

private:
    void headers()
    {
        out_.u32(22);
        out_.u32(18);
        out_.u16(2);
        out_.u64(0);
        out_.u32(1);
    }
    void collation()
    {
        for (std::uint8_t b : {0x09, 0x04, 0xD0, 0x00, 0x34})
            out_.u8(b);
    }
    void start(const std::string& name, bool output = false)
    {
        ByteWriter encoded;
        const std::size_t units = labsim::tds::appendUtf16(encoded, name);
        // The name's length is one byte of UTF-16 units, so an empty name sends just 0. The status
        // byte after the name is 1 only for output parameters.
        out_.u8(static_cast<std::uint8_t>(units));
        out_.append(encoded.bytes());
        out_.u8(output ? 1 : 0);
    }
    ByteWriter out_;
};

} // namespace TdsTest
