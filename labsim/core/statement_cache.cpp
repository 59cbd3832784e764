/*
 * Hands out prepared statements keyed by the text that remains of a body, preparing each text once
 * and recognising two shapes: a drop of a temp work table and a create of one. prepare() looks up
 * or prepares the statement, then may hand out a kept DELETE or INSERT instead, so that an
 * existing work table is emptied or refilled rather than dropped and made again. running_
 * remembers which entry each handed-out statement belongs to. ran() updates madeBy_ only when the
 * statement as written ran, so only a real create records a maker and only a real drop clears it.
 * release() resets a statement for its next use.
 */
#include "core/statement_cache.h"

#include "core/statement.h"

#include <sqlite3.h>

namespace labsim::detail {

int StatementCache::prepare(const char* at, const char* end, sqlite3_stmt** stmt, const char** tail)
{
    // The key is all the text from `at` to `end`, not just this statement, so one statement text
    // followed by different remainders gets separate entries.
    const std::string_view text(at, static_cast<std::size_t>(end - at));
    auto it = entries_.find(text);
    if (it == entries_.end()) {
        Entry entry;
        const char* after = nullptr;
        int rc = sqlite3_prepare_v2(db_, at, static_cast<int>(text.size()), entry.original.out(), &after);
        // A create that fails because another statement's work table of that name exists is
        // retried once, after that table is dropped.
        if (rc != SQLITE_OK && dropsInTheWay(text))
            rc = sqlite3_prepare_v2(db_, at, static_cast<int>(text.size()), entry.original.out(), &after);
        if (rc != SQLITE_OK) {
            *stmt = nullptr;
            return rc;
        }
        // When SQLite reports no tail past `at`, the whole text counts as consumed.
        entry.length = after && after > at ? static_cast<std::size_t>(after - at) : text.size();
        classify(entry);
        // Entries live in a std::map, so the Entry pointers kept in running_ and madeBy_ stay
        // valid as more entries are added.
        it = entries_.emplace(std::string(text), std::move(entry)).first;
    }
    Entry& entry = it->second;
    *tail = at + entry.length;
    *stmt = entry.original.get();
    // The drop is replaced by an emptying delete only when this cache made the table and it still
    // exists; otherwise the drop runs as written.
    if (entry.kind == Kind::DropWorkTable && isWorkTable(entry.table) && tableExists(entry.table)) {
        if (!entry.reuse) {
            const std::string sql = "DELETE FROM temp." + quoteIdentifier(entry.table);
            // A delete that does not prepare turns the entry plain for good, so later calls skip
            // the attempt.
            if (prepareStatement(db_, sql.c_str(), &entry.reuse) != SQLITE_OK)
                entry.kind = Kind::Plain;
        }
        if (entry.reuse)
            *stmt = entry.reuse.get();
    } else if (entry.kind == Kind::MakeWorkTable && tableExists(entry.table)) {
        auto made = madeBy_.find(entry.table);
        // Only the entry that last made the table may refill it; a table another create made is
        // handled below.
        if (made != madeBy_.end() && made->second == &entry) {
            if (!entry.reuse) {
                // The select as written after "AS", into the kept table; a
                // table made by its columns was emptied by its drop already.
                const std::string table = "temp." + quoteIdentifier(entry.table);
                std::string sql = "DELETE FROM " + table;
                // selectAt is a byte offset into the same sqlite3_sql text that classify
                // tokenized, so the substring starts at the select after AS.
                if (entry.selectAt > 0)
                    sql = "INSERT INTO " + table + " "
                        + std::string(sqlite3_sql(entry.original.get())).substr(entry.selectAt);
                if (prepareStatement(db_, sql.c_str(), &entry.reuse) != SQLITE_OK)
                    entry.kind = Kind::Plain;
            }
            if (entry.reuse)
                *stmt = entry.reuse.get();
        }
        if (*stmt == entry.original.get() && isWorkTable(entry.table)) {
            // Another statement's work table of that name: made anew as
            // written (a table of the procedure's own making stays in the
            // way, as it would on the server).
            dropWorkTable(entry.table);
        }
    }
    // A null statement (only blanks or comments left) is not tracked, and release() ignores it.
    if (*stmt)
        running_[*stmt] = &entry;
    return SQLITE_OK;
}

void StatementCache::release(sqlite3_stmt* stmt)
{
    if (!stmt)
        return;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    running_.erase(stmt);
}

void StatementCache::ran(sqlite3_stmt* stmt)
{
    auto it = running_.find(stmt);
    // A reuse statement changes no maker: the table it filled or emptied keeps the entry that made
    // it.
    if (it == running_.end() || stmt != it->second->original.get())
        return;
    const Entry& entry = *it->second;
    if (entry.kind == Kind::MakeWorkTable)
        madeBy_[entry.table] = &entry;
    else if (entry.kind == Kind::DropWorkTable)
        madeBy_.erase(entry.table);
}

bool StatementCache::empty(const std::string& name)
{
    // The name is lower-cased like the names classify records; false when the delete does not
    // prepare or its step does not finish.
    sqlite3_stmt* stmt = kept("DELETE FROM temp." + quoteIdentifier(toLower(name)));
    if (!stmt)
        return false;
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    return ok;
}

// "DROP TABLE IF EXISTS temp.x", "CREATE TEMP TABLE x AS select" and
// "CREATE TEMP TABLE x (columns)".
void StatementCache::classify(Entry& entry)
{
    // A text of only blanks or comments prepares to no statement and stays Plain.
    if (!entry.original)
        return;
    const Tokens tokens = tokenize(sqlite3_sql(entry.original.get()));
    if (tokens.error)
        return;
    const auto& t = tokens.tokens;
    // True when token i is the end or a lone closing semicolon, so a drop with anything after its
    // name stays plain.
    auto endsAt = [&](std::size_t i) { return i == t.size() || (i + 1 == t.size() && isPunct(t, i, ";")); };
    if (isWord(t, 0, "drop") && isWord(t, 1, "table") && isWord(t, 2, "if") && isWord(t, 3, "exists")
        && isWord(t, 4, "temp") && isPunct(t, 5, ".") && t.size() > 6 && t[6].kind == TokenKind::Word
        && endsAt(7)) {
        entry.kind = Kind::DropWorkTable;
        entry.table = toLower(t[6].text);
    } else if (isWord(t, 0, "create") && (isWord(t, 1, "temp") || isWord(t, 1, "temporary"))
               && isWord(t, 2, "table") && t.size() > 5 && t[3].kind == TokenKind::Word
               && (isWord(t, 4, "as") || isPunct(t, 4, "("))) {
        entry.kind = Kind::MakeWorkTable;
        entry.table = toLower(t[3].text);
        // The select's byte position is kept only for the AS form; 0 marks the column-list form,
        // whose refill is a plain delete.
        entry.selectAt = isWord(t, 4, "as") ? t[5].begin : 0;
    }
}

// Another statement's work table of the name a new work table takes: it went
// with the drop before it when tables were not kept, so it goes now.
bool StatementCache::dropsInTheWay(std::string_view text)
{
    const Tokens tokens = tokenize(text);
    const auto& t = tokens.tokens;
    // Only the head of the create is checked; a bracketed or quoted name is not a Word token and
    // never matches.
    if (!(isWord(t, 0, "create") && (isWord(t, 1, "temp") || isWord(t, 1, "temporary")) && isWord(t, 2, "table")
          && t.size() > 3 && t[3].kind == TokenKind::Word))
        return false;
    const std::string name = toLower(t[3].text);
    if (!isWorkTable(name) || !tableExists(name))
        return false;
    dropWorkTable(name);
    return true;
}

void StatementCache::dropWorkTable(const std::string& name)
{
    if (sqlite3_stmt* drop = kept("DROP TABLE temp." + quoteIdentifier(name))) {
        sqlite3_step(drop);
        sqlite3_reset(drop);
    }
    // The maker is forgotten even if the drop step failed.
    madeBy_.erase(name);
}

bool StatementCache::tableExists(const std::string& name) const
{
    // With a null column name SQLite only checks that the table exists in the temp schema.
    return sqlite3_table_column_metadata(db_, "temp", name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr)
        == SQLITE_OK;
}

sqlite3_stmt* StatementCache::kept(const std::string& sql)
{
    if (auto it = kept_.find(sql); it != kept_.end())
        return it->second.get();
    SqliteStatement stmt;
    // A text that fails to prepare is not stored, so the next call tries it again.
    if (prepareStatement(db_, sql.c_str(), &stmt) != SQLITE_OK)
        return nullptr;
    return kept_.emplace(sql, std::move(stmt)).first->second.get();
}

} // namespace labsim::detail
