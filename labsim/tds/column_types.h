#pragma once

// The types the server gives a result's columns, and how their values travel.
// labsim's core knows four kinds of value (integer, real, text, date-time);
// the server's finer types come from the type the schema declares for the
// column ("SMALLINT", "BIT", "DECIMAL(9,2)", "VARCHAR(40)"). A column whose
// values do not fit the declared type is widened (a larger integer) or sent
// as varchar, so a value is never cut or refused on the wire.

#include "core/engine.h"
#include "tds/bytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace labsim::tds {

enum class WireKind : std::uint8_t {
    Int,       // INTN: tinyint, smallint, int, bigint by size
    Bit,       // BITN
    Float,     // FLTN, 8 bytes
    DateTime,  // DATETIMN, 8 bytes
    Decimal,   // DECIMALN
    VarChar,   // BIGVARCHAR in code page 1252
    NVarChar,  // NVARCHAR, UTF-16LE
};

// A varchar / nvarchar longer than this travels as (max), in chunks.
constexpr std::uint16_t kMaxLength = 0xFFFF;

struct WireColumn {
    std::string name;
    WireKind kind = WireKind::VarChar;
    std::uint8_t size = 0;  // Int: 1, 2, 4 or 8 bytes
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    std::uint16_t maxBytes = 0;  // VarChar / NVarChar; kMaxLength for (max)
};

// The columns of one result as the server types them.
std::vector<WireColumn> wireColumns(const ResultSet& result);

// The columns of a result sent while it is read, typed from its first rows:
// text columns travel as (max), since a longer value may follow; the other
// kinds are as the first rows give them.
std::vector<WireColumn> streamedColumns(const ResultSet& firstRows);

// The server's record for a row value that the column's type, fixed
// already, cannot carry (a later row of a streamed result); nullopt when
// every value fits.
std::optional<Diagnostic> misfit(const std::vector<WireColumn>& columns, const std::vector<Cell>& row);

// COLMETADATA for the columns and one ROW. A long (max) value is written in
// chunks, and `between` (when set) is called after each, so a writer may
// send what it holds before the rest is made.
void putColumnMetadata(ByteWriter& out, const std::vector<WireColumn>& columns);
void putRow(ByteWriter& out, const std::vector<WireColumn>& columns, const std::vector<Cell>& row,
            const std::function<void()>& between = {});

// "YYYY-MM-DD[ HH:MM:SS[.fff]]" (a 'T' may part date and time) as days
// since 1900-01-01 and 1/300 seconds since midnight; false for a text that is
// no date-time of the datetime type's range (1753..9999).
bool datetimeParts(const std::string& text, std::int32_t* days, std::uint32_t* ticks);

} // namespace labsim::tds
