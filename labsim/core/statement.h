#pragma once

// Reading the statements the station sends: a small tokenizer, the
// procedure-call parser and the rewrite of plain statements into SQLite.
// Pure functions over text; nothing here touches a database.

#include "core/engine_types.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace labsim::detail {

enum class TokenKind {
    Word,       // identifier or keyword: text as written
    Variable,   // @name: text is the name without the at sign
    String,     // 'text', N'text' or "text": text is the decoded value
    Number,     // 12, -3 is Punct + Number, 1.5, 2e3
    Bracketed,  // [name]: text is the decoded name
    Punct,      // one operator or punctuation character (or <>, <=, >=, !=, ||)
};

struct Token {
    TokenKind kind = TokenKind::Punct;
    std::string text;
    std::size_t begin = 0;  // byte range in the statement
    std::size_t end = 0;
    bool spaceBefore = false;  // blanks or a comment precede it
};

struct Tokens {
    std::vector<Token> tokens;
    std::optional<Diagnostic> error;  // unterminated quote, bracket or comment; too many tokens; out of time
    std::size_t errorAt = 0;          // where the broken token starts
};

// The most tokens one statement may have: the station's longest has a few
// hundred. A statement with more answers the server's record for a query too
// complex to plan, so reading it costs a bounded amount of memory.
constexpr std::size_t kMaxTokens = 100000;

// When reading a statement must stop: a statement that is still being read
// then answers the time-out's record. The far future means never.
using Deadline = std::chrono::steady_clock::time_point;
constexpr Deadline kNoDeadline = Deadline::max();

inline bool isPast(Deadline deadline)
{
    return deadline != kNoDeadline && std::chrono::steady_clock::now() > deadline;
}

// The deepest a recursive common table expression of a client's statement
// may go, as on the laboratory's server.
constexpr std::int64_t kMaxRecursion = 100;

// The deepest parentheses of a plain statement may nest: more than SQLite's
// parser takes anyway, and it keeps the passes of the recursion rewrite over
// nested bodies linear in the statement's length.
constexpr int kMaxNesting = 64;

// The server's records for a statement too long, too complex or nested too
// deeply, and for one that ran out of time.
Diagnostic tooComplex();
Diagnostic nestedTooDeeply();
Diagnostic timedOut();

// Reads the tokens of one statement; past kMaxTokens or the deadline, stops
// with the matching record in `error`.
Tokens tokenize(std::string_view text, Deadline deadline = kNoDeadline);

// Token i is that punctuation / that word (any case) / a name (word or
// [bracketed]); false past the end.
bool isPunct(const std::vector<Token>& t, std::size_t i, std::string_view p);
bool isWord(const std::vector<Token>& t, std::size_t i, std::string_view w);
bool isName(const std::vector<Token>& t, std::size_t i);

struct Argument {
    std::optional<std::string> name;  // without the at sign, as written
    Cell value;
    std::size_t valueBegin = 0;       // byte range of the value in the statement
    std::size_t valueEnd = 0;
};

struct ProcedureCall {
    std::string writtenName;  // as the statement writes it, for messages
    std::string database;     // lower case; "" when the name has no database part
    std::string name;         // as written
    std::vector<Argument> args;
};

// A table function in a from clause: its rows are computed first and
// stored in the temp table `placeholder`, which the rewritten text names.
struct TableFunctionUse {
    std::string writtenName;
    std::string database;
    std::string name;
    std::vector<Cell> args;
    std::string placeholder;
};

struct PlainStatement {
    std::string sql;  // rewritten for SQLite
    std::vector<TableFunctionUse> tableFunctions;
    // The names the rewrite gave the recursive common table expressions it
    // stopped after kMaxRecursion levels; no other recursion may run.
    std::vector<std::string> limitedRecursion;
    // The values of the parameters the text names, in the order of the
    // "?NNN" placeholders the rewrite put in their place.
    std::vector<Cell> bound;
};

struct EmptyStatement {};

using Parsed = std::variant<EmptyStatement, ProcedureCall, PlainStatement, Diagnostic>;

// With parameters, an @name that is one of them (any case) is its value: a
// procedure's argument, or a placeholder bound when a plain statement runs.
Parsed parseStatement(std::string_view statement, Deadline deadline = kNoDeadline,
                      const std::vector<Parameter>& parameters = {});

// The statement with each recursive common table expression stopped after
// kMaxRecursion levels (see recursion.cpp). `t` are the statement's tokens:
// the caller has them already, and only a rewritten text needs reading
// again.
struct LimitedRecursion {
    std::optional<std::string> text;  // nullopt when nothing was rewritten
    std::vector<std::string> names;   // the names the limited expressions now have
    bool outOfTime = false;           // the deadline passed first
};
LimitedRecursion limitRecursion(const std::vector<Token>& t, std::string_view statement,
                                Deadline deadline = kNoDeadline);

// A name of labsim's own or SQLite's name of a laboratory object
// ("lab__samples"): a client's statement cannot name either.
bool isInternalName(std::string_view name);

// The four laboratory databases; false for anything else (any case).
bool isKnownDatabase(std::string_view name);

// SQLite object name for DB.dbo.NAME: "db__NAME" with db in lower case.
std::string objectName(std::string_view database, std::string_view name);

// An SQLite identifier between double quotes, a double quote inside doubled:
// object and temp table names may hold any character.
std::string quoteIdentifier(std::string_view name);

std::string toLower(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The statement as the journal keeps it: the value of @UserPassword (named,
// any case) and, for validate_password, the positional argument at
// `passwordPosition` replaced by '****'. A statement that does not tokenize
// is cut after "@UserPassword".
std::string maskPasswords(std::string_view statement, std::size_t passwordPosition = 1);

// The server's error records.
Diagnostic syntaxError(std::string_view near);

// A procedure file: its parameter declarations and its SQL body.
struct ParameterDecl {
    std::string name;  // without the at sign, as declared
    // "-- param @name varchar(n)": longer text is cut to n characters, as
    // the server cuts a value passed to such a parameter. 0: no limit.
    std::size_t maxLength = 0;
    bool hasDefault = false;
    Cell defaultValue;
};

struct ProcedureText {
    std::vector<ParameterDecl> params;
    // "-- returns table": a table function, whose rows a select reads from
    // its from clause; its body is one select and it changes nothing.
    bool tableFunction = false;
    std::string body;  // the whole file; declarations are SQL comments
};

// Reads the "-- param @name [varchar(n)] [= default]" and "-- returns table"
// lines at the head of a procedure file. Returns nullopt and sets *error on a malformed declaration.
std::optional<ProcedureText> parseProcedureText(std::string_view text, std::string* error);

} // namespace labsim::detail
