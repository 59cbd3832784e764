#include "tds/answer_tokens.h"

#include "core/statement.h"
#include "tds/column_types.h"

namespace labsim::tds {

namespace {

struct Severity {
    std::int32_t number;
    std::uint8_t severity;
    std::uint8_t state;
};

// Class and state the server gives its messages; any other error is class 16
// state 1.
constexpr Severity kKnown[] = {
    {102, 15, 1},    // syntax error
    {137, 15, 2},    // undeclared variable
    {156, 15, 1},    // syntax error near a keyword
    {195, 15, 10},   // not a built-in function
    {208, 16, 1},    // invalid object name
    {207, 16, 1},    // invalid column name
    {229, 14, 5},    // permission denied on an object
    {230, 14, 1},    // permission denied on a column
    {262, 14, 1},    // permission denied in the database
    {911, 16, 1},    // unknown database
    {1222, 16, 56},  // lock request time-out
    {2812, 16, 62},  // unknown procedure
    {18456, 14, 1},  // login failed
};

} // namespace

ServerMessage serverMessage(const Diagnostic& record, std::string_view procedure)
{
    ServerMessage m;
    m.text = record.message;
    if (record.sqlState.rfind("01", 0) == 0) {
        // PRINT and informational raises: message 0, class 0.
        m.number = 0;
        m.severity = 0;
        m.state = 1;
        m.procedure = procedure;
        return m;
    }
    m.number = record.nativeError;
    m.severity = 16;
    m.state = 1;
    for (const Severity& known : kKnown) {
        if (known.number == record.nativeError) {
            m.severity = known.severity;
            m.state = known.state;
        }
    }
    if (record.nativeError != 2812)
        m.procedure = procedure;
    return m;
}

std::optional<std::string> calledProcedure(std::string_view statement)
{
    // The core's own reading decides: "EXEC name ..." and a batch that
    // starts with a procedure's name both call it. The core refuses a text
    // over 1 MB unread, so it is not read here either.
    if (statement.size() > (1u << 20))
        return std::nullopt;
    const detail::Parsed parsed = detail::parseStatement(statement);
    if (const auto* call = std::get_if<detail::ProcedureCall>(&parsed))
        return call->name;
    return std::nullopt;
}

void putAnswer(ByteWriter& out, const Answer& answer, const std::optional<std::string>& procedure,
               std::string_view serverName, RequestForm form, const Bytes& returnValues)
{
    const bool rpc = form == RequestForm::Rpc;
    // An unknown procedure is refused before anything runs, as any error
    // of the text itself.
    bool ranProcedure = procedure.has_value();
    for (const Diagnostic& d : answer.diagnostics) {
        if (!rpc && (d.nativeError == 2812 || d.nativeError == 102))
            ranProcedure = false;
    }
    const std::uint8_t inner = ranProcedure ? token::DoneInProc : token::Done;
    const std::string procedureName = ranProcedure ? *procedure : std::string();

    for (const Diagnostic& d : answer.diagnostics)
        putMessage(out, serverMessage(d, procedureName), serverName);

    if (answer.failed) {
        if (rpc) {
            putDone(out, token::DoneProc, done_status::Error, 0);
            return;
        }
        if (ranProcedure)
            putDone(out, token::DoneProc, done_status::More | done_status::Error, 0);
        putDone(out, token::Done, done_status::Error, 0);
        return;
    }
    // Rows a procedure changed are counted before the result it answers with.
    if (ranProcedure && answer.rowCount >= 0)
        putDone(out, token::DoneInProc, done_status::More | done_status::Count,
                static_cast<std::uint64_t>(answer.rowCount));
    for (std::size_t r = 0; r < answer.results.size(); ++r) {
        const ResultSet& result = answer.results[r];
        std::uint64_t rows = result.streamedRows;
        if (!result.streamed) {
            const std::vector<WireColumn> columns = wireColumns(result);
            putColumnMetadata(out, columns);
            for (const auto& row : result.rows)
                putRow(out, columns, row);
            rows = result.rows.size();
        }
        const bool last = !ranProcedure && r + 1 == answer.results.size() && answer.rowCount < 0;
        putDone(out, inner, static_cast<std::uint16_t>(done_status::Count | (last ? 0 : done_status::More)), rows,
                0xC1);
        if (last)
            return;
    }
    if (ranProcedure) {
        putReturnStatus(out, 0);
        out.append(returnValues);
        if (rpc) {
            putDone(out, token::DoneProc, done_status::Final, 0);
            return;
        }
        putDone(out, token::DoneProc, done_status::More, 0, 0xE0);
        putDone(out, token::Done, done_status::Final, 0);
        return;
    }
    if (answer.rowCount >= 0)
        putDone(out, token::Done, done_status::Count, static_cast<std::uint64_t>(answer.rowCount));
    else
        putDone(out, token::Done, done_status::Final, 0);
}

} // namespace labsim::tds
