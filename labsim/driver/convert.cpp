/*
 * Turns result cells into what an ODBC application reads: describeColumns reports each column's
 * SQL type and sizes, and getData copies one cell of the current row into the application's buffer
 * as the requested C type. Numbers come from integer or real cells or from text read by
 * parseNumber; timestamps and dates come only from text read at fixed positions by parseTimestamp.
 * Character and binary reads go through getPieces, which hands a long value out over repeated
 * calls. The statement's dataColumn, dataOffset and dataDone fields carry that progress between
 * calls, and getData resets them when the column changes.
 */
#include "driver/convert.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace labsim::odbc {

namespace {

// Reported column sizes: 10 is the digit count of the largest 32-bit integer, and 23 the length of
// "YYYY-MM-DD HH:MM:SS.fff".
constexpr SQLULEN kIntegerSize = 10;
constexpr SQLULEN kDoubleSize = 15;
constexpr SQLULEN kTimestampSize = 23;

// Returns a narrower view of the same characters, so the result must not outlive the text it
// views.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A number read from a cell; integral when it came as a whole number.
struct Number {
    bool integral = false;
    std::int64_t whole = 0;
    double real = 0;
};

bool parseNumber(std::string_view text, Number* out)
{
    text = trimmed(text);
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts no leading '+', so one is skipped here.
    if (*first == '+')
        ++first;
    std::int64_t whole = 0;
    auto [end, ec] = std::from_chars(first, last, whole);
    // A whole number must use every character, so "12" is integral while "1.5" and "1e3" fall
    // through to the double parse and come out non-integral; a whole number too large for 64 bits
    // also fails here and is read as a double.
    if (ec == std::errc() && end == last) {
        out->integral = true;
        out->whole = whole;
        out->real = static_cast<double>(whole);
        return true;
    }
    double real = 0;
    auto [end2, ec2] = std::from_chars(first, last, real, std::chars_format::general);
    // Infinities and NaN are refused even though from_chars reads them.
    if (ec2 != std::errc() || end2 != last || !std::isfinite(real))
        return false;
    out->integral = false;
    out->real = real;
    return true;
}

struct Timestamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t fraction = 0; // nanoseconds
};

// Exactly `count` digits, no sign; false if they run past the end of the text.
bool digits(std::string_view text, std::size_t at, std::size_t count, int* out)
{
    if (at + count > text.size())
        return false;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    *out = value;
    return true;
}

// "YYYY-MM-DD", optionally followed by " HH:MM:SS" (or "T") and ".fff".
bool parseTimestamp(std::string_view text, Timestamp* out)
{
    text = trimmed(text);
    Timestamp ts;
    if (!digits(text, 0, 4, &ts.year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, &ts.month)
        || text[7] != '-' || !digits(text, 8, 2, &ts.day))
        return false;
    // A text of 11 to 18 characters is refused: a time part must be complete to the seconds.
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || text.size() < 19 || !digits(text, 11, 2, &ts.hour)
            || text[13] != ':' || !digits(text, 14, 2, &ts.minute) || text[16] != ':'
            || !digits(text, 17, 2, &ts.second))
            return false;
        if (text.size() > 19) {
            // A dot must be followed by one to nine digits, the nanosecond precision of the
            // fraction.
            if (text[19] != '.' || text.size() == 20 || text.size() > 29)
                return false;
            std::uint32_t fraction = 0;
            std::size_t i = 20;
            for (; i < text.size(); ++i) {
                if (!std::isdigit(static_cast<unsigned char>(text[i])))
                    return false;
                fraction = fraction * 10 + static_cast<std::uint32_t>(text[i] - '0');
            }
            // The digits are scaled up to nine places: ".5" gives 5, then eight multiplications by
            // ten, so 500000000 nanoseconds.
            for (; i < 29; ++i)
                fraction *= 10;
            ts.fraction = fraction;
        }
    }
    // Only field ranges are checked, not the days of each month, so a 31st passes in any month; a
    // second up to 61 is allowed.
    if (ts.month < 1 || ts.month > 12 || ts.day < 1 || ts.day > 31 || ts.hour > 23 || ts.minute > 59
        || ts.second > 61)
        return false;
    *out = ts;
    return true;
}

// The C type SQL_C_DEFAULT resolves to for a column's SQL type; text and anything unlisted read as
// characters.
SQLSMALLINT defaultCType(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_INTEGER:
        return SQL_C_SLONG;
    case SQL_DOUBLE:
        return SQL_C_DOUBLE;
    case SQL_TYPE_TIMESTAMP:
        return SQL_C_TYPE_TIMESTAMP;
    default:
        return SQL_C_CHAR;
    }
}

// Reads a cell as a number; queues 22018 / 07006 when it is not one.
bool numberOf(Stmt* stmt, const ColumnInfo& column, const labsim::Value& value, Number* out)
{
    // Integer and real cells are taken as they are; only text is parsed.
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        out->integral = true;
        out->whole = *whole;
        out->real = static_cast<double>(*whole);
        return true;
    }
    if (const auto* real = std::get_if<double>(&value)) {
        out->integral = false;
        out->real = *real;
        return true;
    }
    // Text in a timestamp column is never read as a number.
    if (column.sqlType == SQL_TYPE_TIMESTAMP) {
        stmt->addDiagnostic("07006", 0, "Restricted data type attribute violation");
        return false;
    }
    if (!parseNumber(std::get<std::string>(value), out)) {
        stmt->addDiagnostic("22018", 0, "Invalid character value for the conversion");
        return false;
    }
    return true;
}

// Narrows a number to a whole number in [low, high]: 22003 outside,
// 01S07 when a fraction was dropped.
bool wholeIn(Stmt* stmt, const Number& number, long double low, long double high, std::int64_t* out, bool* truncated)
{
    if (number.integral) {
        if (number.whole < low || number.whole > high) {
            stmt->addDiagnostic("22003", 0, "Numeric value out of range");
            return false;
        }
        *out = number.whole;
        return true;
    }
    // A real value is cut toward zero before the range check, so 3.7 gives 3 and -2.5 gives -2.
    const double part = std::trunc(number.real);
    if (part < low || part > high) {
        stmt->addDiagnostic("22003", 0, "Numeric value out of range");
        return false;
    }
    *out = static_cast<std::int64_t>(part);
    // Only a dropped fraction sets *truncated; callers start it false and report
    // SQL_SUCCESS_WITH_INFO from it at the end.
    if (part != number.real) {
        stmt->addDiagnostic("01S07", 0, "Fractional truncation");
        *truncated = true;
    }
    return true;
}

template <typename T>
void put(SQLPOINTER target, T value)
{
    // memcpy writes the value without needing `target` to be aligned for T.
    std::memcpy(target, &value, sizeof value);
}

// SQL_C_CHAR and SQL_C_BINARY: hands the text out in pieces.
SQLRETURN getPieces(Stmt* stmt, std::string_view text, bool terminated, SQLPOINTER target, SQLLEN bufferLength,
                    SQLLEN* indicator)
{
    // Set once the last piece was handed out; a further call for the same column returns
    // SQL_NO_DATA.
    if (stmt->dataDone)
        return SQL_NO_DATA;
    const std::size_t remaining = text.size() - std::min(text.size(), stmt->dataOffset);
    // The indicator gets the bytes still left before this call's piece, not the value's whole
    // length.
    if (indicator)
        *indicator = static_cast<SQLLEN>(remaining);
    if (bufferLength < 0)
        return stmt->fail("HY090", "Invalid string or buffer length");
    // For characters one byte of the buffer is kept for the terminating zero.
    const std::size_t room = static_cast<std::size_t>(bufferLength) - (terminated && bufferLength > 0 ? 1 : 0);
    // With no buffer only the length goes out: a value not yet exhausted reports 01004 and keeps
    // its offset, so the next call starts at the same place; an empty rest finishes the value.
    if (!target || bufferLength == 0 || (terminated && bufferLength == 0)) {
        if (remaining == 0) {
            stmt->dataDone = true;
            return SQL_SUCCESS;
        }
        stmt->addDiagnostic("01004", 0, "String data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    // For a 10-byte text and a 4-byte character buffer: 3 bytes per call with indicators 10, 7 and
    // 4, then the last byte with indicator 1 and SQL_SUCCESS, then SQL_NO_DATA.
    const std::size_t n = std::min(room, remaining);
    auto* out = static_cast<char*>(target);
    std::memcpy(out, text.data() + stmt->dataOffset, n);
    if (terminated)
        out[n] = '\0';
    stmt->dataOffset += n;
    if (n < remaining) {
        stmt->addDiagnostic("01004", 0, "String data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    stmt->dataDone = true;
    return SQL_SUCCESS;
}

} // namespace

std::string cellText(const labsim::Value& value)
{
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    if (const auto* real = std::get_if<double>(&value)) {
        char buffer[64];
        // to_chars without a format writes the shortest text that reads back as the same double,
        // such as "0.1" for 0.1; if it fails, the text is empty.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *real);
        return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    return std::get<std::string>(value);
}

std::vector<ColumnInfo> describeColumns(const labsim::ResultSet& result)
{
    std::vector<ColumnInfo> columns;
    columns.reserve(result.columns.size());
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        ColumnInfo info;
        info.name = result.columns[i].name;
        switch (result.columns[i].type) {
        case labsim::ColumnType::Integer:
            info.sqlType = SQL_INTEGER;
            info.size = kIntegerSize;
            info.displaySize = 11;
            break;
        case labsim::ColumnType::Real:
            info.sqlType = SQL_DOUBLE;
            info.size = kDoubleSize;
            info.displaySize = 24;
            break;
        case labsim::ColumnType::DateTime:
            info.sqlType = SQL_TYPE_TIMESTAMP;
            info.size = kTimestampSize;
            info.decimals = 3;
            info.displaySize = 23;
            break;
        case labsim::ColumnType::Text: {
            info.sqlType = SQL_VARCHAR;
            // A text column's size is the byte length of its longest value over all rows, at least
            // 1; null cells and cells past a short row are skipped, and a non-text value counts by
            // its cellText length, so "ab", 12345 and a null give 5.
            std::size_t longest = 1;
            for (const auto& row : result.rows) {
                if (i >= row.size() || !row[i])
                    continue;
                const auto* text = std::get_if<std::string>(&*row[i]);
                longest = std::max(longest, text ? text->size() : cellText(*row[i]).size());
            }
            info.size = longest;
            info.displaySize = static_cast<SQLLEN>(longest);
            break;
        }
        }
        columns.push_back(std::move(info));
    }
    return columns;
}

SQLRETURN getData(Stmt* stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN bufferLength,
                  SQLLEN* indicator)
{
    const labsim::ResultSet* result = stmt->current();
    // Fails with 24000 when there is no result or the cursor is not on one of its rows.
    if (!result || stmt->row < 0 || static_cast<std::size_t>(stmt->row) >= result->rows.size())
        return stmt->fail("24000", "Invalid cursor state");
    // Column numbers count from 1; 0 and numbers past the described columns give 07009.
    if (column < 1 || column > stmt->columns.size())
        return stmt->fail("07009", "Invalid descriptor index");
    // Piece progress is kept for one column: asking for another restarts it, so reading a column
    // again after another starts from its first byte.
    if (column != stmt->dataColumn) {
        stmt->dataColumn = column;
        stmt->dataOffset = 0;
        stmt->dataDone = false;
    }
    const ColumnInfo& info = stmt->columns[column - 1];
    const auto& row = result->rows[static_cast<std::size_t>(stmt->row)];
    const std::size_t index = static_cast<std::size_t>(column) - 1;
    // The cell is read where it lies: a long value is never copied, so
    // reading it in pieces costs what the pieces are long.
    static const labsim::Cell kNull;
    // A row shorter than the column list reads as null there; the static empty cell gives the
    // reference something that lasts beyond the call.
    const labsim::Cell& cell = index < row.size() ? row[index] : kNull;

    if (cType == SQL_C_DEFAULT)
        cType = defaultCType(info.sqlType);

    const bool pieces = cType == SQL_C_CHAR || cType == SQL_C_BINARY;
    // A fixed-size type already handed out returns SQL_NO_DATA on a second call; character and
    // binary reads leave that check to getPieces.
    if (!pieces && stmt->dataDone)
        return SQL_NO_DATA;
    // A null needs an indicator to report SQL_NULL_DATA (22002 otherwise) and counts as handed
    // out, so the next call returns SQL_NO_DATA.
    if (!cell) {
        if (stmt->dataDone)
            return SQL_NO_DATA;
        if (!indicator)
            return stmt->fail("22002", "Indicator variable required but not supplied");
        *indicator = SQL_NULL_DATA;
        stmt->dataDone = true;
        return SQL_SUCCESS;
    }
    const labsim::Value& value = *cell;

    if (pieces) {
        // Text is handed out from the cell itself; a number is turned into text on each call,
        // which gives the same text every time, so the kept offset still fits it.
        if (const auto* text = std::get_if<std::string>(&value))
            return getPieces(stmt, *text, cType == SQL_C_CHAR, target, bufferLength, indicator);
        return getPieces(stmt, cellText(value), cType == SQL_C_CHAR, target, bufferLength, indicator);
    }

    if (!target)
        return stmt->fail("HY009", "Invalid use of null pointer");

    bool truncated = false;
    switch (cType) {
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
    case SQL_C_SBIGINT:
    case SQL_C_BIT: {
        Number number;
        if (!numberOf(stmt, info, value, &number))
            return SQL_ERROR;
        std::int64_t whole = 0;
        if (cType == SQL_C_SLONG || cType == SQL_C_LONG) {
            // SQL_C_SLONG and SQL_C_LONG write a 32-bit SQLINTEGER; a value outside its range
            // gives 22003.
            if (!wholeIn(stmt, number, std::numeric_limits<SQLINTEGER>::min(), std::numeric_limits<SQLINTEGER>::max(),
                         &whole, &truncated))
                return SQL_ERROR;
            put(target, static_cast<SQLINTEGER>(whole));
            if (indicator)
                *indicator = sizeof(SQLINTEGER);
        } else if (cType == SQL_C_SSHORT || cType == SQL_C_SHORT) {
            if (!wholeIn(stmt, number, std::numeric_limits<SQLSMALLINT>::min(),
                         std::numeric_limits<SQLSMALLINT>::max(), &whole, &truncated))
                return SQL_ERROR;
            put(target, static_cast<SQLSMALLINT>(whole));
            if (indicator)
                *indicator = sizeof(SQLSMALLINT);
        } else if (cType == SQL_C_SBIGINT) {
            // The bounds are the 64-bit integer range written as long double literals.
            if (!wholeIn(stmt, number, -9223372036854775808.0L, 9223372036854775807.0L, &whole, &truncated))
                return SQL_ERROR;
            put(target, static_cast<SQLBIGINT>(whole));
            if (indicator)
                *indicator = sizeof(SQLBIGINT);
        } else {
            // A bit: 0 or 1; a value strictly between 0 and 2 is cut to 1.
            if (number.real < 0 || number.real >= 2) {
                return stmt->fail("22003", "Numeric value out of range");
            }
            // The check above tests the value before truncation: 1.5 passes and is cut here to 1
            // with 01S07, while -0.5 fails though it would truncate to 0.
            if (!wholeIn(stmt, number, 0, 1, &whole, &truncated))
                return SQL_ERROR;
            put(target, static_cast<SQLCHAR>(whole));
            if (indicator)
                *indicator = sizeof(SQLCHAR);
        }
        break;
    }
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT: {
        Number number;
        if (!numberOf(stmt, info, value, &number))
            return SQL_ERROR;
        const double real = number.integral ? static_cast<double>(number.whole) : number.real;
        if (cType == SQL_C_DOUBLE) {
            put(target, real);
            if (indicator)
                *indicator = sizeof(double);
        } else {
            // A magnitude beyond float's largest value is out of range; within it, the value is
            // rounded to float precision without a warning.
            if (std::fabs(real) > std::numeric_limits<float>::max())
                return stmt->fail("22003", "Numeric value out of range");
            put(target, static_cast<float>(real));
            if (indicator)
                *indicator = sizeof(float);
        }
        break;
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
        // Dates and timestamps are read only from text cells; an integer or real cell gives 07006.
        const auto* text = std::get_if<std::string>(&value);
        if (!text)
            return stmt->fail("07006", "Restricted data type attribute violation");
        Timestamp ts;
        if (!parseTimestamp(*text, &ts))
            return stmt->fail("22018", "Invalid character value for the conversion");
        if (cType == SQL_C_TYPE_TIMESTAMP || cType == SQL_C_TIMESTAMP) {
            SQL_TIMESTAMP_STRUCT out{};
            out.year = static_cast<SQLSMALLINT>(ts.year);
            out.month = static_cast<SQLUSMALLINT>(ts.month);
            out.day = static_cast<SQLUSMALLINT>(ts.day);
            out.hour = static_cast<SQLUSMALLINT>(ts.hour);
            out.minute = static_cast<SQLUSMALLINT>(ts.minute);
            out.second = static_cast<SQLUSMALLINT>(ts.second);
            out.fraction = ts.fraction;
            put(target, out);
            if (indicator)
                *indicator = sizeof out;
        } else {
            SQL_DATE_STRUCT out{};
            out.year = static_cast<SQLSMALLINT>(ts.year);
            out.month = static_cast<SQLUSMALLINT>(ts.month);
            out.day = static_cast<SQLUSMALLINT>(ts.day);
            put(target, out);
            if (indicator)
                *indicator = sizeof out;
            // A date read from a value with a time of day keeps only the date and warns with
            // 01S07, returning SQL_SUCCESS_WITH_INFO.
            if (ts.hour || ts.minute || ts.second || ts.fraction) {
                stmt->addDiagnostic("01S07", 0, "Fractional truncation");
                truncated = true;
            }
        }
        break;
    }
    default:
        return stmt->fail("HY003", "Program type out of range");
    }
    // Marks the value handed out, so the next call for this column returns SQL_NO_DATA; a
    // truncation warning queued above makes the result SQL_SUCCESS_WITH_INFO.
    stmt->dataDone = true;
    return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

} // namespace labsim::odbc
