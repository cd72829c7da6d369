#pragma once

#include <string>
#include <string_view>

// Names and other texts from outside (file names, arguments) made safe to print on a terminal.
namespace radix {

/// A host name or argument (UTF-8 bytes) as a terminal may show it: each control character
/// (C0, DEL, C1) is written "\xHH" with its code, as the results table writes them, and so is
/// each byte that is not part of valid UTF-8, so that no name can move the cursor, clear the
/// screen or set the window's title. Everything else is kept as it is.
std::string TerminalName(std::string_view utf8);

}  // namespace radix
