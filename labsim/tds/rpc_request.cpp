/*
 * Decodes an RPC request and the parameter declarations that go with it. parseRpc() skips the
 * headers by their stated length, reads a procedure name or id, then reads parameters until the
 * payload ends. Each parameter's type info and value go through readValue(), which turns the wire
 * type into a Cell (null, integer, double or text). Output parameters also keep their raw
 * type-and-value bytes. Date and time types are rendered as text by datetimeText(). declared()
 * reads a declaration list with the core tokenizer, and the two public helpers pick names from it.
 */
#include "tds/rpc_request.h"

#include "core/statement.h"
#include "tds/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace labsim::tds {

namespace {

namespace type {
constexpr std::uint8_t Null = 0x1F;
constexpr std::uint8_t Int1 = 0x30;
constexpr std::uint8_t Bit = 0x32;
constexpr std::uint8_t Int2 = 0x34;
constexpr std::uint8_t Int4 = 0x38;
constexpr std::uint8_t DateTim4 = 0x3A;
constexpr std::uint8_t Flt4 = 0x3B;
constexpr std::uint8_t DateTime = 0x3D;
constexpr std::uint8_t Flt8 = 0x3E;
constexpr std::uint8_t Int8 = 0x7F;
constexpr std::uint8_t IntN = 0x26;
constexpr std::uint8_t DateN = 0x28;
constexpr std::uint8_t DateTime2N = 0x2A;
constexpr std::uint8_t BitN = 0x68;
constexpr std::uint8_t DecimalN = 0x6A;
constexpr std::uint8_t NumericN = 0x6C;
constexpr std::uint8_t FltN = 0x6D;
constexpr std::uint8_t DateTimeN = 0x6F;
constexpr std::uint8_t BigVarChar = 0xA7;
constexpr std::uint8_t BigChar = 0xAF;
constexpr std::uint8_t NVarChar = 0xE7;
constexpr std::uint8_t NChar = 0xEF;
constexpr std::uint8_t Text = 0x23;
constexpr std::uint8_t NText = 0x63;
} // namespace type

// Days from 0001-01-01 to 1900-01-01.
constexpr std::int64_t kDaysBefore1900 = 693595;
// The most bytes a (max) value may have here: the core takes no value
// longer than this anyway.
constexpr std::uint64_t kMaxValueBytes = 16u << 20;

// ordinal is the parameter's 1-based position. name is shown with the '@' that parseRpc() strips.
Diagnostic streamIncorrect(std::size_t ordinal, const std::string& name, const std::string& why)
{
    return Diagnostic{"42000", 8016,
                      "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is "
                      "incorrect. Parameter "
                          + std::to_string(ordinal) + " (\"@" + name + "\"): " + why};
}

// Assembles up to 8 bytes little-endian: 0x34 then 0x12 gives 0x1234.
std::uint64_t readLe(ByteReader& in, std::size_t bytes)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(in.u8()) << (8 * i);
    return v;
}

// Sign-extends the low `bytes` bytes by flipping the sign bit and subtracting it. Example with 2
// bytes: 0xFFFE becomes 0x7FFE - 0x8000 = -2, and 0x0005 becomes 0x8005 - 0x8000 = 5.
std::int64_t signExtend(std::uint64_t v, std::size_t bytes)
{
    if (bytes >= 8)
        return static_cast<std::int64_t>(v);
    const std::uint64_t sign = 1ULL << (8 * bytes - 1);
    return static_cast<std::int64_t>((v ^ sign) - sign);
}

// Reads a text value's bytes (after its type info): a 16-bit length, or
// for (max) chunks behind a 64-bit total.
std::optional<Bytes> readTextBytes(ByteReader& in, bool plp, bool* isNull)
{
    Bytes bytes;
    *isNull = false;
    if (!plp) {
        // In the plain form a length of 0xFFFF marks null rather than a 65535-byte value.
        const std::uint16_t length = in.u16();
        if (length == 0xFFFF) {
            *isNull = true;
            return bytes;
        }
        if (!in.has(length))
            return std::nullopt;
        bytes.resize(length);
        for (auto& b : bytes)
            b = in.u8();
        return bytes;
    }
    // The 64-bit total only flags null when all its bits are set; otherwise the chunks themselves
    // decide the length, and a zero chunk ends the value.
    std::uint64_t total = readLe(in, 8);
    if (total == ~0ULL) {
        *isNull = true;
        return bytes;
    }
    while (true) {
        const std::uint32_t chunk = in.u32();
        if (in.failed())
            return std::nullopt;
        if (chunk == 0)
            return bytes;
        // The cap applies to the running sum across chunks; since chunk is 32 bits, the 64-bit sum
        // cannot overflow.
        if (bytes.size() + chunk > kMaxValueBytes || !in.has(chunk))
            return std::nullopt;
        const std::size_t at = bytes.size();
        bytes.resize(at + chunk);
        for (std::size_t i = 0; i < chunk; ++i)
            bytes[at + i] = in.u8();
    }
}

std::optional<Bytes> readLongBytes(ByteReader& in, bool* isNull)
{
    // A length of 0xFFFFFFFF marks null; anything else is checked against the cap and the bytes
    // left.
    const std::uint32_t length = in.u32();
    *isNull = length == 0xFFFFFFFFu;
    if (*isNull)
        return Bytes{};
    if (length > kMaxValueBytes || !in.has(length))
        return std::nullopt;
    Bytes bytes(length);
    for (auto& b : bytes)
        b = in.u8();
    return bytes;
}

// One parameter's type info and value; false with *why when it cannot be
// read or its type is not taken.
bool readValue(ByteReader& in, Cell* value, std::string* why)
{
    const std::uint8_t kind = in.u8();
    // Fixed-width integers are read little-endian and sign-extended to 64 bits.
    auto fixedInt = [&](std::size_t bytes) {
        *value = Value{signExtend(readLe(in, bytes), bytes)};
        return true;
    };
    // The bits are copied into a float or double rather than converted, so the exact wire value is
    // kept.
    auto floating = [&](std::size_t bytes) {
        const std::uint64_t bits = readLe(in, bytes);
        if (bytes == 4) {
            float f;
            const auto b32 = static_cast<std::uint32_t>(bits);
            std::memcpy(&f, &b32, 4);
            *value = Value{static_cast<double>(f)};
        } else {
            double d;
            std::memcpy(&d, &bits, 8);
            *value = Value{d};
        }
        return true;
    };
    // The 8-byte form is a signed day count and ticks of 1/300 s. The 4-byte form has 16-bit
    // unsigned days and minutes, converted to ticks: 90 minutes gives 90·60·300 = 1,620,000 ticks,
    // which prints as 01:30:00.000.
    auto dateTime = [&](std::size_t bytes) {
        if (bytes == 8) {
            const auto days = static_cast<std::int32_t>(readLe(in, 4));
            const auto ticks = static_cast<std::uint32_t>(readLe(in, 4));
            *value = Value{datetimeText(days, ticks)};
        } else {
            const auto days = static_cast<std::int32_t>(readLe(in, 2));
            const auto minutes = static_cast<std::uint32_t>(readLe(in, 2));
            *value = Value{datetimeText(days, minutes * 60 * 300)};
        }
        return true;
    };
    switch (kind) {
    case type::Null:
        *value = std::nullopt;
        return true;
    // A one-byte integer is taken unsigned: 0xFF becomes 255.
    case type::Int1:
        *value = Value{static_cast<std::int64_t>(in.u8())};
        return true;
    case type::Bit:
        *value = Value{static_cast<std::int64_t>(in.u8() != 0)};
        return true;
    case type::Int2:
        return fixedInt(2);
    case type::Int4:
        return fixedInt(4);
    case type::Int8:
        return fixedInt(8);
    case type::Flt4:
        return floating(4);
    case type::Flt8:
        return floating(8);
    case type::DateTime:
        return dateTime(8);
    case type::DateTim4:
        return dateTime(4);
    case type::IntN:
    case type::BitN:
    case type::FltN:
    case type::DateTimeN: {
        // Only the actual length decides the value; the stated largest size is not checked.
        in.u8();  // the type's largest size
        const std::uint8_t length = in.u8();
        // In these nullable types a zero length is null.
        if (length == 0) {
            *value = std::nullopt;
            return true;
        }
        // A 1-byte IntN is unsigned, like Int1; 2, 4 and 8 bytes are sign-extended.
        if (kind == type::IntN && (length == 1 || length == 2 || length == 4 || length == 8)) {
            if (length == 1) {
                *value = Value{static_cast<std::int64_t>(in.u8())};
                return true;
            }
            return fixedInt(length);
        }
        if (kind == type::BitN && length == 1) {
            *value = Value{static_cast<std::int64_t>(in.u8() != 0)};
            return true;
        }
        if (kind == type::FltN && (length == 4 || length == 8))
            return floating(length);
        if (kind == type::DateTimeN && (length == 4 || length == 8))
            return dateTime(length);
        *why = "Data type 0x" + std::string(1, "0123456789ABCDEF"[kind >> 4]) + "0123456789ABCDEF"[kind & 15]
            + " has an invalid data length or metadata length.";
        return false;
    }
    case type::DecimalN:
    case type::NumericN: {
        in.u8();  // largest size
        const std::uint8_t precision = in.u8();
        const std::uint8_t scale = in.u8();
        const std::uint8_t length = in.u8();
        if (length == 0) {
            *value = std::nullopt;
            return true;
        }
        // The length covers a sign byte plus 1 to 16 magnitude bytes, so it must be between 2 and
        // 17.
        if (length < 2 || length > 17 || precision < 1 || precision > 38 || scale > precision) {
            *why = "Data type 0x6A has an invalid precision or scale.";
            return false;
        }
        // Only 1 means positive; any other sign byte is read as negative.
        const bool positive = in.u8() == 1;
        // The magnitude, little-endian, up to 16 bytes.
        double magnitude = 0;
        std::uint64_t low = 0;
        bool fitsLow = true;
        // All magnitude bytes go into the double. The first 8 also build an exact integer in low,
        // and any nonzero byte beyond those clears fitsLow.
        for (std::size_t i = 0; i + 1 < length; ++i) {
            const std::uint8_t b = in.u8();
            magnitude += std::ldexp(static_cast<double>(b), static_cast<int>(8 * i));
            if (i < 8)
                low |= static_cast<std::uint64_t>(b) << (8 * i);
            else if (b != 0)
                fitsLow = false;
        }
        // An integer result is used only with scale 0 and a magnitude that fits int64. Example:
        // magnitude bytes 0x39 0x30 give 12345; with scale 0 that is the integer 12345, and with
        // scale 2 it is the double 123.45.
        if (scale == 0 && fitsLow && low <= static_cast<std::uint64_t>(INT64_MAX)) {
            const auto whole = static_cast<std::int64_t>(low);
            *value = Value{positive ? whole : -whole};
        } else {
            const double v = magnitude / std::pow(10.0, scale);
            *value = Value{positive ? v : -v};
        }
        return true;
    }
    case type::DateN:
    case type::DateTime2N: {
        // date has no scale byte; datetime2 states its scale before the length.
        const std::uint8_t scale = kind == type::DateTime2N ? in.u8() : 0;
        if (scale > 7) {
            *why = "Data type 0x2A has an invalid precision or scale.";
            return false;
        }
        const std::uint8_t length = in.u8();
        if (length == 0) {
            *value = std::nullopt;
            return true;
        }
        // The date always takes 3 bytes. The time takes 3 bytes at scale 0–2, 4 at scale 3–4 and 5
        // at scale 5–7.
        const std::size_t timeBytes = kind == type::DateN ? 0 : scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
        if (length != timeBytes + 3) {
            *why = "Data type 0x2A has an invalid data length or metadata length.";
            return false;
        }
        std::uint64_t units = readLe(in, timeBytes);
        // Scaling up to 100 ns units: at scale 3 the value 1500 becomes 1500·10⁴ = 15,000,000,
        // which is 1.5 s.
        for (int s = scale; s < 7; ++s)
            units *= 10;  // to 100 ns
        // The wire counts days from 0001-01-01, and the rebase makes them count from 1900, so
        // earlier dates turn negative.
        const std::int64_t days = static_cast<std::int64_t>(readLe(in, 3)) - kDaysBefore1900;
        // units / 10000 gives milliseconds, and ·3/10 rounded gives ticks: 1.5 s is 1500 ms, and
        // (4500 + 5) / 10 = 450 ticks.
        const auto ticks = static_cast<std::uint32_t>((units / 10000 * 3 + 5) / 10);  // ms -> 1/300 s
        *value = Value{datetimeText(static_cast<std::int32_t>(days), ticks)};
        // date keeps only the "YYYY-MM-DD" part of the text.
        if (kind == type::DateN)
            *value = Value{std::get<std::string>(**value).substr(0, 10)};
        return true;
    }
    case type::Text:
    case type::NText:
    case type::BigVarChar:
    case type::BigChar:
    case type::NVarChar:
    case type::NChar: {
        const bool longText = kind == type::Text || kind == type::NText;
        // text and ntext state a 4-byte maximum, the others 2 bytes. A 2-byte maximum of 0xFFFF
        // selects the chunked (max) form.
        const std::uint32_t maxLength = longText ? in.u32() : in.u16();
        std::uint8_t collation[5] = {};
        // All five collation bytes are read; they are only looked at for non-ASCII varchar values.
        for (std::uint8_t& b : collation)
            b = in.u8();
        bool isNull = false;
        // text and ntext: a 32-bit length before the value.
        const std::optional<Bytes> bytes = longText ? readLongBytes(in, &isNull)
                                                    : readTextBytes(in, maxLength == 0xFFFF, &isNull);
        if (!bytes) {
            *why = "Data type 0x" + std::string(kind == type::NVarChar || kind == type::NChar ? "E7" : "A7")
                + " has an invalid data length or metadata length.";
            return false;
        }
        if (isNull) {
            *value = std::nullopt;
        } else if (kind == type::NVarChar || kind == type::NChar || kind == type::NText) {
            *value = Value{utf16ToUtf8(bytes->data(), bytes->size())};
        } else {
            // In the collation's code page: ASCII is the same in every one
            // labsim may be sent; beyond it only Windows-1252 is read, and
            // a value in another code page is refused rather than misread.
            const bool ascii = std::all_of(bytes->begin(), bytes->end(), [](std::uint8_t b) { return b < 0x80; });
            if (!ascii && !collationIsCp1252(collation)) {
                *why = "labsim reads varchar values in Windows-1252 collations only; send this value as nvarchar.";
                return false;
            }
            *value = Value{cp1252ToUtf8(bytes->data(), bytes->size())};
        }
        return true;
    }
    default: {
        // Any type byte not listed above is refused, with its hex value in the message.
        static const char* const kHex = "0123456789ABCDEF";
        *why = std::string("Data type 0x") + kHex[kind >> 4] + kHex[kind & 15] + " is unknown.";
        return false;
    }
    }
}

} // namespace

// The day count starts at 1900-01-01. Subtracting 25567 rebases it to 1970, and adding 719468
// moves it onto the March-based eras the conversion uses. Worked example: days 0 gives z = 693901,
// era 4, doe 109513, yoe 299, doy 306, mp 10, day 1, month 1, year 1900.
std::string datetimeText(std::int32_t days, std::uint32_t ticks)
{
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const std::int64_t z = static_cast<std::int64_t>(days) - 25567 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Ticks are converted to milliseconds rounded to the nearest: 450 gives 4501 / 3 = 1500, 1
    // gives 3, and 2 gives 7.
    const std::uint64_t millis = (static_cast<std::uint64_t>(ticks) * 10 + 1) / 3;
    const std::uint64_t seconds = millis / 1000;
    // Hours are taken modulo 24, so ticks beyond one day wrap around instead of moving the date.
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02llu:%02llu:%02llu.%03llu", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<unsigned long long>(seconds / 3600 % 24),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60),
                  static_cast<unsigned long long>(millis % 1000));
    return text;
}

std::optional<RpcRequest> parseRpc(const Bytes& payload, Diagnostic* problem)
{
    const Diagnostic malformed{"42000", 8009,
                               "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream "
                               "is incorrect."};
    ByteReader in(payload);
    // The headers' total length includes its own 4 bytes, so it must be at least 4; the rest of
    // the headers is skipped unread.
    const std::uint32_t headers = in.u32();
    if (in.failed() || headers < 4 || headers > payload.size()) {
        *problem = malformed;
        return std::nullopt;
    }
    in.skip(headers - 4);
    RpcRequest request;
    const std::uint16_t nameLength = in.u16();
    // A name length of 0xFFFF means a numeric procedure id follows instead of a name.
    if (nameLength == 0xFFFF) {
        request.procedureId = in.u16();
    } else {
        // Lengths here count UTF-16 units, so the name takes twice as many bytes; an empty name is
        // refused.
        if (nameLength == 0 || !in.has(std::size_t{nameLength} * 2)) {
            *problem = malformed;
            return std::nullopt;
        }
        request.procedure = utf16ToUtf8(payload.data() + in.position(), std::size_t{nameLength} * 2);
        in.skip(std::size_t{nameLength} * 2);
    }
    // The option flags are read and ignored.
    in.u16();  // option flags: recompile, no metadata
    while (!in.failed() && in.remaining() > 0) {
        // This byte is peeked, not consumed. Any of these three bytes where a parameter would
        // start is taken as the mark of a further call, and that is refused.
        const std::uint8_t next = payload[in.position()];
        if (next == 0x80 || next == 0xFF || next == 0xFE) {
            *problem = Diagnostic{"42000", 50001, "labsim: one remote procedure call per request is answered."};
            return std::nullopt;
        }
        RpcParameter parameter;
        // A parameter name may be empty (zero units), which leaves the parameter unnamed.
        const std::uint8_t nameUnits = in.u8();
        if (!in.has(std::size_t{nameUnits} * 2)) {
            *problem = malformed;
            return std::nullopt;
        }
        parameter.name = utf16ToUtf8(payload.data() + in.position(), std::size_t{nameUnits} * 2);
        in.skip(std::size_t{nameUnits} * 2);
        // The leading '@' is stripped, so names compare with those returned by declaredNames().
        if (!parameter.name.empty() && parameter.name[0] == '@')
            parameter.name.erase(0, 1);
        // Bit 0 of the status byte marks an output parameter; the other bits are ignored.
        parameter.output = (in.u8() & 0x01) != 0;
        std::string why;
        // Records where the type info starts, so an output parameter's raw bytes can be copied
        // below.
        const std::size_t valueStart = in.position();
        // readValue() itself does not check every read, so in.failed() catches a value cut short;
        // the ordinal is 1-based.
        if (!readValue(in, &parameter.value, &why) || in.failed()) {
            *problem = streamIncorrect(request.parameters.size() + 1, parameter.name,
                                       why.empty() ? "the value is cut short." : why);
            return std::nullopt;
        }
        // Only output parameters keep the raw type-and-value bytes, from the type byte to the end
        // of the value.
        if (parameter.output)
            parameter.typeAndValue.assign(payload.begin() + static_cast<std::ptrdiff_t>(valueStart),
                                          payload.begin() + static_cast<std::ptrdiff_t>(in.position()));
        request.parameters.push_back(std::move(parameter));
    }
    // A read past the end anywhere before the loop, such as in the id or the flags, is caught
    // here.
    if (in.failed()) {
        *problem = malformed;
        return std::nullopt;
    }
    return request;
}

namespace {

struct Declared {
    std::string name;
    bool output = false;
};

// "@a int, @b decimal(9,2) output": each name, and whether OUTPUT (or OUT)
// follows its type.
std::vector<Declared> declared(const std::string& declarations)
{
    std::vector<Declared> found;
    const detail::Tokens tokens = detail::tokenize(declarations);
    // depth tracks parentheses, so the comma in decimal(9,2) does not start a new declaration.
    int depth = 0;
    bool expectName = true;
    for (const detail::Token& token : tokens.tokens) {
        if (token.kind == detail::TokenKind::Punct && token.text == "(")
            ++depth;
        else if (token.kind == detail::TokenKind::Punct && token.text == ")")
            --depth;
        else if (depth == 0 && token.kind == detail::TokenKind::Punct && token.text == ",")
            expectName = true;
        else if (expectName && token.kind == detail::TokenKind::Variable) {
            found.push_back(Declared{token.text});
            expectName = false;
        } else if (!expectName && depth == 0 && !found.empty() && token.kind == detail::TokenKind::Word
                   && (detail::equalsIgnoreCase(token.text, "output") || detail::equalsIgnoreCase(token.text, "out"))) {
            found.back().output = true;
        }
    }
    return found;
}

} // namespace

// Every declared name, in order, without the output flag.
std::vector<std::string> declaredNames(const std::string& declarations)
{
    std::vector<std::string> names;
    for (Declared& d : declared(declarations))
        names.push_back(std::move(d.name));
    return names;
}

// Only the names marked OUTPUT or OUT, in declaration order.
std::vector<std::string> declaredOutputNames(const std::string& declarations)
{
    std::vector<std::string> names;
    for (Declared& d : declared(declarations)) {
        if (d.output)
            names.push_back(std::move(d.name));
    }
    return names;
}

} // namespace labsim::tds
