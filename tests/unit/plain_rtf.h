// A plain RTF encoder, one character at a time, for the unit table and the
// fuzz harness to compare rtf mode's encoder with: what it must give, by
// the rule alone.
#ifndef LYRAFOLD_TEST_PLAIN_RTF_H
#define LYRAFOLD_TEST_PLAIN_RTF_H

#include <string>
#include <string_view>

#include "platform/unicode.h"

namespace lyrafold::test {

// "\uN" with N the unit as signed 16-bit, a space, and the fallback.
inline void add_plain_rtf_unit(std::string& out, char32_t unit, unsigned char fallback) {
    long n = static_cast<long>(unit);
    if (n > 0x7FFF) n -= 0x10000;
    out += "\\u" + std::to_string(n) + " ";
    if (fallback) {
        const char hex[] = "0123456789abcdef";
        out += "\\'";
        out += hex[fallback >> 4];
        out += hex[fallback & 15];
    } else {
        out += '?';
    }
}

// Returns whether it left out a control character.
inline bool add_plain_rtf(std::string& out, std::string_view text) {
    bool dropped = false;
    for (size_t at = 0; at < text.size();) {
        char32_t c = next_char(text, at);
        if (c >= 0x10000) {
            add_plain_rtf_unit(out, 0xD800 + ((c - 0x10000) >> 10), 0);
            add_plain_rtf_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 0);
        } else if (c >= 0x80) {
            add_plain_rtf_unit(out, c, cp1252_byte(c));
        } else if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c < 0x20 && c != '\n') {
            dropped = true;
        } else {
            out += static_cast<char>(c);
        }
    }
    return dropped;
}

} // namespace lyrafold::test

#endif
