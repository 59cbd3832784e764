#pragma once

#include "db/database_unreachable.h"

// The database refused the station's own login (SQLSTATE 28000: the user or
// password of the station's settings is wrong, or the login is disabled).
// Nothing a technician types mends it; the settings need the IT person.
class LoginRefused : public DatabaseUnreachable {
public:
    using DatabaseUnreachable::DatabaseUnreachable;
};
