#pragma once

// What a connection is told: keys of the connection string, completed from
// the DSN section of odbc.ini, and the fault knobs that make a connection
// slow or make it fail on purpose.

#include "faults/fault_knobs.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace labsim::odbc {

// Keys of a connection string, upper-cased, in their order. Values may be
// braced ({...} with "}}" standing for "}"); blanks around keys and around
// unbraced values are dropped.
struct KeyValue {
    std::string key;
    std::string value;
};
std::vector<KeyValue> parseConnectionString(std::string_view text);

// Upper-case ASCII copy.
std::string upper(std::string_view text);

struct Settings {
    std::string dsn;
    std::string database;
    // A lost connection is answered 08S01 here.
    FaultKnobs faults;
};

// Reads a key of a DSN section of odbc.ini ("" when absent).
std::string dsnValue(const std::string& dsn, const char* key);

// Resolves the settings: a key of the connection string wins over the DSN
// section. UID and PWD are not kept. Returns false with *error for a knob
// that is not a whole number.
bool resolveSettings(const std::vector<KeyValue>& keys, Settings* settings, std::string* error);

// The login key UID or PWD: from the connection string, else from the DSN
// section ("" when neither has it).
std::string loginValue(const std::vector<KeyValue>& keys, const std::string& dsn, const char* key);

// Process-wide counters of one database file.
struct Counters {
    long long connects = 0;
    long long statements = 0;
};
// Counts one more connect (or statement) for the file and answers its number,
// starting at 1.
long long countConnect(const std::string& databaseKey);
long long countStatement(const std::string& databaseKey);

// The key under which a file is counted: its absolute, normal path.
std::string databaseKeyOf(const std::string& path);

} // namespace labsim::odbc
