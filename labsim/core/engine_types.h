#pragma once

// The values labsim's statements take and answer with: columns, cells,
// diagnostic records, results and who is connected. The engine's interface
// (engine.h) and the parts it is built from share them; nothing here runs.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace labsim {

// The type the server would give a column; the ODBC driver maps it to an
// SQL type (Integer -> SQL_INTEGER, Real -> SQL_DOUBLE, Text -> SQL_VARCHAR,
// DateTime -> SQL_TYPE_TIMESTAMP).
enum class ColumnType { Integer, Real, Text, DateTime };

struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    // The column's type as the schema declares it ("SMALLINT",
    // "VARCHAR(40)"), "" for an expression. The network server derives the
    // server's finer column types from it; the ODBC driver goes by `type`.
    std::string declaredType;
};

// A null cell is std::nullopt. A DateTime cell is text "YYYY-MM-DD HH:MM:SS"
// with optional ".fff".
using Value = std::variant<std::int64_t, double, std::string>;
using Cell = std::optional<Value>;

// A diagnostic record as the SQL server would leave it through FreeTDS:
// PRINT / informational raise 01000 native 0, error raise 42000 native 50000,
// unknown procedure 42000 native 2812, syntax error 42000 native 102.
struct Diagnostic {
    std::string sqlState;
    std::int32_t nativeError = 0;
    std::string message;
};

struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    // A result handed to a ResultStream as it was read: `rows` is empty and
    // this counts the rows the stream took.
    bool streamed = false;
    std::uint64_t streamedRows = 0;
};

// Takes the rows of a long result while the statement reads them, so an
// answer is never held whole: a client's connection writes them out as they
// come, and the statement waits while the client does not take them. A
// result is held until it grows past a few hundred kilobytes; then begin()
// gets its columns, typed from the rows read so far, with those rows, and
// row() each further row, its values made to fit the column types already
// given. A record from either stops the statement, which then fails with it.
class ResultStream {
public:
    virtual ~ResultStream() = default;
    virtual std::optional<Diagnostic> begin(const ResultSet& firstRows) = 0;
    virtual std::optional<Diagnostic> row(const std::vector<Cell>& row) = 0;
};

// A value passed beside a statement or a procedure call rather than inside
// its text (a remote procedure call's parameter). `name` is without the at
// sign; for a procedure call it names the procedure's parameter, "" passes
// the value by position.
struct Parameter {
    std::string name;
    Cell value;
};

// Who is connected. The station's login (every ODBC connection) has the
// rights a laboratory server gives it: EXECUTE on the procedures, SELECT on
// the laboratory's tables, views and table functions, UPDATE of the weights
// the weight record writes, one statement per batch. An administrator (the
// command-line tool, a test arranging its data) may change any laboratory
// object. Neither reaches labsim's own tables.
enum class Access { Station, Administrator };

} // namespace labsim
