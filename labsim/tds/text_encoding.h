#pragma once

// The wire's texts: names, messages and statements travel as UTF-16LE; a
// varchar value travels in its collation's code page (Windows-1252 here).
// labsim keeps UTF-8.

#include "tds/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace labsim::tds {

// UTF-16LE bytes to UTF-8. A lone surrogate becomes U+FFFD; an odd last
// byte is dropped.
std::string utf16ToUtf8(const std::uint8_t* data, std::size_t size);

// UTF-8 to UTF-16LE appended to `out`; a malformed sequence becomes U+FFFD.
// Answers the number of UTF-16 units written.
std::size_t appendUtf16(ByteWriter& out, std::string_view utf8);
std::size_t utf16Units(std::string_view utf8);

// UTF-8 to Windows-1252; a character the code page lacks becomes '?', as the
// server stores it in a varchar column of that collation.
std::string utf8ToCp1252(std::string_view utf8);

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves
// unassigned become the control characters of the same number, as the
// server converts them.
std::string cp1252ToUtf8(const std::uint8_t* data, std::size_t size);

// Whether a collation as the wire gives it (5 bytes: locale, flags,
// version, sort order) keeps varchar values in Windows-1252: the SQL sort
// orders of that code page, or a Windows collation of a Western European
// locale.
bool collationIsCp1252(const std::uint8_t* collation);

} // namespace labsim::tds
