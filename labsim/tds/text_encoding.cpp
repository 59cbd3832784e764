/*
 * Converts text between the UTF-8 labsim keeps and the wire's UTF-16LE and Windows-1252. Every
 * UTF-8 input is walked by nextCodePoint, which turns a malformed sequence into U+FFFD. Output is
 * built by appendUtf8 or by 16-bit units. The Windows-1252 direction looks up the 32-entry table
 * for bytes 0x80..0x9F and passes other bytes through as the code point of the same value.
 * collationIsCp1252 tells from a wire collation whether that code page applies.
 */
#include "tds/text_encoding.h"

#include <array>

namespace labsim::tds {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at `at`, moving past it.
char32_t nextCodePoint(std::string_view s, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char first = byte(at++);
    if (first < 0x80)
        return first;
    int extra = 0;
    char32_t cp = 0;
    if ((first & 0xE0) == 0xC0) {
        extra = 1;
        cp = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        extra = 2;
        cp = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        extra = 3;
        cp = first & 0x07;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        // A byte that does not continue the sequence is left unconsumed, so it is decoded afresh
        // as the next character.
        if (at >= s.size() || (byte(at) & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (byte(at++) & 0x3F);
    }
    // Smallest value each length may carry: C0 80 decodes to 0 with one extra byte, which is under
    // 0x80, so the overlong form is replaced; surrogates and values past U+10FFFF are replaced
    // too.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252's characters at 0x80..0x9F; 0 where the code page has none.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

std::string utf16ToUtf8(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    out.reserve(size / 2);
    const std::size_t units = size / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t unit = static_cast<char32_t>(data[2 * i] | (data[2 * i + 1] << 8));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char32_t low = static_cast<char32_t>(data[2 * i + 2] | (data[2 * i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins the pair: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without a following low one, or a low one met alone, becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            unit = kReplacement;
        appendUtf8(out, unit);
    }
    return out;
}

std::size_t appendUtf16(ByteWriter& out, std::string_view utf8)
{
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const char32_t cp = nextCodePoint(utf8, at);
        if (cp >= 0x10000) {
            // Splits past the BMP: U+1F600 leaves v = 0xF600, written as 0xD83D then 0xDE00.
            const char32_t v = cp - 0x10000;
            out.u16(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            out.u16(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
            units += 2;
        } else {
            out.u16(static_cast<std::uint16_t>(cp));
            ++units;
        }
    }
    return units;
}

// Counts with the same decoding as appendUtf16, so the two agree on every input, U+FFFD included.
std::size_t utf16Units(std::string_view utf8)
{
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < utf8.size())
        units += nextCodePoint(utf8, at) >= 0x10000 ? 2 : 1;
    return units;
}

std::string utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const char32_t cp = nextCodePoint(utf8, at);
        // ASCII and 0xA0..0xFF share their values with Windows-1252; U+0080..U+009F are not in the
        // table and become '?'.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        // Reverse lookup over the 32 entries: a match at index i gives byte 0x80 + i, and the zero
        // entries, unassigned bytes, never match.
        for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
            if (kCp1252High[i] != 0 && kCp1252High[i] == cp) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

std::string cp1252ToUtf8(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        // An unassigned byte such as 0x81 has a zero entry, falls to the else branch and becomes
        // U+0081.
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
            appendUtf8(out, kCp1252High[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

bool collationIsCp1252(const std::uint8_t* collation)
{
    // The first four bytes are a little-endian word holding the locale id and flags; the fifth is
    // the SQL sort order.
    const std::uint32_t info = static_cast<std::uint32_t>(collation[0]) | static_cast<std::uint32_t>(collation[1]) << 8
        | static_cast<std::uint32_t>(collation[2]) << 16 | static_cast<std::uint32_t>(collation[3]) << 24;
    const std::uint8_t sortOrder = collation[4];
    constexpr std::uint32_t kUtf8Flag = 1u << 26;  // varchar values in UTF-8
    if (info & kUtf8Flag)
        return false;
    if (sortOrder != 0) {
        // SQL_Latin1_General_CP1_* and the CP1 Scandinavian orders.
        return (sortOrder >= 51 && sortOrder <= 54) || (sortOrder >= 183 && sortOrder <= 186);
    }
    // A Windows collation: the code page is its locale's. The primary
    // languages whose Windows code page is 1252.
    switch ((info & 0xFFFFF) & 0x3FF) {
    // The low 10 bits of the locale id name its primary language, so every sublanguage of it lands
    // on the same case.
    case 0x03:  // Catalan
    case 0x06:  // Danish
    case 0x07:  // German
    case 0x09:  // English
    case 0x0A:  // Spanish
    case 0x0B:  // Finnish
    case 0x0C:  // French
    case 0x0F:  // Icelandic
    case 0x10:  // Italian
    case 0x13:  // Dutch
    case 0x14:  // Norwegian
    case 0x16:  // Portuguese
    case 0x17:  // Romansh
    case 0x1D:  // Swedish
    case 0x2D:  // Basque
    case 0x36:  // Afrikaans
    case 0x38:  // Faroese
    case 0x3E:  // Malay
    case 0x41:  // Swahili
    case 0x56:  // Galician
        return true;
    default:
        return false;
    }
}

} // namespace labsim::tds
