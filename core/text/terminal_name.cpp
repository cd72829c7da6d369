// Escaping the controls in a name before it reaches a terminal.
#include "core/text/terminal_name.h"

#include <cstdint>
#include <cstdio>

namespace radix {
namespace {

void AppendEscape(std::uint32_t code, std::string& out) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(code));
    out += text;
}

// The length of the valid UTF-8 character at the start of `rest` and its code point; 0 when the
// first byte does not begin one (overlong forms and surrogates included).
size_t Utf8Character(std::string_view rest, std::uint32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = byte(0);
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xF0 && lead < 0xF5 ? 4
                                                  : 0;
    if (length == 0 || length > rest.size()) {
        return 0;
    }
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code < 0xE000;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string TerminalName(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        std::uint32_t code = 0;
        const size_t length = Utf8Character(utf8, code);
        if (length == 0) {
            AppendEscape(static_cast<unsigned char>(utf8[0]), out);
            utf8.remove_prefix(1);
            continue;
        }
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            AppendEscape(code, out);
        } else {
            out.append(utf8.substr(0, length));
        }
        utf8.remove_prefix(length);
    }
    return out;
}

}  // namespace radix
