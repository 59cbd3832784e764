#pragma once

#include <cstddef>

// The schema, demo data and procedure files compiled into labsim_core.
namespace labsim::embedded {

struct File {
    const char* name;  // "schema.sql", "seed.sql" or "procedures/<db>.<Name>.sql"
    const char* text;
    std::size_t size;
};

// Terminated by an entry whose name is nullptr.
const File* all();

} // namespace labsim::embedded
