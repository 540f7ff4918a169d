#include "templates/textmode.h"

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lyrafold.h"
#include "platform/textfile.h"
#include "platform/unicode.h"

namespace lyrafold {

text_mode tmode = text_mode::raw;
bool left_out = false;

namespace {
struct mode_info {
    std::string_view name, extension;
};
constexpr mode_info modes[] = {
    {"raw", ".rtf"}, {"rtf", ".rtf"}, {"html", ".html"}, {"xml", ".xml"}, {"text", ".txt"}, {"chordpro", ".cho"},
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

// Whether none of the eight bytes at p needs a look: no byte beyond ASCII,
// none below 0x20 but a line feed, none of the mode's special characters.
// (The tests may flag a byte that needs none, right after one below 0x21:
// the eight bytes are then looked at one by one, which costs time only.)
inline bool plain8(const char* p, bool rtf) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    auto has = [&](unsigned char c) {
        std::uint64_t x = v ^ (ones * c);
        return (x - ones) & ~x & high;
    };
    // The line feeds, exactly: no byte is taken for one that is not.
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    std::uint64_t x = v ^ (ones * '\n');
    std::uint64_t lf = ~(((x & low7) + low7) | x | low7);
    std::uint64_t look = (v | ((v - ones * 0x20) & ~v & ~lf)) & high;
    if (rtf) look |= has('\\') | has('{') | has('}');
    else look |= has('&') | has('<') | has('>') | has('"') | has('\'');
    return look == 0;
}

#if defined(__SSE2__)
// The bytes of the sixteen at p that a mode looks at, one bit each: those
// beyond ASCII, those below 0x20 but a line feed, and the mode's special
// characters.
template <char... Special>
inline unsigned look_mask(const char* p) {
    const __m128i below = _mm_set1_epi8(0x20), lf = _mm_set1_epi8('\n');
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes beyond ASCII are below 0x20 too.
    __m128i look = _mm_andnot_si128(_mm_cmpeq_epi8(v, lf), _mm_cmplt_epi8(v, below));
    ((look = _mm_or_si128(look, _mm_cmpeq_epi8(v, _mm_set1_epi8(Special)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(look));
}
inline unsigned rtf_mask(const char* p) { return look_mask<'\\', '{', '}'>(p); }
inline unsigned markup_mask(const char* p) { return look_mask<'&', '<', '>', '"', '\''>(p); }
#endif

// The length of the run at the start of text[0, n) that html and xml
// modes copy as it is, as far as sixteen bytes at a time (where the
// processor has the instructions for it, else eight) tell.
inline size_t markup_run(const char* t, size_t n) {
    size_t run = 0;
#if defined(__SSE2__)
    for (; run + 16 <= n; run += 16) {
        unsigned mask = markup_mask(t + run);
        if (mask) return run + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    while (run + 8 <= n && plain8(t + run, false)) run += 8;
    return run;
}

// Where the first byte of text[0, n) lies that html and xml modes look at;
// n when there is none: many bytes at a time, then byte by byte within the
// eight that hold it.
inline size_t markup_first(const char* t, size_t n) {
    size_t run = 0;
    for (;;) {
        run += markup_run(t + run, n - run);
        if (run + 16 <= n && markup_table[static_cast<unsigned char>(t[run])]) return run; // found at once
        size_t stop = run + 8 < n ? run + 8 : n;
        while (run < stop && !markup_table[static_cast<unsigned char>(t[run])]) ++run;
        if (run < stop || run == n) return run;
    }
}

// "00" to "99", for writing numbers two digits at a time.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> t{};
    for (int k = 0; k < 100; ++k) {
        t[2 * k] = static_cast<char>('0' + k / 10);
        t[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return t;
}();

// Writes "\uN ?" or "\uN \'hh" for one UTF-16 unit at p (at most 13
// bytes); returns the end.
inline char* put_rtf_unit(char* p, char32_t unit, unsigned char fallback) {
    *p++ = '\\';
    *p++ = 'u';
    unsigned v = static_cast<unsigned>(unit);
    if (v > 0x7FFF) {
        *p++ = '-';
        v = 0x10000 - v;
    }
    // At most five digits, written from the last, two at a time.
    char* end = p + (v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5);
    char* q = end;
    while (v >= 100) {
        q -= 2;
        std::memcpy(q, digit_pairs.data() + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) std::memcpy(q - 2, digit_pairs.data() + 2 * v, 2);
    else q[-1] = static_cast<char>('0' + v);
    p = end;
    *p++ = ' ';
    if (fallback) {
        static const char hex[] = "0123456789abcdef";
        *p++ = '\\';
        *p++ = '\'';
        *p++ = hex[fallback >> 4];
        *p++ = hex[fallback & 15];
    } else {
        *p++ = '?';
    }
    return p;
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

namespace {
// Writes the RTF of the character beyond ASCII at text[at] to p (at most
// 26 bytes) and moves at past it; returns the end.
inline char* put_rtf_char(char* p, std::string_view text, size_t& at) {
    char32_t c = next_char(text, at);
    if (c > 0xFFFF) {
        c -= 0x10000;
        p = put_rtf_unit(p, 0xD800 + (c >> 10), 0);
        return put_rtf_unit(p, 0xDC00 + (c & 0x3FF), 0);
    }
    return put_rtf_unit(p, c, cp1252_byte(c));
}

// The escaped text of html and xml modes is gathered in a block of its own
// and added to the output string a block at a time: most pieces are a few
// bytes long.
struct gather {
    std::string& out;
    char block[2048];
    size_t used = 0;
    explicit gather(std::string& to) : out(to) {}
    ~gather() { out.append(block, used); }
    gather(const gather&) = delete;
    gather& operator=(const gather&) = delete;
    void put(const char* p, size_t n) {
        if (used + n > sizeof block) {
            out.append(block, used);
            used = 0;
            if (n > sizeof block) {
                out.append(p, n);
                return;
            }
        }
        copy_bytes(block + used, p, n);
        used += n;
    }
};

// The RTF of every two-byte UTF-8 character (U+0080 to U+07FF), by its
// two bytes: the usual accented letters of a print, written by one copy.
// Made the first time rtf mode escapes a text.
struct rtf2_char {
    char rtf[15]; // "\u2047 \'hh" at the longest
    unsigned char size;
};
constexpr size_t rtf2_count = (0xE0 - 0xC2) * 64;
std::array<rtf2_char, rtf2_count> rtf2;
bool rtf2_made = false;

void make_rtf2() {
    for (size_t k = 0; k < rtf2_count; ++k) {
        char32_t c = static_cast<char32_t>(0xC2 + k / 64 - 0xC0) << 6 | (k % 64);
        char* end = put_rtf_unit(rtf2[k].rtf, c, cp1252_byte(c));
        rtf2[k].size = static_cast<unsigned char>(end - rtf2[k].rtf);
    }
    rtf2_made = true;
}

// Where the first byte of text[0, n) lies that rtf mode looks at; n when
// there is none. Sixteen bytes at a time where the processor has the
// instructions for it, the last ones in the sixteen that end the text;
// else eight at a time.
inline size_t rtf_first(const char* t, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        unsigned mask = rtf_mask(t + i);
        if (mask) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    if (i == n) return n;
    if (n >= 16) {
        unsigned mask = rtf_mask(t + n - 16) >> (16 - (n - i));
        return mask ? i + static_cast<size_t>(__builtin_ctz(mask)) : n;
    }
#else
    while (i + 8 <= n && plain8(t + i, true)) i += 8;
#endif
    while (i < n && !rtf_table[static_cast<unsigned char>(t[i])]) ++i;
    return i;
}

// Writes the RTF of the byte to escape at text[k], and of the character it
// begins, to o (at most 26 bytes, and up to 16 after them written over);
// returns the end and moves k past it.
inline char* put_rtf_escape(char* o, std::string_view text, size_t& k, bool& dropped) {
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    unsigned b = t[k];
    if (b - 0xC2u < 0xE0u - 0xC2u && k + 1 < n && (t[k + 1] & 0xC0) == 0x80) {
        // The usual accented letter: its RTF from the table, copied whole.
        const rtf2_char& c = rtf2[(b - 0xC2) * 64 + (t[k + 1] & 0x3F)];
        std::memcpy(o, &c, sizeof c);
        k += 2;
        return o + c.size;
    }
    if ((b & 0xF0) == 0xE0 && k + 2 < n && (t[k + 1] & 0xC0) == 0x80 && (t[k + 2] & 0xC0) == 0x80) {
        // A letter of three bytes (a curly quote, most scripts of Asia).
        char32_t c = (char32_t(b & 0x0F) << 12) | (char32_t(t[k + 1] & 0x3F) << 6) | (t[k + 2] & 0x3F);
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            k += 3;
            return put_rtf_unit(o, c, c <= 0x2122 ? cp1252_byte(c) : 0);
        }
    }
    if (b >= 0x80) return put_rtf_char(o, text, k);
    ++k;
    switch (b) {
    case '\t': std::memcpy(o, "\\tab ", 5); return o + 5;
    case '\\': std::memcpy(o, "\\\\", 2); return o + 2;
    case '{': std::memcpy(o, "\\{", 2); return o + 2;
    case '}': std::memcpy(o, "\\}", 2); return o + 2;
    default: dropped = true; return o; // a control character
    }
}

// The bytes of the sixty-four at p that rtf mode looks at, one bit each.
inline std::uint64_t rtf_bits(const char* p) {
#if defined(__SSE2__)
    return std::uint64_t(rtf_mask(p)) | std::uint64_t(rtf_mask(p + 16)) << 16 | std::uint64_t(rtf_mask(p + 32)) << 32 |
           std::uint64_t(rtf_mask(p + 48)) << 48;
#else
    std::uint64_t bits = 0;
    for (unsigned k = 0; k < 64; k += 8) {
        if (plain8(p + k, true)) continue;
        for (unsigned j = k; j < k + 8; ++j) bits |= std::uint64_t(rtf_table[static_cast<unsigned char>(p[j])]) << j;
    }
    return bits;
#endif
}

// Copies a run of run bytes from s to o sixty-four at a time: up to 63
// bytes after the run are read and written too.
inline void copy_run(char* o, const char* s, size_t run) {
    size_t j = 0;
    do {
        std::memcpy(o + j, s + j, 64);
        j += 64;
    } while (j < run);
}

// Copies n bytes from s to o sixteen at a time, the last sixteen (or the
// few of a short text) as they end.
inline void copy_in(char* o, const char* s, size_t n) {
    if (n < 16) {
        copy_bytes(o, s, n);
        return;
    }
    for (size_t j = 0; j + 16 <= n; j += 16) std::memcpy(o + j, s + j, 16);
    std::memcpy(o + n - 16, s + n - 16, 16);
}

// add_escaped in rtf mode for a text that holds a byte to escape (one
// without, the usual field, is appended as it is by add_rtf). The text is
// taken a chunk at a time: the chunk is copied with room after it, the
// bytes to escape in it are found first, all of them, and then each plain
// run and escape is written in turn into a block of RTF. So neither step
// waits on the other, nor on a branch that depends on where the letters
// lie but for the one that ends each run.
__attribute__((noinline)) bool add_rtf_from(std::string& out, std::string_view text) {
    constexpr size_t chunk = 1024;
    size_t i = 0;
    size_t n = text.size();
    const char* t = text.data();
    if (!rtf2_made) make_rtf2();
    bool dropped = false;
    alignas(16) char in[chunk + 128];
    std::uint64_t bits[chunk / 64 + 1];
    // At most six bytes of RTF for a byte of the text (the "\u-3 ?" of a
    // byte that is not UTF-8), an escape that goes on past the chunk, and
    // what copy_run and the escapes write after their end.
    char block[6 * chunk + 128];
    while (i < n) {
        size_t len = n - i < chunk ? n - i : chunk;
        copy_in(in, t + i, len);
        size_t words = (len + 63) / 64;
        for (size_t w = 0; w < words; ++w) bits[w] = rtf_bits(in + 64 * w);
        if (len % 64) bits[words - 1] &= (std::uint64_t(1) << (len % 64)) - 1;
        char* o = block;
        size_t pos = i; // the next byte of the text to write
        // The bits are walked 128 at a time: the processor mispredicts the
        // end of each walk, and the fewer walks the fewer of those.
        if (words % 2) bits[words++] = 0;
        for (size_t w = 0; w < words; w += 2) {
            size_t base = i + 64 * w;
            std::uint64_t lo = bits[w], hi = bits[w + 1];
            auto clear_below = [&](size_t s) {
                lo = s < 64 ? lo & (~std::uint64_t(0) << s) : 0;
                hi = s < 64 ? hi : s < 128 ? hi & (~std::uint64_t(0) << (s - 64)) : 0;
            };
            if (pos > base) clear_below(pos - base);
            while (lo | hi) {
                size_t low = static_cast<size_t>(__builtin_ctzll(lo | (std::uint64_t(1) << 63)));
                size_t high = 64 + static_cast<size_t>(__builtin_ctzll(hi | (std::uint64_t(1) << 63)));
                size_t k = base + (lo ? low : high);
                copy_run(o, in + (pos - i), k - pos);
                o += k - pos;
                o = put_rtf_escape(o, text, k, dropped);
                pos = k;
                clear_below(pos - base);
            }
        }
        if (pos < i + len) {
            copy_run(o, in + (pos - i), i + len - pos);
            o += i + len - pos;
            pos = i + len;
        }
        out.append(block, static_cast<size_t>(o - block));
        i = pos;
    }
    return dropped;
}

inline bool add_rtf(std::string& out, std::string_view text) {
    if (rtf_first(text.data(), text.size()) < text.size()) return add_rtf_from(out, text);
    out.append(text.data(), text.size());
    return false;
}

// The html, xml and chordpro escapers, below.
bool add_markup(std::string& out, std::string_view text);
bool add_chordpro(std::string& out, std::string_view text, bool lyrics);
} // namespace

bool add_escaped_lines(std::string& out, std::string_view lines, text_mode mode) {
    if (mode == text_mode::chordpro) return add_chordpro(out, lines, true);
    return add_escaped(out, lines, mode);
}

bool escapes_nothing(std::string_view text, text_mode mode) {
    const char* t = text.data();
    size_t n = text.size();
    switch (mode) {
    case text_mode::raw:
    case text_mode::text: return true;
    case text_mode::rtf: return rtf_first(t, n) == n;
    case text_mode::html:
    case text_mode::xml: return markup_first(t, n) == n;
    default: return false;
    }
}

bool add_escaped(std::string& out, std::string_view text, text_mode mode) {
    if (mode == text_mode::chordpro) return add_chordpro(out, text, false);
    if (mode == text_mode::raw || mode == text_mode::text) {
        out.append(text.data(), text.size());
        return false;
    }
    if (mode == text_mode::rtf) return add_rtf(out, text);
    return add_markup(out, text);
}

// ---------------------------------------------------------------------------
// The html, xml and chordpro escapers. In these modes a character beyond
// ASCII is copied as it is when it is well-formed UTF-8 and is U+FFFD when
// it is not; so a text is first checked whole (surely_utf8, and where that
// cannot tell, valid_utf8_prefix a well-formed stretch at a time), and then
// only its ASCII bytes are looked for: the mode's special characters and
// the control characters it leaves out. The bytes beyond ASCII never stop
// the search.

namespace {

// For every byte, whether an escaper by ASCII bytes looks at it: the
// control characters but tab and line feed, and the mode's specials.
template <char... Special>
constexpr byte_table make_ascii_table() {
    byte_table t{};
    for (int b = 0; b < 0x20; ++b) t[b] = b != '\t' && b != '\n';
    ((t[static_cast<unsigned char>(Special)] = 1), ...);
    return t;
}

#if defined(__SSE2__)
// The bytes of the sixteen at p that an escaper by ASCII bytes looks at,
// one bit each.
template <char... Special>
inline unsigned ascii_mask(const char* p) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned: v <= 0x1F, the bytes beyond ASCII are not.
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    __m128i look = _mm_andnot_si128(keep, control);
    ((look = _mm_or_si128(look, _mm_cmpeq_epi8(v, _mm_set1_epi8(Special)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(look));
}
#endif

// Where the first byte of text[0, n) lies that table flags (Special... are
// the table's specials); n when there is none. Sixteen bytes at a time
// where the processor has the instructions for it, the last ones in the
// sixteen that end the text; else byte by byte.
template <char... Special>
inline size_t ascii_first(const char* t, size_t n, const byte_table& table) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        unsigned mask = ascii_mask<Special...>(t + i);
        if (mask) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    if (i == n) return n;
    if (n >= 16) {
        unsigned mask = ascii_mask<Special...>(t + n - 16) >> (16 - (n - i));
        return mask ? i + static_cast<size_t>(__builtin_ctz(mask)) : n;
    }
#endif
    while (i < n && !table[static_cast<unsigned char>(t[i])]) ++i;
    return i;
}

#if defined(__SSE2__)
// What the bytes before a block of sixteen ask of it: cont's bit k is set
// when its byte k must continue a sequence; the others' bit 0 when the
// block's first byte is the second of a sequence begun by E0, ED, F0 or F4,
// whose second byte has a narrower range.
struct utf8_carry {
    unsigned cont = 0, e0 = 0, ed = 0, f0 = 0, f4 = 0;
};

// The carry of a block that begins at t[s], from the three bytes before
// it (those of them that lie in the text).
inline utf8_carry carry_at(const unsigned char* t, size_t s) {
    utf8_carry c;
    for (size_t j = 1; j <= 3 && j <= s; ++j) {
        unsigned b = t[s - j];
        size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (len > j) c.cont |= (1u << (len - j)) - 1;
    }
    if (s > 0) {
        unsigned b = t[s - 1];
        c.e0 = b == 0xE0;
        c.ed = b == 0xED;
        c.f0 = b == 0xF0;
        c.f4 = b == 0xF4;
    }
    return c;
}

// The bytes of the sixteen in v that are not where well-formed UTF-8 would
// have them, one bit each (0 when there are none), as far as the block and
// what the bytes before it ask (carry) tell; sets carry for the block
// after it. No branch depends on the bytes.
inline unsigned utf8_flaw_bits(__m128i v, utf8_carry& carry) {
    auto bits = [](__m128i x) { return static_cast<unsigned>(_mm_movemask_epi8(x)); };
    // Signed, the bytes beyond ASCII are -128 (80) to -1 (FF), below every
    // ASCII byte: "above" is taken among them.
    unsigned high = bits(v);
    auto above = [&](int b) { return high & bits(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(b)))); };
    auto is = [&](int b) { return bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)))); };
    unsigned beyond_f4 = above(0xF4);
    unsigned cont = high & ~above(0xBF);          // 80 to BF
    unsigned lead = above(0xC1) & ~beyond_f4;     // C2 to F4
    unsigned three = above(0xDF) & ~beyond_f4;    // E0 to F4: a third byte
    unsigned four = above(0xEF) & ~beyond_f4;     // F0 to F4: a fourth
    // The continuation bytes the leads ask for, here and in the next block.
    unsigned need = lead << 1 | three << 2 | four << 3 | carry.cont;
    unsigned flaws = (high & ~(cont | lead)) | ((need & 0xFFFF) ^ cont);
    // The second bytes of E0 (A0 to BF), ED (80 to 9F), F0 (90 to BF) and
    // F4 (80 to 8F); where no continuation byte stands, the above has it.
    unsigned e0 = is(0xE0), ed = is(0xED), f0 = is(0xF0), f4 = is(0xF4);
    unsigned from_a0 = above(0x9F), from_90 = above(0x8F);
    unsigned second_e0 = e0 << 1 | carry.e0, second_ed = ed << 1 | carry.ed;
    unsigned second_f0 = f0 << 1 | carry.f0, second_f4 = f4 << 1 | carry.f4;
    flaws |= ((second_e0 & ~from_a0) | (second_ed & from_a0) | (second_f0 & ~from_90) | (second_f4 & from_90)) & 0xFFFF;
    carry.cont = need >> 16;
    carry.e0 = e0 >> 15;
    carry.ed = ed >> 15;
    carry.f0 = f0 >> 15;
    carry.f4 = f4 >> 15;
    return flaws;
}
#endif

// Whether text[0, n) is surely well-formed UTF-8; false when it may not
// be, which valid_utf8_prefix then tells exactly. A text of sixteen bytes
// or more is checked sixteen at a time without a branch on where its
// letters lie, the last ones in the sixteen that end it; where it is 64
// bytes or more, all but its last 32 at most by valid_utf8_prefix, whose
// own last bytes are taken one sequence at a time. A shorter text is
// sure only when it is ASCII. Without SSE2 only ASCII texts are sure.
inline bool surely_utf8(const char* text, size_t n) {
    const auto* t = reinterpret_cast<const unsigned char*>(text);
#if defined(__SSE2__)
    if (n >= 16) {
        size_t i = 0;
        if (n >= 64) {
            size_t most = n & ~size_t(31);
            i = valid_utf8_prefix(std::string_view(text, most));
            // It stops at the start of a sequence that goes on past most,
            // else at a flaw.
            if (i + 3 < most) return false;
        }
        utf8_carry carry;
        unsigned flaws = 0;
        for (; i + 16 <= n; i += 16) flaws |= utf8_flaw_bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), carry);
        if (i < n) {
            carry = carry_at(t, n - 16);
            flaws |= utf8_flaw_bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + n - 16)), carry);
        }
        // A sequence cut short by the end.
        return (flaws | carry.cont) == 0;
    }
#endif
    unsigned char high = 0;
    for (size_t i = 0; i < n; ++i) high |= t[i];
    return high < 0x80;
}

// Escapes text by Escape, which is given the gathered output and a byte
// that Find found (an ASCII byte) and says whether it left it out; Find
// gives the first such byte of a stretch. Each ill-formed byte is U+FFFD.
template <class Find, class Escape>
inline bool add_by_ascii(std::string& out, std::string_view text, Find find, Escape escape) {
    const char* t = text.data();
    size_t n = text.size();
    size_t good = surely_utf8(t, n) ? n : valid_utf8_prefix(text);
    size_t k = find(t, good);
    // Most texts have nothing to escape: they are appended at once.
    if (k == n) {
        out.append(t, n);
        return false;
    }
    bool dropped = false;
    gather to(out);
    size_t i = 0;
    for (;;) {
        // Within the well-formed stretch [i, good), k is the next byte to
        // escape.
        while (k < good) {
            to.put(t + i, k - i);
            dropped |= escape(to, static_cast<unsigned char>(t[k]));
            i = k + 1;
            k = i + find(t + i, good - i);
        }
        to.put(t + i, good - i);
        if (good == n) break;
        to.put("\xEF\xBF\xBD", 3); // the ill-formed byte at good
        i = good + 1;
        good = i + valid_utf8_prefix(text.substr(i));
        k = i + find(t + i, good - i);
    }
    return dropped;
}

constexpr byte_table markup_ascii = make_ascii_table<'&', '<', '>', '"', '\''>();
constexpr byte_table chordpro_field = make_ascii_table<'\\', '{', '}'>();
constexpr byte_table chordpro_lyrics = make_ascii_table<'\\', '{', '[', '#'>();

// add_escaped in html and xml modes.
__attribute__((noinline)) bool add_markup(std::string& out, std::string_view text) {
    auto find = [](const char* t, size_t n) { return ascii_first<'&', '<', '>', '"', '\''>(t, n, markup_ascii); };
    return add_by_ascii(out, text, find, [](gather& to, unsigned char b) {
        switch (b) {
        case '&': to.put("&amp;", 5); return false;
        case '<': to.put("&lt;", 4); return false;
        case '>': to.put("&gt;", 4); return false;
        case '"': to.put("&quot;", 6); return false;
        case '\'': to.put("&#39;", 5); return false;
        default: return true; // a control character
        }
    });
}

// ChordPro. A reader takes a backslash before "\\", "{" or "}" for that
// character as text, in a directive's argument (where it refuses any other
// escape) and in a lyric line; in a lyric line before "[" and "#" too. So
// every text gets a backslash before "\\" and "{" (a directive, or after a
// "%" a metadata reference, anywhere), a field before "}" (which would end
// the directive it stands in), a lyric line before "[" (a chord) and "#" (a
// comment to the end of the line). "<" and "&", which the format's own
// markup uses, stay as they are: no reader takes an escape for them, and
// the one we read with shows them as text.
__attribute__((noinline)) bool add_chordpro(std::string& out, std::string_view text, bool lyrics) {
    auto escape = [](gather& to, unsigned char b) {
        if (b < 0x20) return true; // a control character
        char pair[2] = {'\\', static_cast<char>(b)};
        to.put(pair, 2);
        return false;
    };
    if (lyrics) {
        auto find = [](const char* t, size_t n) { return ascii_first<'\\', '{', '[', '#'>(t, n, chordpro_lyrics); };
        return add_by_ascii(out, text, find, escape);
    }
    auto find = [](const char* t, size_t n) { return ascii_first<'\\', '{', '}'>(t, n, chordpro_field); };
    return add_by_ascii(out, text, find, escape);
}

} // namespace
// ---------------------------------------------------------------------------

} // namespace lyrafold
