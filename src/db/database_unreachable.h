#pragma once

#include "common/station_error.h"

// No connection to the laboratory database could be opened: the server
// did not answer, refused the login or is not known. Work that would send
// more statements stops here; each would wait again for the same answer.
class DatabaseUnreachable : public StationError {
public:
    using StationError::StationError;
};
