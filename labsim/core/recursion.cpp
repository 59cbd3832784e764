// The laboratory's server stops a recursive common table expression after
// 100 levels; SQLite would recurse without end. Each recursive expression
// of a client's statement is rewritten to carry its level in a hidden
// column that labsim_next_level() counts and stops:
//
//   with r(n) as (select 1 union all select n + 1 from r)
//   select n from r
//
// becomes
//
//   with labsim_rec_0(n, labsim_level) as (select 1, 0 union all
//        select n + 1, labsim_next_level(labsim_rec_0.labsim_level) from labsim_rec_0
//        order by 2 desc),
//        r(n) as (select n from labsim_rec_0)
//   select n from r
//
// so the statement's own columns and names are unchanged. The server follows
// each row down before the next (depth first), so a level past the limit is
// reached at once whatever the fan-out; SQLite takes rows level by level
// unless told otherwise, and a body that adds two rows a level would run for
// ever before any row reached level 101. So the body is ordered by the level,
// deepest first ("order by 2 desc" above, the level's place), which makes
// SQLite go depth first too. Every with clause
// is looked at, the ones inside subqueries too. A recursive expression this
// cannot rewrite (its anchor's columns have no names, its body is no union)
// keeps its name, and the engine refuses to run it: only the names made
// here may recurse (see Rights).

#include "core/statement.h"

#include <algorithm>
#include <array>

namespace labsim::detail {

namespace {

// Index of the parenthesis that closes the one at `open`; npos when none.
std::size_t closing(const std::vector<Token>& t, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (isPunct(t, i, "("))
            ++depth;
        else if (isPunct(t, i, ")") && --depth == 0)
            return i;
    }
    return std::string::npos;
}

std::string bracket(std::string_view name)
{
    std::string out = "[";
    for (char c : name) {
        out.push_back(c);
        if (c == ']')
            out.push_back(c);
    }
    return out + "]";
}

struct Edit {
    std::size_t at;      // byte offset in the statement
    std::size_t length;  // bytes replaced
    std::string text;
};

// A select term of a compound body: tokens [begin, end).
struct Term {
    std::size_t begin;
    std::size_t end;
};

// Splits [begin, end) at the unions outside parentheses; empty when the
// body holds another compound operator, which is left alone.
std::vector<Term> unionTerms(const std::vector<Token>& t, std::size_t begin, std::size_t end)
{
    std::vector<Term> terms;
    int depth = 0;
    std::size_t start = begin;
    for (std::size_t i = begin; i < end; ++i) {
        if (isPunct(t, i, "("))
            ++depth;
        else if (isPunct(t, i, ")"))
            --depth;
        else if (depth == 0 && (isWord(t, i, "except") || isWord(t, i, "intersect")))
            return {};
        else if (depth == 0 && isWord(t, i, "union")) {
            terms.push_back(Term{start, i});
            start = isWord(t, i + 1, "all") ? i + 2 : i + 1;
        }
    }
    terms.push_back(Term{start, end});
    return terms;
}

// Whether tokens [begin, end) have an order by or limit of their own
// outside parentheses.
bool ordersItself(const std::vector<Token>& t, std::size_t begin, std::size_t end)
{
    int depth = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (isPunct(t, i, "("))
            ++depth;
        else if (isPunct(t, i, ")"))
            --depth;
        else if (depth == 0 && (isWord(t, i, "order") || isWord(t, i, "limit")))
            return true;
    }
    return false;
}

bool refersTo(const std::vector<Token>& t, std::size_t i, std::string_view name)
{
    return isName(t, i) && equalsIgnoreCase(t[i].text, name) && !(i > 0 && isPunct(t, i - 1, "."));
}

// The token that ends a term's select list: its first "from" outside
// parentheses, or the term's end.
std::size_t selectListEnd(const std::vector<Token>& t, const Term& term)
{
    int depth = 0;
    for (std::size_t i = term.begin; i < term.end; ++i) {
        if (isPunct(t, i, "("))
            ++depth;
        else if (isPunct(t, i, ")"))
            --depth;
        else if (depth == 0 && isWord(t, i, "from"))
            return i;
    }
    return term.end;
}

// Names of the columns an anchor's select list gives, when each item names
// its column plainly (an alias, a column or table.column); nullopt else.
std::optional<std::vector<std::string>> columnNames(const std::vector<Token>& t, const Term& term)
{
    std::size_t i = term.begin;
    if (!isWord(t, i, "select"))
        return std::nullopt;
    ++i;
    if (isWord(t, i, "distinct") || isWord(t, i, "all"))
        ++i;
    const std::size_t end = selectListEnd(t, term);
    std::vector<std::string> names;
    int depth = 0;
    std::size_t itemBegin = i;
    for (std::size_t k = i; k <= end; ++k) {
        if (k < end && isPunct(t, k, "("))
            ++depth;
        else if (k < end && isPunct(t, k, ")"))
            --depth;
        if (k < end && !(depth == 0 && isPunct(t, k, ",")))
            continue;
        if (k == itemBegin)
            return std::nullopt;
        const std::size_t last = k - 1;
        const bool named = t[last].kind != TokenKind::Punct && t[last].kind != TokenKind::Number
            && t[last].kind != TokenKind::Variable;
        if (named && last > itemBegin && isWord(t, last - 1, "as")) {
            names.push_back(t[last].text);
        } else if (isName(t, last) && (last == itemBegin || isPunct(t, last - 1, "."))) {
            names.push_back(t[last].text);
        } else {
            return std::nullopt;
        }
        itemBegin = k + 1;
    }
    return names;
}

// How the recursive term names the expression it reads: its alias, or the
// expression's (new) name.
std::string referenceIn(const std::vector<Token>& t, const Term& term, std::string_view name,
                        const std::string& renamed)
{
    static const std::array<std::string_view, 16> keywords{
        "where", "join", "inner", "left", "right", "full", "cross", "on", "group", "order",
        "union", "limit", "having", "natural", "outer", "using"};
    for (std::size_t i = term.begin; i < term.end; ++i) {
        if (!refersTo(t, i, name) || isPunct(t, i + 1, "."))
            continue;
        std::size_t alias = i + 1;
        if (isWord(t, alias, "as"))
            ++alias;
        if (alias < term.end && isName(t, alias)
            && std::none_of(keywords.begin(), keywords.end(),
                            [&](std::string_view k) { return isWord(t, alias, k); }))
            return t[alias].kind == TokenKind::Bracketed ? bracket(t[alias].text) : t[alias].text;
        return renamed;
    }
    return renamed;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + bracket(name);
    return out;
}

// The edits for the common table expressions of the with clause at `with`.
// Each expression costs a pass over its body, so the deadline is looked at
// before each.
void limitWithClause(const std::vector<Token>& t, std::size_t with, Deadline deadline, LimitedRecursion* out,
                     std::vector<Edit>* edits)
{
    std::vector<std::string>* names = &out->names;
    std::size_t j = with + 1;
    if (isWord(t, j, "recursive"))
        ++j;
    while (isName(t, j)) {
        if (isPast(deadline)) {
            out->outOfTime = true;
            return;
        }
        const std::size_t nameAt = j++;
        const std::string name = t[nameAt].text;
        std::size_t listOpen = std::string::npos;
        std::size_t listClose = std::string::npos;
        if (isPunct(t, j, "(")) {
            listOpen = j;
            listClose = closing(t, j);
            if (listClose == std::string::npos)
                return;
            j = listClose + 1;
        }
        if (!isWord(t, j, "as") || !isPunct(t, j + 1, "("))
            return;
        const std::size_t bodyOpen = j + 1;
        const std::size_t bodyClose = closing(t, bodyOpen);
        if (bodyClose == std::string::npos)
            return;
        j = bodyClose + 1;
        const bool more = isPunct(t, j, ",");
        if (more)
            ++j;

        bool recursive = false;
        for (std::size_t i = bodyOpen + 1; i < bodyClose && !recursive; ++i)
            recursive = refersTo(t, i, name);
        if (!recursive) {
            if (!more)
                return;
            continue;
        }
        const std::vector<Term> terms = unionTerms(t, bodyOpen + 1, bodyClose);
        if (terms.size() < 2)
            return;  // SQLite refuses it anyway
        std::vector<std::string> columns;
        if (listOpen != std::string::npos) {
            for (std::size_t i = listOpen + 1; i < listClose; ++i)
                if (isName(t, i))
                    columns.push_back(t[i].text);
        } else if (auto fromAnchor = columnNames(t, terms.front())) {
            columns = std::move(*fromAnchor);
        } else {
            return;  // columns it cannot name: refused by the engine
        }
        const std::string renamed = "labsim_rec_" + std::to_string(names->size());
        names->push_back(renamed);

        // The expression's head: new name, its columns and the level.
        const std::size_t headEnd = listClose != std::string::npos ? t[listClose].end : t[nameAt].end;
        edits->push_back(Edit{t[nameAt].begin, headEnd - t[nameAt].begin,
                              renamed + "(" + joined(columns) + ", labsim_level)"});
        for (const Term& term : terms) {
            bool refers = false;
            for (std::size_t i = term.begin; i < term.end; ++i) {
                if (refersTo(t, i, name)) {
                    refers = true;
                    edits->push_back(Edit{t[i].begin, t[i].end - t[i].begin, renamed});
                }
            }
            const std::size_t listEnd = selectListEnd(t, term);
            const std::size_t at = listEnd < term.end ? t[listEnd].begin : t[term.end - 1].end;
            const std::string level = refers
                ? "labsim_next_level(" + referenceIn(t, term, name, renamed) + ".labsim_level)"
                : std::string("0");
            edits->push_back(Edit{at, 0, ", " + level + " "});
        }
        // Deepest rows first, unless the body orders or limits its rows
        // itself (SQLite takes one order by only).
        if (!ordersItself(t, bodyOpen + 1, bodyClose))
            edits->push_back(Edit{t[bodyClose].begin, 0,
                                  " order by " + std::to_string(columns.size() + 1) + " desc"});
        // The expression under its own name, without the level.
        edits->push_back(Edit{t[bodyClose].end, 0,
                              ", " + bracket(name) + "(" + joined(columns) + ") as (select "
                                  + joined(columns) + " from " + renamed + ")"});
        if (!more)
            return;
    }
}

} // namespace

LimitedRecursion limitRecursion(const std::vector<Token>& t, std::string_view statement, Deadline deadline)
{
    LimitedRecursion out;
    std::vector<Edit> edits;
    for (std::size_t i = 0; i < t.size() && !out.outOfTime; ++i) {
        if (isWord(t, i, "with"))
            limitWithClause(t, i, deadline, &out, &edits);
    }
    if (edits.empty() || out.outOfTime)
        return out;
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    std::string text;
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        if (edit.at < at)
            continue;
        text.append(statement.substr(at, edit.at - at));
        text += edit.text;
        at = edit.at + edit.length;
    }
    text.append(statement.substr(at));
    out.text = std::move(text);
    return out;
}

} // namespace labsim::detail
