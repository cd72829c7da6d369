#pragma once

#include <string>
#include <string_view>

namespace radix {

/// Converts UTF-8 text to Windows-1251; a character the code page cannot hold, or a
/// byte that is not valid UTF-8, becomes "?".
std::string Utf8ToCp1251(std::string_view utf8);

/// Converts Windows-1251 text to UTF-8; the one unassigned byte (0x98) becomes "?".
std::string Cp1251ToUtf8(std::string_view cp1251);

}  // namespace radix
