#include "templates/textmode.h"

#include <array>

#include "lyrafold.h"
#include "platform/unicode.h"

namespace lyrafold {

text_mode tmode = text_mode::raw;
bool left_out = false;

namespace {
struct mode_info {
    std::string_view name, extension;
};
constexpr mode_info modes[] = {
    {"raw", ".rtf"}, {"rtf", ".rtf"}, {"html", ".html"}, {"xml", ".xml"}, {"text", ".txt"},
};

// For every byte, whether a mode copies it as it is (0) or looks at it.
using byte_table = std::array<unsigned char, 256>;
constexpr byte_table make_table(bool rtf) {
    byte_table t{};
    for (int b = 0; b < 0x20; ++b) t[b] = b != '\n';
    for (int b = 0x80; b < 0x100; ++b) t[b] = 1;
    if (rtf) {
        t['\\'] = t['{'] = t['}'] = 1;
    } else {
        t['&'] = t['<'] = t['>'] = t['"'] = t['\''] = 1;
    }
    return t;
}
constexpr byte_table rtf_table = make_table(true);
constexpr byte_table markup_table = make_table(false);

// "\uN ?" or "\uN \'hh" for one UTF-16 unit.
void add_rtf_unit(std::string& out, char32_t unit, unsigned char fallback) {
    int n = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
    out += "\\u";
    out += std::to_string(n);
    out += ' ';
    if (fallback) {
        static const char hex[] = "0123456789abcdef";
        char b[4] = {'\\', '\'', hex[fallback >> 4], hex[fallback & 15]};
        out.append(b, 4);
    } else {
        out += '?';
    }
}
} // namespace

bool find_mode(std::string_view name, text_mode& mode) {
    for (size_t i = 0; i < std::size(modes); ++i) {
        if (same_nocase(modes[i].name, name)) {
            mode = static_cast<text_mode>(i);
            return true;
        }
    }
    return false;
}

std::string_view mode_name(text_mode mode) { return modes[static_cast<size_t>(mode)].name; }
std::string_view mode_extension(text_mode mode) { return modes[static_cast<size_t>(mode)].extension; }

bool add_escaped(std::string& out, std::string_view text, text_mode mode) {
    if (mode == text_mode::raw || mode == text_mode::text) {
        out.append(text.data(), text.size());
        return false;
    }
    bool rtf = mode == text_mode::rtf;
    const byte_table& look = rtf ? rtf_table : markup_table;
    bool dropped = false;
    size_t i = 0, n = text.size();
    while (i < n) {
        size_t run = i;
        while (run < n && !look[static_cast<unsigned char>(text[run])]) ++run;
        out.append(text.data() + i, run - i);
        if (run == n) break;
        i = run;
        auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            size_t at = i;
            char32_t c = next_char(text, at);
            if (rtf) {
                if (c > 0xFFFF) {
                    c -= 0x10000;
                    add_rtf_unit(out, 0xD800 + (c >> 10), 0);
                    add_rtf_unit(out, 0xDC00 + (c & 0x3FF), 0);
                } else {
                    add_rtf_unit(out, c, cp1252_byte(c));
                }
            } else if (c == replacement_char && at == i + 1) {
                add_utf8(out, c);
            } else {
                out.append(text.data() + i, at - i);
            }
            i = at;
            continue;
        }
        ++i;
        switch (b) {
        case '\t': out += rtf ? "\\tab " : "\t"; break;
        case '\\': out += "\\\\"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: dropped = true; break; // a control character
        }
    }
    return dropped;
}

} // namespace lyrafold
