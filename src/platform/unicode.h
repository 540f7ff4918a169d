// Characters beyond ASCII: UTF-8 taken apart and put together, and the
// Windows-1252 code page that older prints are saved in.
#ifndef LYRAFOLD_PLATFORM_UNICODE_H
#define LYRAFOLD_PLATFORM_UNICODE_H

#include <cstddef>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The length of the longest start of text that is well-formed UTF-8.
size_t valid_utf8_prefix(std::string_view text);
inline bool is_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

// The number of characters of UTF-8 text (bytes that do not continue a
// sequence); sixteen bytes at a time where the processor has the
// instructions for it.
inline size_t count_chars(std::string_view text) {
    const char* p = text.data();
    size_t size = text.size(), n = 0, i = 0;
#if defined(__SSE2__)
    // Signed, the continuation bytes 80 to BF are those below C0.
    const __m128i below_c0 = _mm_set1_epi8(static_cast<char>(0xC0));
    for (; i + 16 <= size; i += 16) {
        auto cont = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), below_c0)));
        n += 16;
        for (; cont; cont &= cont - 1) --n;
    }
#endif
    for (; i < size; ++i) n += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
    return n;
}

// Appends a line of Windows-1252 bytes as UTF-8.
void add_cp1252(std::string& out, std::string_view bytes);

} // namespace lyrafold

#endif
