#pragma once

// A remote procedure call as a client library sends it: the procedure's
// name (or the number of one of the server's own procedures, such as
// sp_executesql), then its parameters, each with its type and value. The
// values become the core's cells; nothing of them is ever made into text.

#include "core/engine.h"
#include "tds/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace labsim::tds {

// The server's own procedures a client may call by number.
namespace procedure_id {
constexpr std::uint16_t ExecuteSql = 10;
constexpr std::uint16_t Prepare = 11;
constexpr std::uint16_t Execute = 12;
constexpr std::uint16_t PrepareExecute = 13;
constexpr std::uint16_t Unprepare = 15;
} // namespace procedure_id

struct RpcParameter {
    std::string name;  // without the at sign; "" when passed by position
    Cell value;
    bool output = false;
    // For an output parameter: its type and value as sent, which the reply
    // gives back (RETURNVALUE) since no statement of labsim assigns one.
    Bytes typeAndValue;
};

struct RpcRequest {
    std::string procedure;          // as sent; "" when called by number
    std::uint16_t procedureId = 0;  // 0 when called by name
    std::vector<RpcParameter> parameters;
};

// Reads an RPC message's payload (its ALL_HEADERS first). nullopt with the
// server's record in *problem for a malformed call or a parameter type
// labsim does not take; only the message's first call is read, and more
// calls after it are refused.
std::optional<RpcRequest> parseRpc(const Bytes& payload, Diagnostic* problem);

// The names an sp_executesql declaration list gives ("@a int, @b
// decimal(9,2)" -> {"a", "b"}), in order.
std::vector<std::string> declaredNames(const std::string& declarations);

// Those of them declared OUTPUT (or OUT): "@a int, @b int output" -> {"b"}.
std::vector<std::string> declaredOutputNames(const std::string& declarations);

// "YYYY-MM-DD HH:MM:SS.fff" for days since 1900-01-01 and 1/300 seconds.
std::string datetimeText(std::int32_t days, std::uint32_t ticks);

} // namespace labsim::tds
