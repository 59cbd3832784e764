#pragma once

// Client libraries set session options in a batch of SET statements right
// after they log in (text size, ANSI behaviour, language, date format). Those
// that ask for what labsim does anyway are answered as done; any other SET,
// or anything else in the batch, goes to the engine, which refuses it.

#include <string_view>

namespace labsim::tds {

// True when `batch` holds one or more SET statements (separated by blanks,
// line breaks or semicolons) and each asks for what labsim does anyway.
bool onlyHarmlessSettings(std::string_view batch);

} // namespace labsim::tds
