#pragma once

// One statement's answer from labsim's core as the server's reply tokens:
// messages, results with their DONE tokens, and for a procedure call the
// DONEINPROC / RETURNSTATUS / DONEPROC the server sends around a procedure's
// answer. The reply always ends with a final DONE.

#include "core/engine.h"
#include "tds/bytes.h"
#include "tds/tokens.h"

#include <optional>
#include <string>
#include <string_view>

namespace labsim::tds {

// The server's message for one of the core's records: its number, class and
// state as the server gives them, so a client library derives the same
// SQLSTATE from the number. Informational records are INFO 0 (PRINT).
ServerMessage serverMessage(const Diagnostic& record, std::string_view procedure = {});

// The procedure a statement calls ("EXEC lab.dbo.name ..." or
// "lab.dbo.name @a = 1" -> "name"), nullopt for any other statement.
std::optional<std::string> calledProcedure(std::string_view statement);

// Appends the reply to one statement. `procedure` names the procedure the
// statement called, if it did.
void putAnswer(ByteWriter& out, const Answer& answer, const std::optional<std::string>& procedure,
               std::string_view serverName);

} // namespace labsim::tds
