// Byte scanning: the few searches over many bytes that the stages need,
// each in a portable form and, where the compiler targets it, an SSE2 form
// that takes sixteen bytes at a time. Nothing outside this header and
// bytescan.cpp names a vector instruction.
//  - first_looked_at: the first byte a text mode looks at (beyond ASCII,
//    below 0x20 but a line feed, or one of the mode's special characters)
//  - looked_at_bits: the same for sixty-four bytes, one bit each
//  - lead_looked_at_bits: those of them that do not continue a UTF-8
//    sequence (in well-formed text: a character's first byte), and
//    lead_looked_at_words for many sixty-fours at once (with an AVX2 form)
//  - first_ascii_looked_at: the first byte a mode that passes well-formed
//    UTF-8 as it is looks at (below 0x20 but a tab or a line feed, or one
//    of its special characters): the bytes beyond ASCII never stop it
//  - valid_utf8_prefix: the longest start that is well-formed UTF-8
//  - count_chars, char_place: the characters of UTF-8 text, and where the
//    one after the first n begins, eight bytes at a time
//  - first_line_feed: the first line feed, a short line's found without a
//    branch on its length
//  - split_lead_looked_at and spread_plain (AVX-512 alone): the bytes
//    lead_looked_at_bits gives of a stretch listed by place and the others
//    but the continuing bytes gathered, and such gathered bytes spread
//    into the places a mask leaves, for an escaper that writes each
//    escape where it goes and the plain bytes around them afterwards
// Every form gives the same answers; the form in use is the best one the
// build and the processor have, and the tests and fuzz harnesses switch it
// to try each. Where the compiler can build a function for AVX2 alone, the
// UTF-8 check and lead_looked_at_words have a third form for processors
// that have it (-DLYRAFOLD_NO_AVX2 leaves it out); the other searches take
// SSE2's there. Where it can build for AVX-512 (F, BW, VL, CD, VBMI,
// VBMI2) too, a fourth form takes the AVX2 form's searches, adds the
// AVX-512 ones above and has a UTF-8 check of its own, sixty-four bytes at
// a time from the first byte (-DLYRAFOLD_NO_AVX512 leaves it out).
#ifndef LYRAFOLD_PLATFORM_BYTESCAN_H
#define LYRAFOLD_PLATFORM_BYTESCAN_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// The vector forms are built where the compiler targets the instructions,
// unless LYRAFOLD_PORTABLE_SCAN asks for the portable form alone (which CI
// builds once, so that it is compiled and tested as such too).
#if defined(__SSE2__) && !defined(LYRAFOLD_PORTABLE_SCAN)
#define LYRAFOLD_SCAN_SSE2 1
#include <emmintrin.h>
#endif

#if !defined(LYRAFOLD_NO_AVX2) && defined(LYRAFOLD_SCAN_SSE2) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define LYRAFOLD_SCAN_AVX2 1
#include <immintrin.h>
#endif

// Not for 64-bit Windows, where GCC does not align the stack for the
// sixty-four-byte vectors it may spill there.
#if !defined(LYRAFOLD_NO_AVX512) && defined(LYRAFOLD_SCAN_AVX2) && defined(__x86_64__) && !defined(_WIN32)
#define LYRAFOLD_SCAN_AVX512 1
#define LYRAFOLD_AVX512_TARGET \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512cd,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#endif

namespace lyrafold {

enum class scan_form : unsigned char { portable, sse2, avx2, avx512 };
inline constexpr const char* scan_form_name(scan_form f) {
    return f == scan_form::avx512 ? "avx512"
           : f == scan_form::avx2 ? "avx2"
           : f == scan_form::sse2 ? "sse2"
                                  : "portable";
}

// The forms the compiler built, best last, and the best of them that this
// processor runs.
#if defined(LYRAFOLD_SCAN_SSE2)
inline constexpr std::array<scan_form, 2> scan_forms_built = {scan_form::portable, scan_form::sse2};
#else
inline constexpr std::array<scan_form, 1> scan_forms_built = {scan_form::portable};
#endif
scan_form best_scan_form();
// The forms this build has on this processor, best last.
const std::vector<scan_form>& scan_forms();

namespace scan_detail {
// The form in use: the processor's best, unless a test chose another. Plain
// variables, so that a loop reads them once: they are set only between
// runs (by the tests), never while one converts. Until a test chooses, the
// best form is the best built; whether it is avx2 or avx512 is asked of
// the processor only by the UTF-8 check and rtf mode's escaper, the first
// time they need to know, so that a run that does neither never asks.
inline scan_form in_use = scan_forms_built.back();
inline bool chosen = false;
} // namespace scan_detail

// The form the searches take from here on (for the tests, between runs; one
// of scan_forms).
inline void use_scan_form(scan_form f) {
    scan_detail::in_use = f;
    scan_detail::chosen = true;
}
inline scan_form scan_form_in_use() { return scan_detail::chosen ? scan_detail::in_use : best_scan_form(); }
// Whether the thirty-two-byte searches are taken (in the avx2 and avx512
// forms).
inline bool scan_avx2() { return scan_form_in_use() >= scan_form::avx2; }
// Whether the sixteen-byte searches are taken (in the sse2, avx2 and
// avx512 forms).
inline bool scan_sse2() {
#if defined(LYRAFOLD_SCAN_SSE2)
    // sse2 or better: the processor's best is one of them when it is built.
    return scan_detail::in_use != scan_form::portable;
#else
    return false;
#endif
}

namespace scan_detail {
// For every byte, whether a search for the special characters Special
// stops at it.
template <char... Special>
struct look_table {
    static constexpr std::array<unsigned char, 256> make() {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 0x20; ++b) t[b] = b != '\n';
        for (int b = 0x80; b < 0x100; ++b) t[b] = 1;
        ((t[static_cast<unsigned char>(Special)] = 1), ...);
        return t;
    }
    static constexpr std::array<unsigned char, 256> bytes = make();
};

// For every byte, whether a search for the special characters Special
// among the ASCII bytes stops at it: those below 0x20 but tab and line
// feed, and Special.
template <char... Special>
struct ascii_table {
    static constexpr std::array<unsigned char, 256> make() {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 0x20; ++b) t[b] = b != '\t' && b != '\n';
        ((t[static_cast<unsigned char>(Special)] = 1), ...);
        return t;
    }
    static constexpr std::array<unsigned char, 256> bytes = make();
};

// Whether none of the eight bytes at p is looked at. It may say no to
// eight bytes that hold none (a byte right after one below 0x21): the
// caller then looks at them one by one, which costs time only.
template <char... Special>
inline bool plain8(const char* p) {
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
    ((look |= has(static_cast<unsigned char>(Special))), ...);
    return look == 0;
}

#if defined(LYRAFOLD_SCAN_SSE2)
// The bytes of the sixteen at p that are looked at, one bit each.
template <char... Special>
inline unsigned mask16(const char* p) {
    const __m128i below = _mm_set1_epi8(0x20), lf = _mm_set1_epi8('\n');
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes beyond ASCII are below 0x20 too.
    __m128i look = _mm_andnot_si128(_mm_cmpeq_epi8(v, lf), _mm_cmplt_epi8(v, below));
    ((look = _mm_or_si128(look, _mm_cmpeq_epi8(v, _mm_set1_epi8(Special)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(look));
}

// The bytes of the sixteen at p that ascii_table stops at, one bit each.
template <char... Special>
inline unsigned ascii_mask16(const char* p) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned: v <= 0x1F; the bytes beyond ASCII are not.
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    __m128i look = _mm_andnot_si128(keep, control);
    ((look = _mm_or_si128(look, _mm_cmpeq_epi8(v, _mm_set1_epi8(Special)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(look));
}

// The first of t[0, n) that Mask flags, sixteen bytes at a time, the last
// ones in the sixteen that end the text; a shorter text byte by byte by
// Table.
template <unsigned (*Mask)(const char*), const std::array<unsigned char, 256>& Table>
inline size_t first_by_mask(const char* t, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        unsigned mask = Mask(t + i);
        if (mask) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    if (i == n) return n;
    if (n >= 16) {
        unsigned mask = Mask(t + n - 16) >> (16 - (n - i));
        return mask ? i + static_cast<size_t>(__builtin_ctz(mask)) : n;
    }
    while (i < n && !Table[static_cast<unsigned char>(t[i])]) ++i;
    return i;
}

template <char... Special>
inline size_t first_sse2(const char* t, size_t n) {
    return first_by_mask<mask16<Special...>, look_table<Special...>::bytes>(t, n);
}
template <char... Special>
inline size_t first_ascii_sse2(const char* t, size_t n) {
    return first_by_mask<ascii_mask16<Special...>, ascii_table<Special...>::bytes>(t, n);
}
#endif

// The portable forms are kept out of line: inlined beside the vector forms
// they would make every caller's frame larger for a path it does not take.
template <char... Special>
__attribute__((noinline)) size_t first_portable(const char* t, size_t n) {
    const auto& table = look_table<Special...>::bytes;
    size_t i = 0;
    for (;;) {
        while (i + 8 <= n && plain8<Special...>(t + i)) i += 8;
        size_t stop = i + 8 < n ? i + 8 : n;
        while (i < stop && !table[static_cast<unsigned char>(t[i])]) ++i;
        if (i < stop || i == n) return i;
    }
}
// Byte by byte: eight bytes at a time, as first_portable takes them, made
// the portable html encoder slower on the accented print (325.7 against
// 298.4 ms at 100 MB).
template <char... Special>
__attribute__((noinline)) size_t first_ascii_portable(const char* t, size_t n) {
    const auto& table = ascii_table<Special...>::bytes;
    size_t i = 0;
    while (i < n && !table[static_cast<unsigned char>(t[i])]) ++i;
    return i;
}
template <char... Special>
__attribute__((noinline)) std::uint64_t lead_bits_portable(const char* p) {
    const auto& table = look_table<Special...>::bytes;
    std::uint64_t bits = 0;
    for (unsigned j = 0; j < 64; ++j) {
        unsigned b = static_cast<unsigned char>(p[j]);
        bits |= std::uint64_t(table[b] & ((b & 0xC0) != 0x80)) << j;
    }
    return bits;
}
template <char... Special>
__attribute__((noinline)) std::uint64_t bits_portable(const char* p) {
    const auto& table = look_table<Special...>::bytes;
    std::uint64_t bits = 0;
    for (unsigned k = 0; k < 64; k += 8) {
        if (plain8<Special...>(p + k)) continue;
        for (unsigned j = k; j < k + 8; ++j) bits |= std::uint64_t(table[static_cast<unsigned char>(p[j])]) << j;
    }
    return bits;
}
} // namespace scan_detail

namespace scan_detail {
// first_looked_at (Ascii false) or first_ascii_looked_at, in the form in
// use.
template <bool Ascii, char... Special>
inline size_t first_in_form(const char* t, size_t n) {
#if defined(LYRAFOLD_SCAN_SSE2)
    if (scan_sse2()) return Ascii ? first_ascii_sse2<Special...>(t, n) : first_sse2<Special...>(t, n);
#endif
    return Ascii ? first_ascii_portable<Special...>(t, n) : first_portable<Special...>(t, n);
}
} // namespace scan_detail

// Where the first byte of t[0, n) lies that a mode with the special
// characters Special looks at; n when there is none.
template <char... Special>
inline size_t first_looked_at(const char* t, size_t n) {
    return scan_detail::first_in_form<false, Special...>(t, n);
}

// Where the first byte of t[0, n) lies that is below 0x20 but a tab or a
// line feed, or one of Special (ASCII characters); n when there is none.
// For a mode that copies well-formed UTF-8 as it is, once the text is
// known to be that.
template <char... Special>
inline size_t first_ascii_looked_at(const char* t, size_t n) {
    return scan_detail::first_in_form<true, Special...>(t, n);
}

// The bytes of the sixty-four at p that first_looked_at would stop at, one
// bit each (bit k for p[k]).
template <char... Special>
inline std::uint64_t looked_at_bits(const char* p) {
#if defined(LYRAFOLD_SCAN_SSE2)
    if (scan_sse2()) {
        using scan_detail::mask16;
        return std::uint64_t(mask16<Special...>(p)) | std::uint64_t(mask16<Special...>(p + 16)) << 16 |
               std::uint64_t(mask16<Special...>(p + 32)) << 32 | std::uint64_t(mask16<Special...>(p + 48)) << 48;
    }
#endif
    return scan_detail::bits_portable<Special...>(p);
}

// The bytes of the sixty-four at p that looked_at_bits gives but for those
// that continue a UTF-8 sequence (0x80 to 0xBF): in well-formed text, the
// first byte of each character beyond ASCII and each ASCII byte looked at.
template <char... Special>
inline std::uint64_t lead_looked_at_bits(const char* p) {
#if defined(LYRAFOLD_SCAN_SSE2)
    if (scan_sse2()) {
        auto lead16 = [](const char* q) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            // Signed, 0x80 to 0xBF are the bytes below -64.
            unsigned goes_on = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
            return std::uint64_t(scan_detail::mask16<Special...>(q) & ~goes_on);
        };
        return lead16(p) | lead16(p + 16) << 16 | lead16(p + 32) << 32 | lead16(p + 48) << 48;
    }
#endif
    return scan_detail::lead_bits_portable<Special...>(p);
}

#if defined(LYRAFOLD_SCAN_AVX2)
namespace scan_detail {
// lead_looked_at_bits of thirty-two bytes, in the low half of the result.
template <char... Special>
__attribute__((target("avx2"))) inline std::uint64_t lead32_avx2(const char* p) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i look = _mm256_andnot_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')),
                                       _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v));
    ((look = _mm256_or_si256(look, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(Special)))), ...);
    __m256i goes_on = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v);
    return std::uint32_t(_mm256_movemask_epi8(_mm256_andnot_si256(goes_on, look)));
}
template <char... Special>
__attribute__((target("avx2"), noinline)) std::uint64_t lead_words_avx2(const char* p, size_t words,
                                                                        std::uint64_t* bits) {
    std::uint64_t any = 0;
    for (size_t w = 0; w < words; ++w) {
        std::uint64_t b = lead32_avx2<Special...>(p + 64 * w) | lead32_avx2<Special...>(p + 64 * w + 32) << 32;
        bits[w] = b;
        any |= b;
    }
    return any;
}
} // namespace scan_detail
#endif

// lead_looked_at_bits of `words` sixty-fours at p into bits[0, words);
// returns them or'd together. Where the processor has AVX2, thirty-two
// bytes at a time.
template <char... Special>
inline std::uint64_t lead_looked_at_words(const char* p, size_t words, std::uint64_t* bits) {
#if defined(LYRAFOLD_SCAN_AVX2)
    if (scan_avx2()) return scan_detail::lead_words_avx2<Special...>(p, words, bits);
#endif
    std::uint64_t any = 0;
    for (size_t w = 0; w < words; ++w) any |= bits[w] = lead_looked_at_bits<Special...>(p + 64 * w);
    return any;
}

#if defined(LYRAFOLD_SCAN_AVX512)
namespace scan_detail {
// A table of sixteen bytes in each quarter of a vector, for vpermb, which
// looks at a byte's low six bits. The masked form, all lanes kept: the
// plain one leaves its other lanes undefined, which some compilers warn of.
LYRAFOLD_AVX512_TARGET inline __m512i repeated16_avx512(const unsigned char* table) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

// The bytes lead_looked_at_bits gives, by their two halves: each kind a
// flag, set in the table of the low four bits and in that of the high four
// of the bytes of that kind, so that a byte is of a kind where both of its
// halves' entries have the flag. 1: below 0x10 but the line feed, 2: 0x10
// to 0x1F, 4: 0xC0 and above (a first byte beyond ASCII), then one for
// each of Special.
template <char... Special>
struct lead_halves {
    static_assert(sizeof...(Special) <= 5, "a flag for each special character");
    static_assert(((Special >= 0x20 && Special < 0x7F) && ...), "special characters are printable ASCII");
    struct tables {
        std::array<unsigned char, 16> low{}, high{};
    };
    static constexpr tables make() {
        tables t{};
        for (int l = 0; l < 16; ++l) t.low[l] = static_cast<unsigned char>((l != '\n' ? 1 : 0) | 2 | 4);
        t.high[0] = 1;
        t.high[1] = 2;
        for (int h = 12; h < 16; ++h) t.high[h] = 4;
        unsigned flag = 8;
        ((t.low[Special & 15] = static_cast<unsigned char>(t.low[Special & 15] | flag),
          t.high[Special >> 4] = static_cast<unsigned char>(t.high[Special >> 4] | flag), flag <<= 1),
         ...);
        return t;
    }
    static constexpr tables halves = make();
};

// For the len bytes of t from i (len at most 1024): the places (from
// i) of those lead_looked_at_bits gives listed in at, and the others that
// do not continue a UTF-8 sequence (in well-formed text, the ASCII bytes
// not looked at) gathered in order in plain; returns how many places, and
// sets plain_count. Both are written sixty-four at a time: at needs room
// for len + 64 places and plain for len + 64 bytes.
template <char... Special>
LYRAFOLD_AVX512_TARGET __attribute__((noinline)) size_t split_lead_avx512(const char* t, size_t i,
                                                                           size_t len, std::uint32_t* at,
                                                                           char* plain, size_t& plain_count) {
    const auto& h = lead_halves<Special...>::halves;
    // The masked forms, all lanes kept: the plain ones leave their other
    // lanes undefined, which some compilers warn of.
    const __mmask16 all16 = 0xFFFF;
    const __mmask64 all64 = ~std::uint64_t(0);
    const __m512i low_kinds = repeated16_avx512(h.low.data());
    const __m512i high_kinds = repeated16_avx512(h.high.data());
    const __m512i iota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                         44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                         25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,
                                         4, 3, 2, 1, 0);
    size_t count = 0, gathered = 0;
    // One sixty-four: in_stretch the bytes of it in the stretch.
    auto split64 = [&](__m512i v, __mmask64 in_stretch, size_t w) __attribute__((always_inline)) LYRAFOLD_AVX512_TARGET {
        // vpermb looks at a byte's low six bits, and the tables repeat
        // every sixteen; the high half shifted down by 16-bit lanes has the
        // next byte's bits above it, which the table's repeats leave out.
        __m512i low = _mm512_maskz_permutexvar_epi8(all64, v, low_kinds);
        __m512i high = _mm512_maskz_permutexvar_epi8(all64, _mm512_srli_epi16(v, 4), high_kinds);
        __mmask64 look = _kand_mask64(_mm512_test_epi8_mask(low, high), in_stretch);
        __mmask64 others = _kandn_mask64(_kor_mask64(_mm512_movepi8_mask(v), look), in_stretch);
        // Compressed into a register and stored whole: a compress straight
        // to memory is slow on some processors.
        _mm512_storeu_si512(plain + gathered, _mm512_maskz_compress_epi8(others, v));
        gathered += static_cast<size_t>(_mm_popcnt_u64(_cvtmask64_u64(others)));
        __m512i places = _mm512_maskz_compress_epi8(look, iota);
        __m512i base = _mm512_set1_epi32(static_cast<int>(64 * w));
        _mm512_storeu_si512(at + count, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(all16, _mm512_maskz_extracti32x4_epi32(0xF, places, 0)), base));
        unsigned c = static_cast<unsigned>(_mm_popcnt_u64(_cvtmask64_u64(look)));
        if (c > 16) {
            _mm512_storeu_si512(at + count + 16,
                                _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(all16, _mm512_maskz_extracti32x4_epi32(0xF, places, 1)), base));
            _mm512_storeu_si512(at + count + 32,
                                _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(all16, _mm512_maskz_extracti32x4_epi32(0xF, places, 2)), base));
            _mm512_storeu_si512(at + count + 48,
                                _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(all16, _mm512_maskz_extracti32x4_epi32(0xF, places, 3)), base));
        }
        count += c;
    };
    // The whole sixty-fours of the stretch lie in the text and are read
    // as they are; the part of one after them by a masked load, which
    // reads nothing past the stretch.
    size_t w = 0;
    for (; 64 * w + 64 <= len; ++w) split64(_mm512_loadu_si512(t + i + 64 * w), all64, w);
    if (64 * w < len) {
        __mmask64 in_stretch = _bzhi_u64(~std::uint64_t(0), static_cast<unsigned>(len - 64 * w));
        split64(_mm512_maskz_loadu_epi8(in_stretch, t + i + 64 * w), in_stretch, w);
    }
    plain_count = gathered;
    return count;
}

// Writes the bytes of plain, in order, to those of out[0, total) whose bit
// in taken is clear (bit k of taken[w] for out[64w + k]), and leaves the
// others as they are; reads up to sixty-four bytes of plain past those it
// writes.
void spread_plain_avx512(char* out, size_t total, const std::uint64_t* taken, const char* plain);
} // namespace scan_detail
#endif

// Where the first line feed of t[0, n) lies; n when there is none. In the
// SSE2 form a text of sixty-four bytes or more has its first sixty-four
// looked at whole: a line shorter than that (the usual line of a print)
// ends at the lowest bit of their line feeds, found without a branch on
// its length, where a search that stops at it takes one.
inline size_t first_line_feed(const char* t, size_t n) {
#if defined(LYRAFOLD_SCAN_SSE2)
    if (scan_sse2() && n >= 64) {
        const __m128i lf = _mm_set1_epi8('\n');
        auto bits = [&](int at) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
            return std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << at;
        };
        std::uint64_t found = bits(0) | bits(16) | bits(32) | bits(48);
        if (found) return static_cast<size_t>(__builtin_ctzll(found));
        const void* later = std::memchr(t + 64, '\n', n - 64);
        return later ? static_cast<size_t>(static_cast<const char*>(later) - t) : n;
    }
#endif
    const void* lf = std::memchr(t, '\n', n);
    return lf ? static_cast<size_t>(static_cast<const char*>(lf) - t) : n;
}

// The length of the longest start of text that is well-formed UTF-8.
size_t valid_utf8_prefix(std::string_view text);
inline bool is_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

namespace scan_detail {
// How many of the eight bytes at p begin a character of UTF-8: those whose
// top two bits are not 10 (a byte that continues a sequence has them),
// summed by the multiply into the top byte.
inline size_t char_starts8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t starts = ~(w & ~(w << 1)) & 0x8080808080808080ull;
    return static_cast<size_t>(((starts >> 7) * 0x0101010101010101ull) >> 56);
}
inline bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
} // namespace scan_detail

// The number of characters of UTF-8 text: the bytes that do not continue a
// sequence, counted eight at a time.
inline size_t count_chars(std::string_view text) {
    const char* p = text.data();
    size_t size = text.size(), at = 0, n = 0;
    for (; size - at >= 8; at += 8) n += scan_detail::char_starts8(p + at);
    for (; at < size; ++at) n += !scan_detail::continues(p[at]);
    return n;
}

// Where the character after the first n of UTF-8 text begins (the text's
// size when it has no more): the place of its byte n + 1 that does not
// continue a sequence, found by counting such bytes eight at a time up to
// the eight that hold it. In well-formed text this is where a walk of its
// characters would end.
inline size_t char_place(std::string_view text, size_t n) {
    const char* p = text.data();
    size_t size = text.size(), at = 0;
    for (; size - at >= 8; at += 8) {
        size_t chars = scan_detail::char_starts8(p + at);
        if (chars > n) break;
        n -= chars;
    }
    for (; at < size; ++at) {
        if (scan_detail::continues(p[at])) continue;
        if (n == 0) return at;
        --n;
    }
    return size;
}

} // namespace lyrafold

#endif
