#pragma once

// What a client's own plain statement may touch, checked by SQLite's
// authorizer while the statement is prepared. Procedures run with the
// rights of their owner, so the check is on only around a client statement.
//
// The station's login has what a laboratory server grants it: SELECT on the
// laboratory's tables and views (not on the password columns), UPDATE of
// the weight column of the tables the weight record writes, and nothing
// else. An administrator may read and change any laboratory object. Nobody reaches
// labsim's own tables or SQLite's catalogue. A recursive query runs only
// when the engine made it: the rewrite that stops it after the server's
// number of levels names it (see recursion.cpp).

#include "core/engine_types.h"

#include <optional>
#include <set>
#include <string>

struct sqlite3;

namespace labsim::detail {

class Rights {
public:
    // weightTables: the SQLite names of the tables whose weight column the
    // station may update ("lab__lab_tracking", "lab__testgroup_tbn", ...),
    // in any case: they are kept in lower case here, as they are compared.
    Rights(Access access, std::set<std::string> weightTables);

    // Installs the authorizer on db; it answers for this object.
    void install(sqlite3* db);

    // Checks apply only between begin() and end(). ownNames: the names the
    // engine gave what it made for this statement (the recursive
    // expressions it limited, the temp tables holding a table function's
    // rows); nothing else of those kinds passes.
    void begin(std::set<std::string> ownNames = {});
    void end();

    // The server's record for the first thing refused since begin(), while
    // the checks are on.
    std::optional<Diagnostic> refusal() const { return checking_ ? denial_ : std::nullopt; }

    Access access() const { return access_; }

private:
    static int authorize(void* self, int action, const char* a1, const char* a2, const char* db,
                         const char* inner);
    int check(int action, const char* a1, const char* a2, const char* db, const char* inner);
    int deny(Diagnostic record);

    Access access_;
    std::set<std::string> weightTables_;  // lower case
    std::set<std::string> ownNames_;
    bool checking_ = false;
    std::optional<Diagnostic> denial_;
};

} // namespace labsim::detail
