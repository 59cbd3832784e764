/*
 * Turns a client's statement text into what the engine runs: an empty statement, a procedure call
 * with its arguments, a plain SELECT, UPDATE, INSERT, DELETE or WITH statement rewritten as SQLite
 * text, or a Diagnostic worded as the server words it. tokenize cuts the text into tokens that
 * keep their byte ranges. parseStatement picks the kind from the first token and hands off to
 * parseCall, or, after checks on names and nesting and a pass through limitRecursion, to
 * rewritePlain. rewritePlain maps three-part laboratory names to database__name tables, parameters
 * to numbered placeholders with their values in order, and table-function uses to temp placeholder
 * tables. maskPasswords reuses the tokenizer and parser to hide password values, and
 * parseProcedureText reads the comment lines heading a procedure's text for its declarations.
 */
#include "core/statement.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace labsim::detail {

namespace {

// Only the six ASCII whitespace bytes count, whatever the locale, so a byte from 0x80 up never
// separates tokens.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isWordStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Every byte from 0x80 up counts as a letter, so each byte of a multibyte UTF-8 character
    // begins or continues a word; a digit cannot begin one, since that begins a number, and '$'
    // may continue a word but not begin it.
    return std::isalpha(u) || c == '_' || c == '#' || u >= 0x80;
}

bool isWordChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '#' || c == '$' || u >= 0x80;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Message texts must stay printable: control bytes (a NUL among them) read
// as '?', and very long tokens are cut as the server cuts them.
std::string printable(std::string_view text)
{
    std::string out;
    // At most 128 bytes are kept, with no mark of the cut: a 200-byte token shows as its first 128
    // bytes.
    const std::size_t limit = 128;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        out.push_back(u < 0x20 || u == 0x7f ? '?' : text[i]);
    }
    return out;
}

Diagnostic error(std::int32_t native, std::string message)
{
    // Every diagnostic built through this helper carries SQLSTATE 42000; overflow and timedOut
    // build theirs with other states.
    return Diagnostic{"42000", native, std::move(message)};
}

// Reads a quoted run starting at text[i] (the opening quote) up to the
// closing quote; a doubled closing quote stands for one. Returns the end
// (one past the closing quote) or npos when unterminated.
std::size_t readQuoted(std::string_view text, std::size_t i, char close, std::string* value)
{
    // The value is appended to, not cleared, so callers pass an empty string. Example: for 'it''s'
    // the loop appends i, t, one quote for the doubled pair, then s, and returns the index after
    // the last quote.
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] == close) {
            if (j + 1 < text.size() && text[j + 1] == close) {
                value->push_back(close);
                ++j;
                continue;
            }
            return j + 1;
        }
        value->push_back(text[j]);
    }
    return std::string_view::npos;
}

} // namespace

std::string toLower(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char keeps bytes from 0x80 up from reaching std::tolower as negative
    // values, which it does not accept.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // Comparing sizes first skips lowering both texts when they cannot match.
    return a.size() == b.size() && toLower(a) == toLower(b);
}

bool isKnownDatabase(std::string_view name)
{
    // The only first parts a three-part name may have, compared in lower case.
    static const std::array<std::string_view, 4> known{"lab", "labrack", "sop", "pelmo"};
    const std::string lower = toLower(name);
    return std::find(known.begin(), known.end(), lower) != known.end();
}

std::string objectName(std::string_view database, std::string_view name)
{
    // Only the database part is lowered: objectName of LAB and Tracking gives lab__Tracking.
    return toLower(database) + "__" + std::string(name);
}

Diagnostic overflow()
{
    // Given when a number literal reads as infinite, as 1e999 does through strtod.
    return Diagnostic{"22003", 8115, "Arithmetic overflow error converting expression to data type float."};
}

Diagnostic syntaxError(std::string_view near)
{
    return error(102, "Incorrect syntax near '" + printable(near) + "'.");
}

Diagnostic tooComplex()
{
    return error(8623, "The query processor ran out of internal resources and could not produce a query plan. "
                       "This is a rare event and only expected for extremely complex queries or queries that "
                       "reference a very large number of tables or partitions. Please simplify the query.");
}

Diagnostic nestedTooDeeply()
{
    return error(191, "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into "
                      "smaller queries.");
}

Diagnostic timedOut()
{
    return Diagnostic{"HYT00", 0, "Query timeout expired"};
}

namespace {

// True once in a while when the deadline has passed: reading the clock at
// every character would cost more than the reading.
bool pastDeadline(Deadline deadline, std::size_t step)
{
    // The mask lets the clock be read only when step is a multiple of 4096 (4096, 8192, ...);
    // callers count from 1, so the first check falls on the 4096th step.
    return (step & 0xfff) == 0 && isPast(deadline);
}

} // namespace

// On an error the tokens read so far come back with the Diagnostic and errorAt, the byte where
// reading stopped. Each token has its kind, its text with quotes and brackets removed, its byte
// range and whether space or a comment came before it.
Tokens tokenize(std::string_view text, Deadline deadline)
{
    Tokens out;
    bool space = false;
    std::size_t i = 0;
    std::size_t step = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // The limit is checked before each new token, so at most kMaxTokens are kept; reaching it
        // gives the complexity error, otherwise a passed deadline gives the timeout.
        if (pastDeadline(deadline, ++step) || out.tokens.size() >= kMaxTokens) {
            out.error = out.tokens.size() >= kMaxTokens ? tooComplex() : timedOut();
            out.errorAt = i;
            return out;
        }
        const char c = text[i];
        if (isSpace(c)) {
            space = true;
            ++i;
            continue;
        }
        // A line comment stops before its newline, which the next pass reads as space; at the end
        // of the text it simply ends.
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            while (i < n && text[i] != '\n')
                ++i;
            space = true;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            // Block comments nest, as on the server.
            const std::size_t start = i;
            std::size_t depth = 0;
            do {
                if (text.compare(i, 2, "/*") == 0) {
                    ++depth;
                    i += 2;
                } else if (text.compare(i, 2, "*/") == 0) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0 && i < n);
            if (depth > 0) {
                out.error = error(113, "Missing end comment mark '*/'.");
                out.errorAt = start;
                return out;
            }
            space = true;
            continue;
        }
        Token token;
        token.begin = i;
        token.spaceBefore = space;
        space = false;
        // For N'...' the token begins at N, so its range covers the prefix, while the value is
        // read from the quote after it.
        std::size_t quoteAt = std::string_view::npos;
        if (c == '\'' || c == '"')
            quoteAt = i;
        else if ((c == 'N' || c == 'n') && i + 1 < n && text[i + 1] == '\'')
            quoteAt = i + 1;
        // Brackets close at ']' and a doubled ']]' stands for one, so [a]]b] reads as the name
        // a]b; a quote closes at the character it opened with, so "a""b" reads as the text a"b.
        if (quoteAt != std::string_view::npos || c == '[') {
            // With QUOTED_IDENTIFIER off (the station's connection string),
            // double quotes delimit text as single quotes do.
            const bool bracketed = quoteAt == std::string_view::npos;
            token.kind = bracketed ? TokenKind::Bracketed : TokenKind::String;
            const std::size_t end = bracketed ? readQuoted(text, i, ']', &token.text)
                                              : readQuoted(text, quoteAt, text[quoteAt], &token.text);
            // The unclosed message quotes whatever was read after the opening mark, cut by
            // printable.
            if (end == std::string_view::npos) {
                out.error = error(105, "Unclosed quotation mark after the character string '"
                                           + printable(token.text) + "'.");
                out.errorAt = i;
                return out;
            }
            i = end;
        } else if (c == '@') {
            token.kind = TokenKind::Variable;
            std::size_t j = i + 1;
            while (j < n && (isWordChar(text[j]) || text[j] == '@'))
                ++j;
            token.text = std::string(text.substr(i + 1, j - i - 1));
            i = j;
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(text[i + 1]))) {
            token.kind = TokenKind::Number;
            std::size_t j = i;
            while (j < n && isDigit(text[j]))
                ++j;
            if (j < n && text[j] == '.') {
                ++j;
                while (j < n && isDigit(text[j]))
                    ++j;
            }
            if (j < n && (text[j] == 'e' || text[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < n && (text[k] == '+' || text[k] == '-'))
                    ++k;
                if (k < n && isDigit(text[k])) {
                    j = k;
                    while (j < n && isDigit(text[j]))
                        ++j;
                }
            }
            token.text = std::string(text.substr(i, j - i));
            i = j;
        } else if (isWordStart(c)) {
            token.kind = TokenKind::Word;
            std::size_t j = i;
            while (j < n && isWordChar(text[j]))
                ++j;
            token.text = std::string(text.substr(i, j - i));
            i = j;
        } else {
            // Every other byte is a one-byte token, control bytes and backquotes included, unless
            // it begins one of the listed two-byte operators; rewritePlain refuses the control
            // bytes and backquotes later.
            token.kind = TokenKind::Punct;
            static const std::array<std::string_view, 7> pairs{"<>", "<=", ">=", "!=", "||", "==", "!<"};
            std::size_t len = 1;
            for (std::string_view p : pairs)
                if (text.substr(i, 2) == p)
                    len = 2;
            token.text = std::string(text.substr(i, len));
            i += len;
        }
        // end is one past the token's last byte, closing quote or bracket included.
        token.end = i;
        out.tokens.push_back(std::move(token));
    }
    return out;
}

// Out-of-range indexes give false, so the parsers may look past the last token without checking
// the size first.
bool isPunct(const std::vector<Token>& t, std::size_t i, std::string_view p)
{
    return i < t.size() && t[i].kind == TokenKind::Punct && t[i].text == p;
}

bool isWord(const std::vector<Token>& t, std::size_t i, std::string_view w)
{
    return i < t.size() && t[i].kind == TokenKind::Word && equalsIgnoreCase(t[i].text, w);
}

bool isName(const std::vector<Token>& t, std::size_t i)
{
    // A bracketed name counts as a name; a quoted string never does.
    return i < t.size() && (t[i].kind == TokenKind::Word || t[i].kind == TokenKind::Bracketed);
}

namespace {

struct DottedName {
    std::vector<std::string> parts;  // "" for an omitted part (lab..x)
    std::string written;
    std::size_t next = 0;  // first token after the name
};

// A name of one to four parts separated by dots.
std::optional<DottedName> readDottedName(const std::vector<Token>& t, std::size_t i,
                                         std::string_view source)
{
    // Example: lab..tracking reads as the parts lab, empty and tracking, with next on the token
    // after tracking; a trailing dot with no name after it is left unread, so next points at that
    // dot.
    if (!isName(t, i))
        return std::nullopt;
    DottedName name;
    name.parts.push_back(t[i].text);
    std::size_t j = i + 1;
    while (isPunct(t, j, ".") && name.parts.size() < 4) {
        if (isName(t, j + 1)) {
            name.parts.push_back(t[j + 1].text);
            j += 2;
        } else if (isPunct(t, j + 1, ".") && isName(t, j + 2)) {
            name.parts.push_back("");
            name.parts.push_back(t[j + 2].text);
            j += 3;
        } else {
            break;
        }
    }
    // written runs from the first token's first byte to the end of the last token read, so it
    // keeps the client's own spelling, brackets and spaces.
    name.written = std::string(source.substr(t[i].begin, t[j - 1].end - t[i].begin));
    name.next = j;
    return name;
}

// A literal value: 'text', number, signed number, null; a bare word is
// taken as text, as the server does for procedure arguments.
std::optional<Cell> readValue(const std::vector<Token>& t, std::size_t& i, bool allowBareWord)
{
    // i moves past the value only on success; a lone sign or any other token leaves it where it
    // was. Null gives an empty Cell.
    if (i >= t.size())
        return std::nullopt;
    const Token& tok = t[i];
    if (tok.kind == TokenKind::String) {
        ++i;
        return Cell{Value{tok.text}};
    }
    bool negative = false;
    std::size_t j = i;
    if (isPunct(t, j, "-") || isPunct(t, j, "+")) {
        negative = t[j].text == "-";
        ++j;
    }
    if (j < t.size() && t[j].kind == TokenKind::Number) {
        const std::string& digits = t[j].text;
        i = j + 1;
        // A number with no point or exponent stays whole when it fits: 42 gives an integer,
        // -9223372036854775808 gives the smallest int64 through the second test, and
        // 9223372036854775808 alone, or any number past the unsigned range (errno set), falls
        // through to a double.
        const bool whole = digits.find_first_of(".eE") == std::string::npos;
        if (whole) {
            errno = 0;
            const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, 10);
            const auto max = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
            if (errno == 0 && magnitude <= max) {
                const auto v = static_cast<std::int64_t>(magnitude);
                return Cell{Value{negative ? -v : v}};
            }
            if (errno == 0 && negative && magnitude == max + 1)
                return Cell{Value{std::numeric_limits<std::int64_t>::min()}};
        }
        // A sign is its own token and is applied here, so - 2.5 with a space between also reads as
        // -2.5.
        const double v = std::strtod(digits.c_str(), nullptr);
        return Cell{Value{negative ? -v : v}};
    }
    if (j != i)
        return std::nullopt;
    if (isWord(t, i, "null")) {
        ++i;
        return Cell{};
    }
    // With allowBareWord, exec p abc passes the word abc as the text abc; a bracketed name is not
    // taken.
    if (allowBareWord && tok.kind == TokenKind::Word) {
        ++i;
        return Cell{Value{tok.text}};
    }
    return std::nullopt;
}

std::string nearText(const std::vector<Token>& t, std::size_t i, std::string_view source)
{
    // Past the last token the message names the last token, and with no tokens at all it names
    // nothing.
    if (i >= t.size())
        return t.empty() ? std::string() : std::string(source.substr(t.back().begin, t.back().end - t.back().begin));
    return std::string(source.substr(t[i].begin, t[i].end - t[i].begin));
}

bool isPlainKeyword(const std::vector<Token>& t, std::size_t i)
{
    return isWord(t, i, "select") || isWord(t, i, "update") || isWord(t, i, "insert")
        || isWord(t, i, "delete") || isWord(t, i, "with");
}

// Words that begin a statement the substitute does not run.
bool isReservedStart(const std::string& word)
{
    // A bare call has no exec, so a statement beginning with one of these words must not be read
    // as a call to a procedure of that name; it ends as a syntax error instead.
    static const std::array<std::string_view, 28> reserved{
        "create", "drop", "alter", "pragma", "attach", "detach", "begin", "commit",
        "rollback", "vacuum", "reindex", "analyze", "replace", "explain", "savepoint",
        "release", "declare", "set", "if", "while", "print", "raiserror", "use", "go",
        "truncate", "grant", "revoke", "values"};
    const std::string lower = toLower(word);
    return std::find(reserved.begin(), reserved.end(), lower) != reserved.end();
}

// The parameter an @name stands for, if it is one.
const Parameter* parameterNamed(const std::vector<Parameter>& parameters, const Token& token)
{
    // Names compare without case and the first match wins.
    if (token.kind != TokenKind::Variable)
        return nullptr;
    for (const Parameter& p : parameters)
        if (equalsIgnoreCase(p.name, token.text))
            return &p;
    return nullptr;
}

// i is the first token of the procedure's name, after any exec. Example: exec lab.dbo.p 1, @x =
// 'a' gives the database lab, the name p, a positional 1 and the named x with the text a; a name
// of one or two parts keeps only its last part and leaves the database unset.
Parsed parseCall(const std::vector<Token>& t, std::size_t i, std::string_view source,
                 const std::vector<Parameter>& parameters)
{
    const auto name = readDottedName(t, i, source);
    if (!name)
        return syntaxError(nearText(t, i, source));
    if (name->parts.size() == 4)
        return error(2812, "Could not find stored procedure '" + printable(name->written) + "'.");
    ProcedureCall call;
    call.writtenName = name->written;
    call.name = name->parts.back();
    if (name->parts.size() == 3) {
        if (!isKnownDatabase(name->parts[0]))
            return error(911, "Database '" + printable(name->parts[0])
                                  + "' does not exist. Make sure that the name is entered correctly.");
        if (!name->parts[1].empty() && !equalsIgnoreCase(name->parts[1], "dbo"))
            return error(2812, "Could not find stored procedure '" + printable(name->written) + "'.");
        call.database = toLower(name->parts[0]);
    }
    std::size_t j = name->next;
    // Once an argument is named, every later one must be named too; position counts arguments from
    // 1 for the message, so in p @a = 1, 2 the refusal names parameter number 2.
    bool named = false;
    std::size_t position = 0;
    while (j < t.size() && !isPunct(t, j, ";")) {
        if (position > 0) {
            if (!isPunct(t, j, ","))
                return syntaxError(nearText(t, j, source));
            ++j;
        }
        ++position;
        Argument arg;
        if (j < t.size() && t[j].kind == TokenKind::Variable && isPunct(t, j + 1, "=")) {
            arg.name = t[j].text;
            named = true;
            j += 2;
        } else if (named) {
            return error(119, "Must pass parameter number " + std::to_string(position)
                                  + " and subsequent parameters as '@name = value'. After the form "
                                    "'@name = value' has been used, all subsequent parameters must be "
                                    "passed in the form '@name = value'.");
        }
        // A value written as a known @parameter takes that parameter's value; its byte range still
        // covers the token, for maskPasswords.
        if (const Parameter* given = j < t.size() ? parameterNamed(parameters, t[j]) : nullptr) {
            arg.value = given->value;
            arg.valueBegin = t[j].begin;
            arg.valueEnd = t[j].end;
            call.args.push_back(std::move(arg));
            ++j;
            continue;
        }
        // Any other variable is refused here, so an @name never reaches readValue, which would not
        // read it.
        if (j < t.size() && t[j].kind == TokenKind::Variable)
            return error(137, "Must declare the scalar variable \"@" + printable(t[j].text) + "\".");
        const std::size_t start = j;
        const auto value = readValue(t, j, true);
        if (!value)
            return syntaxError(nearText(t, j, source));
        // A finite double is kept, but a literal such as 1e999 that strtod makes infinite gives
        // the overflow error.
        if (*value && std::holds_alternative<double>(**value) && !std::isfinite(std::get<double>(**value)))
            return overflow();
        arg.value = *value;
        arg.valueBegin = t[start].begin;
        // The range covers every token of the value, a leading sign included, so maskPasswords can
        // cover all of it.
        arg.valueEnd = t[j - 1].end;
        call.args.push_back(std::move(arg));
    }
    // Trailing semicolons are allowed, but anything after them is refused, so a call is never
    // followed by another statement.
    while (isPunct(t, j, ";"))
        ++j;
    if (j < t.size())
        return syntaxError(nearText(t, j, source));
    return call;
}

// The text between two quote characters, the quote character doubled inside.
std::string enclose(std::string_view text, char quote)
{
    // Example: enclosing it's in single quotes gives 'it''s', the form readQuoted reads back.
    std::string out(1, quote);
    for (char c : text) {
        out.push_back(c);
        if (c == quote)
            out.push_back(c);
    }
    out.push_back(quote);
    return out;
}

} // namespace

// Outside the file's own helpers: the engine and the statement cache
// quote the names of the tables they make with it.
std::string quoteIdentifier(std::string_view name)
{
    // Double quotes make SQLite read the text as a name whatever it spells, keywords and spaces
    // included.
    return enclose(name, '"');
}

namespace {

// Text with a NUL becomes a concatenation: a, NUL, b gives ('a' || char(0) || 'b'), and a NUL at
// either end gives an empty '' piece there.
std::string quoteText(std::string_view text)
{
    if (text.find('\0') == std::string_view::npos)
        return enclose(text, '\'');
    // SQLite reads a statement only up to a NUL byte: a NUL inside text
    // is spelled out.
    std::string out = "(";
    std::size_t at = 0;
    while (true) {
        const std::size_t nul = text.find('\0', at);
        out += enclose(text.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at), '\'');
        if (nul == std::string_view::npos)
            break;
        out += " || char(0) || ";
        at = nul + 1;
    }
    return out + ")";
}

// Each token becomes a piece that remembers whether space came before it; the pieces are joined
// only at the end, so a piece can still be taken back, as a WITH before a nolock hint is.
// Parameter values go into plain.bound in the order their ?N placeholders appear, and
// table-function uses into plain.tableFunctions.
Parsed rewritePlain(const std::vector<Token>& t, std::string_view source, Deadline deadline,
                    const std::vector<Parameter>& parameters)
{
    PlainStatement plain;
    struct Piece {
        std::string text;
        bool space;
        bool isWith;
    };
    std::vector<Piece> out;
    // forceSpace puts a space before the next piece where tokens were dropped or replaced, so the
    // pieces on either side do not run together.
    bool forceSpace = false;
    // segmentStart holds after each ';': every segment must open with a plain keyword, while empty
    // segments such as ;; pass.
    bool segmentStart = true;
    auto emit = [&](std::string text, const Token& tok, bool isWith = false) {
        out.push_back(Piece{std::move(text), tok.spaceBefore || forceSpace, isWith});
        forceSpace = false;
    };
    std::size_t i = 0;
    while (i < t.size()) {
        // i + 1 counts from 1, so the clock is read at every 4096th token.
        if (pastDeadline(deadline, i + 1))
            return timedOut();
        const Token& tok = t[i];
        if (segmentStart) {
            if (isPunct(t, i, ";")) {
                emit(";", tok);
                ++i;
                continue;
            }
            if (!isPlainKeyword(t, i))
                return syntaxError(nearText(t, i, source));
            segmentStart = false;
        }
        if (isPunct(t, i, "(") && isWord(t, i + 1, "nolock") && isPunct(t, i + 2, ")")) {
            // Table hint: SQLite reads without locks anyway. "with (nolock)"
            // loses its "with" too.
            if (!out.empty() && out.back().isWith)
                out.pop_back();
            forceSpace = true;
            i += 3;
            continue;
        }
        switch (tok.kind) {
        case TokenKind::Variable:
            // Each use adds a value, so @a + @a becomes ?1 + ?2 with the value bound twice.
            if (const Parameter* given = parameterNamed(parameters, tok)) {
                plain.bound.push_back(given->value);
                emit("?" + std::to_string(plain.bound.size()), tok);
                ++i;
                continue;
            }
            return error(137, "Must declare the scalar variable \"@" + printable(tok.text) + "\".");
        case TokenKind::String:
            // Every text literal goes out in single quotes, so a double-quoted one from the client
            // reaches SQLite as text and not as a name.
            emit(quoteText(tok.text), tok);
            ++i;
            continue;
        case TokenKind::Number:
            // Number text goes out as written unless strtod reads it as infinite.
            if (!std::isfinite(std::strtod(tok.text.c_str(), nullptr)))
                return overflow();
            emit(tok.text, tok);
            ++i;
            continue;
        case TokenKind::Punct:
            // The server knows no backquoted names: SQLite would read one
            // as a name that no check of this file saw.
            if (static_cast<unsigned char>(tok.text[0]) < 0x20 || tok.text[0] == 0x7f || tok.text[0] == '`')
                return syntaxError(tok.text);
            // A ';' inside the text ends a segment; the next token must start a plain statement.
            if (tok.text == ";")
                segmentStart = true;
            emit(tok.text, tok);
            ++i;
            continue;
        case TokenKind::Word:
        case TokenKind::Bracketed:
            break;
        }
        // A name: three parts make a laboratory object.
        const auto name = readDottedName(t, i, source);
        // A name of fewer parts, such as a column, an alias or a one- or two-part name, is emitted
        // token by token below. The name cannot be missing here, since the token is a word or a
        // bracketed name.
        if (name->parts.size() >= 3) {
            if (name->parts.size() == 4)
                return error(208, "Invalid object name '" + printable(name->written) + "'.");
            if (!isKnownDatabase(name->parts[0]))
                return error(911, "Database '" + printable(name->parts[0])
                                      + "' does not exist. Make sure that the name is entered correctly.");
            if (!name->parts[1].empty() && !equalsIgnoreCase(name->parts[1], "dbo"))
                return error(208, "Invalid object name '" + printable(name->written) + "'.");
            // j is where reading resumes; the table-function branch moves it past the closing
            // parenthesis.
            std::size_t j = name->next;
            // A parenthesis after the name: a table function's arguments,
            // unless the name is the target of an insert (its column list).
            const bool insertTarget = i > 0 && isWord(t, i - 1, "into");
            // Example: insert into lab.dbo.t (a, b) keeps its column list; lab..f(1, 'x') becomes
            // a table function with the arguments 1 and x, while lab..t (nolock) stays a table and
            // the hint branch drops the hint on the next pass.
            if (!insertTarget && isPunct(t, j, "(") && !(isWord(t, j + 1, "nolock") && isPunct(t, j + 2, ")"))) {
                TableFunctionUse use;
                use.writtenName = name->written;
                use.database = toLower(name->parts[0]);
                use.name = name->parts[2];
                ++j;
                // Arguments are literals only, with no parameters and no bare words; running out
                // of tokens before ')' ends in a syntax error from readValue.
                while (!isPunct(t, j, ")")) {
                    if (!use.args.empty()) {
                        if (!isPunct(t, j, ","))
                            return syntaxError(nearText(t, j, source));
                        ++j;
                    }
                    const auto value = readValue(t, j, false);
                    if (!value)
                        return syntaxError(nearText(t, j, source));
                    use.args.push_back(*value);
                }
                ++j;
                // Placeholders are numbered by order of use, labsim_tf_0 then labsim_tf_1, and are
                // named in the temp schema.
                use.placeholder = "labsim_tf_" + std::to_string(plain.tableFunctions.size());
                emit("temp." + quoteIdentifier(use.placeholder), tok);
                plain.tableFunctions.push_back(std::move(use));
                forceSpace = true;
            } else {
                // Example: LAB.dbo.Tracking becomes "lab__Tracking".
                emit(quoteIdentifier(objectName(name->parts[0], name->parts[2])), tok);
            }
            i = j;
            continue;
        }
        // A bracketed single part is re-quoted for SQLite; a word goes out as written, and the
        // word WITH after the first token is marked so that a following nolock hint can remove it.
        if (tok.kind == TokenKind::Bracketed)
            emit(quoteIdentifier(tok.text), tok);
        else
            emit(tok.text, tok, equalsIgnoreCase(tok.text, "with") && i > 0);
        ++i;
    }
    // A space goes only where the source had one or forceSpace asked for one, never before the
    // first piece.
    for (const Piece& piece : out) {
        if (piece.space && !plain.sql.empty())
            plain.sql.push_back(' ');
        plain.sql += piece.text;
    }
    return plain;
}

} // namespace

// Example: lab__tracking and LabSim_x are internal; foo__x is not, as foo is no known database.
bool isInternalName(std::string_view name)
{
    const std::string lower = toLower(name);
    if (lower.rfind("labsim_", 0) == 0)
        return true;
    const std::size_t split = lower.find("__");
    return split != std::string::npos && isKnownDatabase(lower.substr(0, split));
}

Parsed parseStatement(std::string_view statement, Deadline deadline, const std::vector<Parameter>& parameters)
{
    const Tokens tokens = tokenize(statement, deadline);
    if (tokens.error)
        return *tokens.error;
    const std::vector<Token>& t = tokens.tokens;
    std::size_t i = 0;
    // Leading semicolons are skipped; a text of nothing but semicolons, spaces and comments is an
    // empty statement.
    while (isPunct(t, i, ";"))
        ++i;
    if (i == t.size())
        return EmptyStatement{};
    if (isWord(t, i, "exec") || isWord(t, i, "execute"))
        return parseCall(t, i + 1, statement, parameters);
    if (isPlainKeyword(t, i)) {
        int depth = 0;
        // The whole token list is scanned, not only the part after i. Only words and bracketed
        // names are checked against internal names, so such a name inside a string literal passes;
        // depth counts open parentheses and refuses as soon as one opens past kMaxNesting.
        for (const Token& token : t) {
            if ((token.kind == TokenKind::Word || token.kind == TokenKind::Bracketed) && isInternalName(token.text))
                return Diagnostic{"42S02", 208, "Invalid object name '" + printable(token.text) + "'."};
            if (token.kind == TokenKind::Punct && token.text == "(" && ++depth > kMaxNesting)
                return nestedTooDeeply();
            if (token.kind == TokenKind::Punct && token.text == ")")
                --depth;
        }
        // The internal-name check ran on the client's own text, before any rewrite by
        // limitRecursion; a rewritten text is tokenized again from scratch before rewritePlain
        // reads it, and the names limitRecursion returns go with a PlainStatement.
        LimitedRecursion limited = limitRecursion(t, statement, deadline);
        if (limited.outOfTime)
            return timedOut();
        Parsed rewritten;
        if (!limited.text) {
            rewritten = rewritePlain(t, statement, deadline, parameters);
        } else {
            const Tokens again = tokenize(*limited.text, deadline);
            if (again.error)
                return *again.error;
            rewritten = rewritePlain(again.tokens, *limited.text, deadline, parameters);
        }
        if (auto* plain = std::get_if<PlainStatement>(&rewritten))
            plain->limitedRecursion = std::move(limited.names);
        return rewritten;
    }
    // A leading name that is not a reserved word is a call without exec: p 1, 2 reads as exec p 1,
    // 2.
    if (isName(t, i) && !(t[i].kind == TokenKind::Word && isReservedStart(t[i].text)))
        return parseCall(t, i, statement, parameters);
    return syntaxError(nearText(t, i, statement));
}

// Two kinds of value are masked: any value after @UserPassword =, and, in a call to
// validate_password, the unnamed argument at passwordPosition, counted from 0 over all arguments.
std::string maskPasswords(std::string_view statement, std::size_t passwordPosition)
{
    static constexpr std::string_view mask = "'****'";
    // Nothing below masks a statement that names neither (every statement
    // but the login): it is kept as it came without reading it again.
    const std::string folded = toLower(statement);
    // Only these names lead to masking, so a text naming neither is returned as it came.
    if (folded.find("userpassword") == std::string::npos && folded.find("validate_password") == std::string::npos)
        return std::string(statement);
    // The default deadline is used here; a tokenizing error still leaves the tokens read before
    // it.
    const Tokens tokens = tokenize(statement);
    const std::vector<Token>& t = tokens.tokens;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // value byte ranges to mask
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind == TokenKind::Variable && equalsIgnoreCase(t[i].text, "UserPassword")
            && isPunct(t, i + 1, "=") && i + 2 < t.size()) {
            std::size_t j = i + 2;
            const std::size_t start = j;
            // @UserPassword = 'abc' becomes @UserPassword = '****'; when no value reads there, as
            // with a lone sign, one token is masked.
            if (!readValue(t, j, true))
                j = start + 1;
            ranges.emplace_back(t[start].begin, t[j - 1].end);
        }
    }
    // The call is parsed only when the whole text read as tokens; parseStatement gets no
    // parameters, so any argument written as a variable makes it a refusal and nothing is masked
    // by position.
    if (!tokens.error) {
        const Parsed parsed = parseStatement(statement);
        if (const auto* call = std::get_if<ProcedureCall>(&parsed);
            call && equalsIgnoreCase(call->name, "validate_password")) {
            std::size_t position = 0;
            for (const Argument& arg : call->args) {
                if (!arg.name && position == passwordPosition)
                    ranges.emplace_back(arg.valueBegin, arg.valueEnd);
                ++position;
            }
        }
    }
    // Ranges are sorted by start; one that begins inside text already masked, such as the same
    // value found both ways, is skipped.
    std::sort(ranges.begin(), ranges.end());
    std::string out;
    std::size_t at = 0;
    for (const auto& [begin, end] : ranges) {
        if (begin < at)
            continue;
        out += statement.substr(at, begin - at);
        out += mask;
        at = end;
    }
    if (tokens.error) {
        // The rest does not read as tokens: a password may hide anywhere in it.
        const std::string lower = toLower(statement.substr(at));
        const std::size_t key = lower.find("@userpassword");
        if (key != std::string::npos) {
            const std::size_t cut = at + key + std::string_view("@userpassword").size();
            out += statement.substr(at, cut - at);
            out += " = ";
            out += mask;
            return out;
        }
    }
    out += statement.substr(at);
    return out;
}

// The header is the run of comment lines at the top, blank lines allowed among them; the first
// other line ends it. -- returns table marks a table function, -- param declares a parameter, and
// other comment lines are passed over. body keeps the whole text, header included.
std::optional<ProcedureText> parseProcedureText(std::string_view text, std::string* error)
{
    ProcedureText proc;
    proc.body = std::string(text);
    std::size_t at = 0;
    // A '\r' before a '\n' is space both to the trimming below and to the tokenizer.
    while (at < text.size()) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(at, eol - at);
        at = eol + 1;
        std::size_t s = 0;
        while (s < line.size() && isSpace(line[s]))
            ++s;
        line.remove_prefix(s);
        if (line.empty())
            continue;
        if (line.substr(0, 2) != "--")
            break;
        std::string_view rest = line.substr(2);
        while (!rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
        std::string_view trimmed = rest;
        while (!trimmed.empty() && isSpace(trimmed.back()))
            trimmed.remove_suffix(1);
        if (equalsIgnoreCase(trimmed, "returns table")) {
            proc.tableFunction = true;
            continue;
        }
        // param must be followed by a space or a tab, so -- parameters is passed over; the
        // declaration is read from the rest as tokens.
        if (!equalsIgnoreCase(rest.substr(0, 6), "param ") && !equalsIgnoreCase(rest.substr(0, 6), "param\t"))
            continue;
        const Tokens tokens = tokenize(rest.substr(6));
        const std::vector<Token>& t = tokens.tokens;
        ParameterDecl decl;
        std::size_t j = 1;
        // Example: @name varchar(20) = 'x' gives the name name, maxLength 20 and the default x; @n
        // = -1 is also accepted, with no length. The only type read is varchar(N) with N above 0,
        // and any token left unread, such as int in @n int, fails the declaration.
        bool ok = !tokens.error && !t.empty() && t[0].kind == TokenKind::Variable && !t[0].text.empty();
        if (ok) {
            decl.name = t[0].text;
            if (isWord(t, 1, "varchar") && isPunct(t, 2, "(") && t.size() > 4 && t[3].kind == TokenKind::Number
                && isPunct(t, 4, ")")) {
                decl.maxLength = static_cast<std::size_t>(std::strtoull(t[3].text.c_str(), nullptr, 10));
                ok = decl.maxLength > 0;
                j = 5;
            }
            if (isPunct(t, j, "=")) {
                ++j;
                const auto value = readValue(t, j, false);
                ok = ok && value.has_value();
                if (ok) {
                    decl.hasDefault = true;
                    decl.defaultValue = *value;
                }
            }
            ok = ok && j == t.size();
        }
        if (!ok) {
            if (error)
                *error = "bad parameter declaration: " + std::string(line);
            return std::nullopt;
        }
        // A name declared twice, in any case, makes the whole text fail.
        for (const ParameterDecl& other : proc.params) {
            if (equalsIgnoreCase(other.name, decl.name)) {
                if (error)
                    *error = "parameter declared twice: @" + decl.name;
                return std::nullopt;
            }
        }
        proc.params.push_back(std::move(decl));
    }
    return proc;
}

} // namespace labsim::detail
