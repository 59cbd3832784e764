#pragma once

// The counts of outstanding work a labsim file keeps (outstanding_work.sql):
// a file made before they were kept gets them when it is first opened for
// writing, with the procedures of this build that read them.

#include <string>

struct sqlite3;

namespace labsim::detail {

// The text of outstanding_work.sql.
const std::string& outstandingWorkScript();

// Adds the kept counts to a laboratory file that lacks them (filled from
// its rows, in one transaction, the procedures' texts brought up to this
// build's); does nothing to a file that has them or holds no laboratory.
// False with *error when the file cannot be brought up to date.
bool keepOutstandingCounts(sqlite3* db, std::string* error);

} // namespace labsim::detail
