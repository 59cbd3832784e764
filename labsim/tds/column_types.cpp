/*
 * Turns the core's result sets into the server's column types and the bytes of their values.
 * wireColumns takes each column's declared type through readDeclared and declaredColumn, runs
 * every non-null cell through fits (which may grow an integer column), and falls back to plain
 * varchar when any cell does not fit. streamedColumns types a result from its first rows only, so
 * misfit checks each later row against those fixed columns. putColumnMetadata writes the types
 * through putTypeInfo, and putRow writes each cell by its column's kind, with putText splitting
 * long (max) text into chunks. putRow reads cells with std::get, so the columns it is given must
 * be ones every cell of the row has been checked against.
 */
#include "tds/column_types.h"

#include "tds/text_encoding.h"
#include "tds/tokens.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace labsim::tds {

namespace {

namespace wire_type {
// The type bytes putTypeInfo writes; all are length-prefixed forms, so putRow writes a null
// non-text value as a zero length byte.
constexpr std::uint8_t IntN = 0x26;
constexpr std::uint8_t BitN = 0x68;
constexpr std::uint8_t FltN = 0x6D;
constexpr std::uint8_t DateTimeN = 0x6F;
constexpr std::uint8_t DecimalN = 0x6A;
constexpr std::uint8_t BigVarChar = 0xA7;
constexpr std::uint8_t NVarChar = 0xE7;
} // namespace wire_type

// The widest text a short (non-max) column may declare; a wider column is sent as kMaxLength.
constexpr std::size_t kMaxShortLength = 8000;
// The length that marks a null in a short text column.
constexpr std::uint16_t kNullLength = 0xFFFF;
// The total length that marks a null in a (max) text column.
constexpr std::uint64_t kPlpNull = ~0ULL;

// A declared type split into its word and its numbers: "decimal(9, 2)" ->
// "decimal", {9, 2}.
struct Declared {
    std::string word;
    std::vector<long> numbers;
};

// Skips leading spaces, then lowercases the leading letters. Digits inside the parentheses add up,
// and each comma closes a number. "VARCHAR(max)" gives word "varchar" and no numbers, because
// number stays -1. "decimal(,2)" gives {-1, 2}.
Declared readDeclared(const std::string& text)
{
    Declared d;
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
        d.word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++])));
    // The search starts after the word, so "decimal (9,2)" with a space still finds its numbers.
    const std::size_t open = text.find('(', at);
    if (open == std::string::npos)
        return d;
    long number = -1;
    for (std::size_t i = open + 1; i < text.size() && text[i] != ')'; ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number = (number < 0 ? 0 : number) * 10 + (c - '0');
            // Capping the running number keeps a long run of digits from overflowing long.
            if (number > 1000000)
                number = 1000000;
        } else if (c == ',') {
            // A comma with no digits before it pushes -1, which declaredColumn's range checks
            // reject.
            d.numbers.push_back(number);
            number = -1;
        }
    }
    if (number >= 0)
        d.numbers.push_back(number);
    return d;
}

// The text of a value in a varchar column or in a message. A double keeps 15 significant digits,
// so 0.1 gives "0.1" and 1e20 gives "1e+20".
std::string cellText(const Value& value)
{
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (const double* d = std::get_if<double>(&value)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", *d);
        return buffer;
    }
    return std::get<std::string>(value);
}

// The smallest INTN size. Size 1 (tinyint) holds only 0..255, so -1 needs 2, 70000 needs 4 and
// 3000000000 needs 8.
std::uint8_t intSizeFor(std::int64_t v)
{
    if (v >= 0 && v <= 255)
        return 1;
    if (v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max())
        return 2;
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return 4;
    return 8;
}

// A DECIMALN value's length: one sign byte plus 4, 8, 12 or 16 bytes of magnitude. Precision 9
// gives 5; precision 10 gives 9.
std::uint8_t decimalBytes(std::uint8_t precision)
{
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// A number of a decimal column scaled to its whole units; false when it does
// not fit the column's precision (or 64 bits).
bool scaledDecimal(const Value& value, const WireColumn& column, std::int64_t* scaled)
{
    double v;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        v = static_cast<double>(*i);
    else if (const double* d = std::get_if<double>(&value))
        v = *d;
    else
        return false;
    // For example, 3.14159 in a column with scale 2 rounds to 314 units, and with precision 5 it
    // must stay under 100000. The 9.2e18 bound keeps the cast below within int64; a text value has
    // already returned false.
    const double units = std::round(v * std::pow(10.0, column.scale));
    if (!std::isfinite(units) || std::fabs(units) >= std::pow(10.0, column.precision) || std::fabs(units) >= 9.2e18)
        return false;
    *scaled = static_cast<std::int64_t>(units);
    return true;
}

// Whether every value of the column can travel as the column's kind; an
// integer column grows to the size its values need.
bool fits(WireColumn& column, const Value& value)
{
    // Only the Int case changes the column. Each kind accepts only the value types its putRow case
    // reads.
    switch (column.kind) {
    case WireKind::Int: {
        const auto* i = std::get_if<std::int64_t>(&value);
        if (!i)
            return false;
        // A declared tinyint that meets -5 grows to size 2 (smallint). The size never shrinks, so
        // across rows it ends at the largest size any value needs.
        const std::uint8_t need = intSizeFor(*i);
        // tinyint holds 0..255 only; a negative value needs smallint.
        if (need > column.size)
            column.size = need;
        return true;
    }
    case WireKind::Bit: {
        const auto* i = std::get_if<std::int64_t>(&value);
        return i && (*i == 0 || *i == 1);
    }
    case WireKind::Float:
        // An integer in a float column is accepted; putRow converts it to double.
        return std::holds_alternative<double>(value) || std::holds_alternative<std::int64_t>(value);
    case WireKind::Decimal: {
        std::int64_t scaled = 0;
        return scaledDecimal(value, column, &scaled);
    }
    case WireKind::DateTime: {
        const auto* s = std::get_if<std::string>(&value);
        std::int32_t days = 0;
        std::uint32_t ticks = 0;
        return s && datetimeParts(*s, &days, &ticks);
    }
    // Any value can travel as text, through cellText.
    case WireKind::VarChar:
    case WireKind::NVarChar:
        return true;
    }
    return false;
}

// The kind a column's declaration (or, without one, its core type) asks for.
WireColumn declaredColumn(const Column& column)
{
    // The declared word wins when it is recognised. Any other word, such as "int" or "float", or
    // no declaration at all, falls to the core type in the switch below.
    WireColumn w;
    w.name = column.name;
    const Declared d = readDeclared(column.declaredType);
    const std::string& word = d.word;
    auto intOf = [&](std::uint8_t size) {
        w.kind = WireKind::Int;
        w.size = size;
    };
    if (word == "bit") {
        w.kind = WireKind::Bit;
        w.size = 1;
    } else if (word == "tinyint") {
        intOf(1);
    } else if (word == "smallint") {
        intOf(2);
    } else if (word == "bigint") {
        intOf(8);
    } else if ((word == "decimal" || word == "numeric") && !d.numbers.empty() && d.numbers[0] >= 1
               && d.numbers[0] <= 38) {
        w.kind = WireKind::Decimal;
        w.precision = static_cast<std::uint8_t>(d.numbers[0]);
        const long scale = d.numbers.size() > 1 ? d.numbers[1] : 0;
        // The scale is clamped into 0..precision, so "decimal(5,9)" gets scale 5.
        w.scale = static_cast<std::uint8_t>(std::clamp<long>(scale, 0, w.precision));
        w.size = decimalBytes(w.precision);
    } else if (word == "nvarchar" || word == "nchar" || word == "ntext") {
        w.kind = WireKind::NVarChar;
        // The width is in UTF-16 bytes: nvarchar(40) gives 80, and nvarchar(5000) gives 10000,
        // which wireColumns then turns into (max). With no width, maxBytes stays 0 and wireColumns
        // sizes it from the values.
        w.maxBytes = d.numbers.empty() || d.numbers[0] < 1 ? 0 : static_cast<std::uint16_t>(std::min<long>(d.numbers[0] * 2, kMaxLength));
    } else if (word == "varchar" || word == "char") {
        w.kind = WireKind::VarChar;
        w.maxBytes = d.numbers.empty() || d.numbers[0] < 1 ? 0 : static_cast<std::uint16_t>(std::min<long>(d.numbers[0], kMaxLength));
    } else {
        switch (column.type) {
        case ColumnType::Integer:
            intOf(4);
            break;
        case ColumnType::Real:
            w.kind = WireKind::Float;
            w.size = 8;
            break;
        case ColumnType::DateTime:
            w.kind = WireKind::DateTime;
            w.size = 8;
            break;
        // A Text column without a declaration starts at width 0, to be sized from its values.
        case ColumnType::Text:
            w.kind = WireKind::VarChar;
            break;
        }
    }
    return w;
}

// The bytes a text value takes in the column.
std::size_t textBytes(const WireColumn& column, const std::string& text)
{
    // A width is counted in encoded bytes, not UTF-8 bytes: two per UTF-16 unit, or the length
    // after conversion to code page 1252.
    return column.kind == WireKind::NVarChar ? utf16Units(text) * 2 : utf8ToCp1252(text).size();
}

void putTypeInfo(ByteWriter& out, const WireColumn& c)
{
    switch (c.kind) {
    case WireKind::Int:
        out.u8(wire_type::IntN);
        out.u8(c.size);
        return;
    case WireKind::Bit:
        out.u8(wire_type::BitN);
        out.u8(1);
        return;
    case WireKind::Float:
        out.u8(wire_type::FltN);
        out.u8(8);
        return;
    case WireKind::DateTime:
        out.u8(wire_type::DateTimeN);
        out.u8(8);
        return;
    case WireKind::Decimal:
        out.u8(wire_type::DecimalN);
        out.u8(c.size);
        out.u8(c.precision);
        out.u8(c.scale);
        return;
    case WireKind::VarChar:
    case WireKind::NVarChar:
        // A text column's type info is its kind byte, its width in bytes (kMaxLength meaning
        // (max)), then the collation.
        out.u8(c.kind == WireKind::VarChar ? wire_type::BigVarChar : wire_type::NVarChar);
        out.u16(c.maxBytes);
        out.append(kCollation, sizeof kCollation);
        return;
    }
}

void encodeText(ByteWriter& out, const WireColumn& c, std::string_view utf8)
{
    if (c.kind == WireKind::NVarChar) {
        appendUtf16(out, utf8);
    } else {
        const std::string cp1252 = utf8ToCp1252(utf8);
        out.append(reinterpret_cast<const std::uint8_t*>(cp1252.data()), cp1252.size());
    }
}

// A (max) value longer than this travels in chunks of about this size, each
// made from its part of the text when it is written.
constexpr std::size_t kChunkSource = 16 * 1024;
constexpr std::uint64_t kPlpUnknownLength = ~0ULL - 1;

// A short column gets a u16 length and the bytes. A (max) column whose UTF-8 source is at most
// kChunkSource bytes gets its known total, one chunk and an empty terminator chunk. A longer (max)
// value gets the unknown-length marker and several chunks.
void putText(ByteWriter& out, const WireColumn& c, const std::string& utf8, const std::function<void()>& between)
{
    // The test is on the UTF-8 source size, not on the encoded size.
    if (c.maxBytes != kMaxLength || utf8.size() <= kChunkSource) {
        ByteWriter encoded;
        encodeText(encoded, c, utf8);
        const Bytes& bytes = encoded.bytes();
        if (c.maxBytes != kMaxLength) {
            out.u16(static_cast<std::uint16_t>(bytes.size()));
            out.append(bytes);
            return;
        }
        // (max): the whole length, the value as one chunk, an empty chunk.
        out.u64(bytes.size());
        // An empty value writes no data chunk, so "" becomes a total of 0 followed by the
        // terminator.
        if (!bytes.empty()) {
            out.u32(static_cast<std::uint32_t>(bytes.size()));
            out.append(bytes);
        }
        out.u32(0);
        return;
    }
    // A long value: its length left unstated, then chunks, each cut before a
    // byte that starts a character so no sequence is split.
    out.u64(kPlpUnknownLength);
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::size_t cut = std::min(utf8.size(), at + kChunkSource);
        // Moves the cut back over continuation bytes (10xxxxxx), so a chunk ends just before a
        // byte that starts a character. The at + 1 bound keeps every chunk at least one byte long.
        // For example, a cut at 16384 that falls inside a two-byte character moves to 16383.
        while (cut < utf8.size() && cut > at + 1 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        // The chunk's length is written as 0 and patched afterwards, because the encoded size
        // differs from the source size.
        const std::size_t lengthAt = out.size();
        out.u32(0);
        encodeText(out, c, std::string_view(utf8).substr(at, cut - at));
        out.patchU32(lengthAt, static_cast<std::uint32_t>(out.size() - lengthAt - 4));
        at = cut;
        // Called after each chunk, so the caller can send out's bytes before the next chunk is
        // made.
        if (between)
            between();
    }
    out.u32(0);
}

} // namespace

bool datetimeParts(const std::string& text, std::int32_t* days, std::uint32_t* ticks)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char sep = ' ';
    int used = 0;
    // %n is not counted in sscanf's return. read is 3 for a date alone and 7 with a full time.
    // used ends past the date, or past the seconds when those were read.
    const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d:%2d%n", &year, &month, &day, &used, &sep,
                                 &hour, &minute, &second, &used);
    // A partial time (4..6 fields) is refused. A fourth field must be ' ' or 'T', so "2024-01-02x"
    // is refused.
    if (read < 3 || (read > 3 && read < 7) || (read >= 4 && sep != ' ' && sep != 'T'))
        return false;
    std::size_t at = static_cast<std::size_t>(used);
    int millis = 0;
    // Only the first three fraction digits count, and fewer are padded: ".5" gives 500 ms and
    // ".1234" gives 123 ms.
    if (read >= 7 && at < text.size() && text[at] == '.') {
        int digits = 0;
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            if (digits < 3) {
                millis = millis * 10 + (text[at] - '0');
                ++digits;
            }
        }
        while (digits++ < 3)
            millis *= 10;
    }
    // Anything left after the date, time or fraction refuses the text.
    if (at != text.size())
        return false;
    // February is allowed 29 days here; the leap test below rejects the 29th in other years.
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1753 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1]
        || (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
        return false;
    // Days from the civil date (proleptic Gregorian), relative to 1900-01-01.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long fromEpoch = static_cast<long>(era) * 146097 + doe - 719468;  // days since 1970-01-01
    long dayNumber = fromEpoch + 25567;                                      // 1900-01-01 .. 1970-01-01
    // A tick is 1/300 second, and milliseconds round to the nearest tick, so 10 ms gives (30 + 5)
    // / 10 = 3 ticks.
    long t = (hour * 3600L + minute * 60L + second) * 300L + (millis * 3L + 5) / 10;
    // 23:59:59.999 rounds to 300 * 86400 ticks, which rolls over to tick 0 of the next day.
    if (t >= 300L * 86400) {
        t -= 300L * 86400;
        ++dayNumber;
    }
    *days = static_cast<std::int32_t>(dayNumber);
    *ticks = static_cast<std::uint32_t>(t);
    return true;
}

std::vector<WireColumn> wireColumns(const ResultSet& result)
{
    std::vector<WireColumn> columns;
    columns.reserve(result.columns.size());
    // A row shorter than the columns counts as null in its missing cells.
    for (std::size_t c = 0; c < result.columns.size(); ++c) {
        WireColumn w = declaredColumn(result.columns[c]);
        const WireColumn declared = w;
        bool asText = false;
        for (const auto& row : result.rows) {
            if (c >= row.size() || !row[c])
                continue;
            if (!fits(w, *row[c])) {
                asText = true;
                break;
            }
        }
        // Any cell that does not fit sends the whole column as plain varchar, dropping the
        // declared size, precision and width.
        if (asText) {
            w = WireColumn{};
            w.name = declared.name;
            w.kind = WireKind::VarChar;
        }
        if (w.kind == WireKind::VarChar || w.kind == WireKind::NVarChar) {
            // The width is the larger of the declared width and the longest value. Above 8000
            // bytes the column becomes (max), and otherwise it is at least one character wide.
            std::size_t longest = w.maxBytes;
            for (const auto& row : result.rows) {
                if (c < row.size() && row[c])
                    longest = std::max(longest, textBytes(w, cellText(*row[c])));
            }
            if (longest > kMaxShortLength)
                w.maxBytes = kMaxLength;
            else
                w.maxBytes = static_cast<std::uint16_t>(std::max<std::size_t>(longest, w.kind == WireKind::NVarChar ? 2 : 1));
        }
        columns.push_back(std::move(w));
    }
    return columns;
}

void putColumnMetadata(ByteWriter& out, const std::vector<WireColumn>& columns)
{
    out.u8(token::ColMetadata);
    out.u16(static_cast<std::uint16_t>(columns.size()));
    for (const WireColumn& c : columns) {
        // Each column carries user type 0 and the nullable flag.
        out.u32(0);       // user type
        out.u16(0x0001);  // nullable
        putTypeInfo(out, c);
        putBVarChar(out, c.name);
    }
}

std::vector<WireColumn> streamedColumns(const ResultSet& firstRows)
{
    // Integer sizes and the other kinds come only from these first rows, which is why later rows
    // go through misfit. Text columns become (max), since a longer value may follow.
    std::vector<WireColumn> columns = wireColumns(firstRows);
    for (WireColumn& c : columns) {
        if (c.kind == WireKind::VarChar || c.kind == WireKind::NVarChar)
            c.maxBytes = kMaxLength;
    }
    return columns;
}

std::optional<Diagnostic> misfit(const std::vector<WireColumn>& columns, const std::vector<Cell>& row)
{
    for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
        if (!row[i])
            continue;
        // A copy, so the widening in fits leaves the fixed column as it is.
        WireColumn widened = columns[i];
        // The first cell that cannot travel at all gives error 245, with its text cut to 100
        // bytes.
        if (!fits(widened, *row[i]))
            return Diagnostic{"22018", 245, "Conversion failed when converting the value '"
                                                + cellText(*row[i]).substr(0, 100) + "' of column '"
                                                + columns[i].name + "' to the column's data type."};
        // An integer that would need a larger size gives overflow error 8115, naming the fixed
        // size's type. An 8-byte column never widens, so the last branch only names int.
        if (widened.size != columns[i].size)
            return Diagnostic{"22003", 8115, "Arithmetic overflow error converting expression to data type "
                                                 + std::string(columns[i].size == 1 ? "tinyint"
                                                               : columns[i].size == 2 ? "smallint"
                                                                                      : "int")
                                                 + "."};
    }
    return std::nullopt;
}

void putRow(ByteWriter& out, const std::vector<WireColumn>& columns, const std::vector<Cell>& row,
            const std::function<void()>& between)
{
    out.u8(token::Row);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const WireColumn& c = columns[i];
        // Binding the temporary to a const reference keeps it alive through the iteration; a
        // missing cell is sent as null.
        const Cell& cell = i < row.size() ? row[i] : Cell{};
        const bool text = c.kind == WireKind::VarChar || c.kind == WireKind::NVarChar;
        // A null takes a zero length byte for the fixed kinds, 0xFFFF in a short text column, and
        // the all-ones PLP length in a (max) column.
        if (!cell) {
            if (!text)
                out.u8(0);
            else if (c.maxBytes == kMaxLength)
                out.u64(kPlpNull);
            else
                out.u16(kNullLength);
            continue;
        }
        const Value& v = *cell;
        switch (c.kind) {
        case WireKind::Int: {
            // The two's-complement bits are cut to the column's size, little-endian, so -2 in a
            // smallint is FE FF.
            const auto value = static_cast<std::uint64_t>(std::get<std::int64_t>(v));
            out.u8(c.size);
            for (int b = 0; b < c.size; ++b)
                out.u8(static_cast<std::uint8_t>(value >> (8 * b)));
            break;
        }
        case WireKind::Bit:
            out.u8(1);
            out.u8(std::get<std::int64_t>(v) != 0 ? 1 : 0);
            break;
        case WireKind::Float: {
            const double d = std::holds_alternative<double>(v) ? std::get<double>(v)
                                                               : static_cast<double>(std::get<std::int64_t>(v));
            std::uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            out.u8(8);
            out.u64(bits);
            break;
        }
        case WireKind::DateTime: {
            std::int32_t days = 0;
            std::uint32_t ticks = 0;
            datetimeParts(std::get<std::string>(v), &days, &ticks);
            out.u8(8);
            out.i32(days);
            out.u32(ticks);
            break;
        }
        case WireKind::Decimal: {
            std::int64_t scaled = 0;
            scaledDecimal(v, c, &scaled);
            out.u8(c.size);
            // A sign byte comes first (1 for positive or zero, 0 for negative), then the magnitude
            // little-endian over size - 1 bytes, zero beyond the 8 bytes of 64 bits. For example,
            // -3.14 at scale 2 and precision 5 gives 05 00 3A 01 00 00.
            out.u8(scaled < 0 ? 0 : 1);
            const std::uint64_t magnitude = scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled)
                                                       : static_cast<std::uint64_t>(scaled);
            for (int b = 0; b < c.size - 1; ++b)
                out.u8(b < 8 ? static_cast<std::uint8_t>(magnitude >> (8 * b)) : 0);
            break;
        }
        case WireKind::VarChar:
        case WireKind::NVarChar:
            // A non-text value in a text column, as after the varchar fallback, is sent as its
            // cellText.
            if (const auto* text = std::get_if<std::string>(&v))
                putText(out, c, *text, between);
            else
                putText(out, c, cellText(v), between);
            break;
        }
    }
}

} // namespace labsim::tds
