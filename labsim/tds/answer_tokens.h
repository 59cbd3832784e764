#pragma once

// One statement's answer from labsim's core as the server's reply tokens:
// messages, results with their DONE tokens, and for a procedure call the
// DONEINPROC / RETURNSTATUS / DONEPROC the server sends around a procedure's
// answer. The reply always ends with a final DONE.

#include "core/engine.h"
#include "tds/bytes.h"
#include "tds/column_types.h"
#include "tds/tokens.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace labsim::tds {

// The server's message for one of the core's records: its number, class and
// state as the server gives them, so a client library derives the same
// SQLSTATE from the number. Informational records are INFO 0 (PRINT).
ServerMessage serverMessage(const Diagnostic& record, std::string_view procedure = {});

// The procedure a statement calls ("EXEC lab.dbo.name ..." or
// "lab.dbo.name @a = 1" -> "name"), nullopt for any other statement.
std::optional<std::string> calledProcedure(std::string_view statement);

// How the request came: as a batch's text, or as a remote procedure call,
// whose reply closes with the procedure's DONEPROC.
enum class RequestForm { Batch, Rpc };

// Appends the reply to one statement. `procedure` names the procedure the
// statement called, if it did (for a remote procedure call, always).
// `returnValues` (RETURNVALUE tokens) go after the return status. A result
// streamed already (ResultSet::streamed) gets only its closing DONE here.
void putAnswer(ByteWriter& out, const Answer& answer, const std::optional<std::string>& procedure,
               std::string_view serverName, RequestForm form = RequestForm::Batch,
               const Bytes& returnValues = {});


} // namespace labsim::tds
