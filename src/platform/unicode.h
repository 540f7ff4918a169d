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
unsigned char cp1252_byte(char32_t c);

// Appends c as UTF-8 (a surrogate or a value above U+10FFFF as U+FFFD).
void add_utf8(std::string& out, char32_t c);

// Takes the character at text[at] and moves at past it. A byte that does
// not begin a well-formed sequence (an overlong form, a surrogate, a value
// above U+10FFFF, a sequence cut short) is taken alone, as U+FFFD.
char32_t next_char(std::string_view text, size_t& at);

// The length of the longest start of text that is well-formed UTF-8.
size_t valid_utf8_prefix(std::string_view text);
inline bool is_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

// The number of characters of UTF-8 text (bytes that do not continue a
// sequence).
inline size_t count_chars(std::string_view text) {
    size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Appends a line of Windows-1252 bytes as UTF-8.
void add_cp1252(std::string& out, std::string_view bytes);

} // namespace lyrafold

#endif
