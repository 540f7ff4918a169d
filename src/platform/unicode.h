// Characters beyond ASCII: UTF-8 taken apart and put together, and the
// Windows-1252 code page that older prints are saved in.
#ifndef LYRAFOLD_PLATFORM_UNICODE_H
#define LYRAFOLD_PLATFORM_UNICODE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace lyrafold {

inline constexpr char32_t replacement_char = 0xFFFD;

// The characters of Windows-1252 bytes 0x80 to 0x9F (the others are the
// characters of the same number); its five undefined bytes give U+FFFD.
extern const char16_t cp1252_high[32];

// The Windows-1252 byte of a character beyond ASCII, or 0 when that code
// page cannot hold it.
unsigned char cp1252_high_byte(char32_t c); // for U+0152 to U+2122
inline unsigned char cp1252_byte(char32_t c) {
    if (c >= 0xA0 && c <= 0xFF) return static_cast<unsigned char>(c);
    // U+0080 to U+009F are not in the code page (it has other characters
    // there), and nothing beyond U+2122 is.
    if (c < 0x152 || c > 0x2122) return 0;
    return cp1252_high_byte(c);
}

// Appends c as UTF-8 (a surrogate or a value above U+10FFFF as U+FFFD).
void add_utf8(std::string& out, char32_t c);

// The length of the well-formed UTF-8 sequence at p (n bytes available),
// 0 when there is none. The ranges of the second byte keep out overlong
// forms, surrogates and values above U+10FFFF.
inline size_t sequence_at(const unsigned char* p, size_t n) {
    unsigned char b = p[0];
    if (b < 0x80) return 1;
    if (b < 0xC2 || b > 0xF4 || n < 2) return 0;
    unsigned char b1 = p[1];
    if (b < 0xE0) return (b1 & 0xC0) == 0x80 ? 2 : 0;
    if (n < 3 || (p[2] & 0xC0) != 0x80) return 0;
    if (b < 0xF0) {
        unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return b1 >= lo && b1 <= hi ? 3 : 0;
    }
    if (n < 4 || (p[3] & 0xC0) != 0x80) return 0;
    unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    return b1 >= lo && b1 <= hi ? 4 : 0;
}

// Takes the character at text[at] and moves at past it. A byte that does
// not begin a well-formed sequence (an overlong form, a surrogate, a value
// above U+10FFFF, a sequence cut short) is taken alone, as U+FFFD.
inline char32_t next_char(std::string_view text, size_t& at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    switch (sequence_at(p, text.size() - at)) {
    case 1: at += 1; return p[0];
    case 2: at += 2; return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: at += 3; return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    case 4:
        at += 4;
        return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
    default: at += 1; return replacement_char;
    }
}

// Where the character after the first n of text begins (text's size when
// it has no more).
inline size_t char_offset(std::string_view text, size_t n) {
    size_t at = 0;
    for (; n > 0 && at < text.size(); --n) next_char(text, at);
    return at;
}

// Appends a line of Windows-1252 bytes as UTF-8.
void add_cp1252(std::string& out, std::string_view bytes);

} // namespace lyrafold

#endif
