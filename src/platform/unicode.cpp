/*
 * Turns code points and Windows-1252 bytes into UTF-8, and finds the Windows-1252 byte of a
 * character. The table and the switch are inverses, so a change to one needs the same change in
 * the other.
 */
#include "platform/unicode.h"

namespace lyrafold {

// Indexed by the byte minus 0x80: byte 0x85 takes entry 5, U+2026.
const char16_t cp1252_high[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, //
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// No case gives 0, so 0 can only mean no such byte; U+FFFD ends there too, so an undefined byte
// does not survive a round trip.
unsigned char cp1252_high_byte(char32_t c) {
    switch (c) {
    case 0x0152: return 0x8C;
    case 0x0153: return 0x9C;
    case 0x0160: return 0x8A;
    case 0x0161: return 0x9A;
    case 0x0178: return 0x9F;
    case 0x017D: return 0x8E;
    case 0x017E: return 0x9E;
    case 0x0192: return 0x83;
    case 0x02C6: return 0x88;
    case 0x02DC: return 0x98;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201A: return 0x82;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x201E: return 0x84;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x2022: return 0x95;
    case 0x2026: return 0x85;
    case 0x2030: return 0x89;
    case 0x2039: return 0x8B;
    case 0x203A: return 0x9B;
    case 0x20AC: return 0x80;
    case 0x2122: return 0x99;
    default: return 0;
    }
}

void add_utf8(std::string& out, char32_t c) {
    // Replaced before the length is chosen, or a surrogate would go out as an ill-formed
    // three-byte sequence.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement_char;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 2);
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC: its top four bits, then six and six.
        char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 3);
    } else {
        char b[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                     static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 4);
    }
}

void add_cp1252(std::string& out, std::string_view bytes) {
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        // From 0xA0 up the byte is its own code point: 0xE9 becomes C3 A9.
        if (b < 0x80) out += ch;
        else add_utf8(out, b < 0xA0 ? cp1252_high[b - 0x80] : b);
    }
}

} // namespace lyrafold
