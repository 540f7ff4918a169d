// The UTF-8 check in each form (the other searches are inline, in the
// header).
#include "platform/bytescan.h"

#include <vector>
#if defined(LYRAFOLD_SCAN_AVX2)
#include <immintrin.h>
// The C library of most Linux systems says what it found the processor
// and the system to support when the program started; elsewhere the
// processor is asked.
#if defined(__GLIBC__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header is written for C, whose _Bool not every C++ compiler takes.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define LYRAFOLD_LIBC_CPU_FEATURES 1
#endif
#endif
#if !defined(LYRAFOLD_LIBC_CPU_FEATURES)
#include <cpuid.h>
#endif
#endif

#include "platform/unicode.h"

namespace lyrafold {

namespace {
const bool little_endian = [] {
    std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}();

// From i on, eight bytes at a time and sequence by sequence.
size_t valid_from(const unsigned char* p, size_t n, size_t i) {
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            std::uint64_t high = w & 0x8080808080808080ull;
            if (high) {
                // The bytes in memory order are the word's from its low end
                // on this host; elsewhere the byte loop below finds it.
                if (little_endian) i += static_cast<size_t>(__builtin_ctzll(high)) >> 3;
                break;
            }
            i += 8;
        }
        if (i >= n) break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t len = sequence_at(p + i, n - i);
        if (len == 0) return i;
        i += len;
    }
    return n;
}

#if defined(LYRAFOLD_SCAN_AVX2)
// Thirty-two bytes at a time, by three tables of what can go wrong, looked
// up by the high and the low four bits of the byte before each byte and by
// the high four bits of the byte itself (each bit of a table one way a
// sequence can be ill-formed; it is ill-formed that way where all three
// have the bit), and by whether a byte is the third or fourth of a
// sequence, which the bytes two and three before it tell.
enum : unsigned char {
    too_short = 0x01,   // a first byte not followed by a byte 80 to BF
    too_long = 0x02,    // a byte 80 to BF after an ASCII one
    overlong_3 = 0x04,  // E0 80 to E0 9F
    too_large = 0x08,   // F4 90 and above, F5 to FF followed by 90 to BF
    surrogate = 0x10,   // ED A0 to ED BF
    overlong_2 = 0x20,  // C0, C1
    overlong_4 = 0x40,  // F0 80 to F0 8F, F5 to FF followed by 80 to 8F
    two_conts = 0x80,   // a byte 80 to BF after another: right only as a third or fourth byte
};
using nibble_table = std::array<unsigned char, 16>;
// By the high four bits of the byte before.
constexpr nibble_table by_first_high = [] {
    nibble_table t{};
    for (int h = 0; h < 8; ++h) t[h] = too_long;       // ASCII
    for (int h = 8; h < 12; ++h) t[h] = two_conts;     // 80 to BF
    t[0xC] = too_short | overlong_2;                   // C0 to CF
    t[0xD] = too_short;                                // D0 to DF
    t[0xE] = too_short | overlong_3 | surrogate;       // E0 to EF
    t[0xF] = too_short | too_large | overlong_4;       // F0 to FF
    return t;
}();
// By the low four bits of the byte before.
constexpr nibble_table by_first_low = [] {
    nibble_table t{};
    for (int l = 0; l < 16; ++l) {
        t[l] = too_short | too_long | two_conts;
        if (l == 0) t[l] |= overlong_2 | overlong_3 | overlong_4; // C0, E0, F0
        if (l == 1) t[l] |= overlong_2;                           // C1
        if (l >= 4) t[l] |= too_large;                            // F4 to FF
        if (l >= 5) t[l] |= overlong_4;                           // F5 to FF
        if (l == 0xD) t[l] |= surrogate;                          // ED
    }
    return t;
}();
// By the high four bits of the byte itself.
constexpr nibble_table by_second_high = [] {
    nibble_table t{};
    for (int h = 0; h < 16; ++h) t[h] = too_short | overlong_2; // not 80 to BF
    t[0x8] = too_long | two_conts | overlong_2 | overlong_3 | overlong_4;
    t[0x9] = too_long | two_conts | overlong_2 | overlong_3 | too_large;
    t[0xA] = t[0xB] = too_long | two_conts | overlong_2 | surrogate | too_large;
    return t;
}();

// A table of sixteen in both halves of a vector.
__attribute__((target("avx2"))) inline __m256i table(const nibble_table& t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
}

// Nonzero where a byte of the thirty-two in `in` is ill-formed after
// prev1, prev2 and prev3, the bytes one, two and three before each.
__attribute__((target("avx2"))) inline __m256i utf8_flaws(__m256i in, __m256i prev1, __m256i prev2, __m256i prev3) {
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    __m256i first_high = _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low4);
    __m256i first_low = _mm256_and_si256(prev1, low4);
    __m256i second_high = _mm256_and_si256(_mm256_srli_epi16(in, 4), low4);
    __m256i flaws = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(table(by_first_high), first_high),
                         _mm256_shuffle_epi8(table(by_first_low), first_low)),
        _mm256_shuffle_epi8(table(by_second_high), second_high));
    // A third byte (after E0 or above two before) or a fourth (after F0 or
    // above three before) must be the second of two bytes 80 to BF.
    __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xDF)));
    __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xEF)));
    __m256i later = _mm256_cmpgt_epi8(_mm256_or_si256(third, fourth), _mm256_setzero_si256());
    return _mm256_xor_si256(flaws, _mm256_and_si256(later, _mm256_set1_epi8(static_cast<char>(0x80))));
}

__attribute__((target("avx2"))) inline __m256i load32(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// How far text[0, n) (n at least 64) is well-formed UTF-8 as far as the
// blocks of thirty-two before the first one that is not tell: the start of
// a sequence, before which all is well-formed; n when the whole text is.
__attribute__((target("avx2"))) size_t utf8_checked_avx2(const unsigned char* p, size_t n) {
    // The first block: the bytes before it count as ASCII.
    unsigned char head[35] = {};
    std::memcpy(head + 3, p, 32);
    __m256i flaws = utf8_flaws(load32(p), load32(head + 2), load32(head + 1), load32(head));
    if (!_mm256_testz_si256(flaws, flaws)) return 0;
    size_t i = 32;
    for (; i + 32 <= n; i += 32) {
        flaws = utf8_flaws(load32(p + i), load32(p + i - 1), load32(p + i - 2), load32(p + i - 3));
        if (!_mm256_testz_si256(flaws, flaws)) break;
    }
    if (i + 32 > n) {
        // Every block passed: the last thirty-two, where they end, and no
        // sequence cut short by the end make the whole text well-formed.
        bool whole = true;
        if (i < n) {
            const unsigned char* e = p + n - 32;
            flaws = utf8_flaws(load32(e), load32(e - 1), load32(e - 2), load32(e - 3));
            whole = _mm256_testz_si256(flaws, flaws);
        }
        if (whole && p[n - 1] < 0xC0 && p[n - 2] < 0xE0 && p[n - 3] < 0xF0) return n;
    }
    // Back to the start of the sequence that the last bytes checked begin,
    // which may go on past them.
    for (size_t k = 1; k <= 3; ++k) {
        unsigned char b = p[i - k];
        if (b < 0x80) break;
        if (b >= 0xC0) return i - k;
    }
    return i;
}

#endif

#if defined(LYRAFOLD_SCAN_AVX512)
// The same tables, sixty-four bytes at a time: the byte before each byte
// is taken from the block and the one before it by a permute of the two,
// not loaded again, and so are the bytes that make a byte a third or
// fourth. What a block needs of the one before: its bytes (before) and
// where sequences of three and four bytes start in it (starts). Worked
// out as masks of the block shifted in general registers instead, the
// check as a whole took some 1.6 times as long where it was measured.
struct utf8_before_avx512 {
    __m512i before, starts;
};

// Table t's entries for the low four bits of each byte of at (the table
// repeated every sixteen; the masked permute, all lanes kept).
LYRAFOLD_AVX512_TARGET inline __m512i look_up_avx512(__m512i at, const nibble_table& t) {
    return _mm512_maskz_permutexvar_epi8(~std::uint64_t(0), at, scan_detail::repeated16_avx512(t.data()));
}

// Nonzero where a byte of the sixty-four in v is ill-formed after the
// block before it; sets b for the next block.
LYRAFOLD_AVX512_TARGET inline __m512i utf8_flaws_avx512(__m512i v, utf8_before_avx512& b) {
    // Byte k of the result is byte k - 1 of the block, byte 0 the last byte
    // of the block before.
    const __m512i one_before = _mm512_set_epi8(
        126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116, 115, 114, 113, 112, 111, 110, 109, 108, 107, 106,
        105, 104, 103, 102, 101, 100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81, 80,
        79, 78, 77, 76, 75, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63);
    __m512i prev1 = _mm512_permutex2var_epi8(b.before, one_before, v);
    // The high four bits shifted down by 16-bit lanes have the next byte's
    // bits above them, which the tables' repeats leave out.
    __m512i f = _mm512_and_si512(_mm512_and_si512(look_up_avx512(_mm512_srli_epi16(prev1, 4), by_first_high),
                                                  look_up_avx512(prev1, by_first_low)),
                                 look_up_avx512(_mm512_srli_epi16(v, 4), by_second_high));
    // Where a byte is E0 or above, or the byte before it F0 or above, the
    // byte two after it is a third or fourth byte of a sequence: E0 and
    // above less 0x60 (F0 and above less 0x70), unsigned and saturated,
    // are the bytes with their high bit set.
    __m512i starts = _mm512_or_si512(_mm512_subs_epu8(v, _mm512_set1_epi8(0x60)),
                                     _mm512_subs_epu8(prev1, _mm512_set1_epi8(0x70)));
    __m512i later = _mm512_permutex2var_epi8(b.starts, _mm512_add_epi8(one_before, _mm512_set1_epi8(-1)), starts);
    b.before = v;
    b.starts = starts;
    // A third or fourth byte must be the second of two bytes 80 to BF.
    return _mm512_ternarylogic_epi32(f, later, _mm512_set1_epi8(static_cast<char>(0x80)), 0x78);
}

LYRAFOLD_AVX512_TARGET inline bool any_avx512(__m512i v) { return _mm512_test_epi8_mask(v, v) != 0; }

// How far text[0, n) (n at least 1) is well-formed UTF-8, as
// utf8_checked_avx2 says it. The text's last bytes are read by a masked
// load, zeros past its end: a sequence cut short by the end is then one
// followed by an ASCII byte, which the tables flag.
LYRAFOLD_AVX512_TARGET size_t utf8_checked_avx512(const unsigned char* p, size_t n) {
    utf8_before_avx512 b{_mm512_setzero_si512(), _mm512_setzero_si512()};
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        if (any_avx512(utf8_flaws_avx512(_mm512_loadu_si512(p + i), b))) break;
    }
    if (i + 64 > n) {
        // The last bytes and the zeros after them (none read when the text
        // ends at a block's end).
        __mmask64 left = _bzhi_u64(~std::uint64_t(0), static_cast<unsigned>(n - i));
        if (!any_avx512(utf8_flaws_avx512(_mm512_maskz_loadu_epi8(left, p + i), b))) return n;
    }
    // Back to the start of the sequence that the bytes before the block
    // begin, which goes on in it.
    for (size_t k = 1; k <= 3 && k <= i; ++k) {
        unsigned char c = p[i - k];
        if (c < 0x80) break;
        if (c >= 0xC0) return i - k;
    }
    return i;
}
#endif


#if defined(LYRAFOLD_SCAN_SSE2)
// What the bytes before a block of sixteen ask of it: the continuation
// bytes that sequences begun before it still need (bit k for the block's
// byte k), and whether the byte just before it is E0, ED, F0 or F4, whose
// second bytes have a narrower range.
struct utf8_carry {
    unsigned cont = 0;
    unsigned e0 = 0, ed = 0, f0 = 0, f4 = 0;
};

// The carry into a block at p[s], from the (up to three) bytes before it.
inline utf8_carry carry_at(const unsigned char* p, size_t s) {
    utf8_carry c;
    for (size_t j = 1; j <= 3 && j <= s; ++j) {
        unsigned b = p[s - j];
        size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (len > j) c.cont |= (1u << (len - j)) - 1;
    }
    if (s > 0) {
        unsigned b = p[s - 1];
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
// after it. A sequence cut short by the block's end is left in carry.cont.
// No branch depends on the bytes.
inline unsigned utf8_flaw_bits(__m128i v, utf8_carry& carry) {
    auto bits = [](__m128i x) { return static_cast<unsigned>(_mm_movemask_epi8(x)); };
    // Signed, the bytes beyond ASCII are -128 (80) to -1 (FF), below every
    // ASCII byte: "above" is taken among them.
    unsigned high = bits(v);
    auto above = [&](int b) { return high & bits(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(b)))); };
    auto is = [&](int b) { return bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)))); };
    unsigned beyond_f4 = above(0xF4);
    unsigned cont = high & ~above(0xBF);      // 80 to BF
    unsigned lead = above(0xC1) & ~beyond_f4; // C2 to F4
    unsigned three = above(0xDF) & ~beyond_f4; // E0 to F4: a third byte
    unsigned four = above(0xEF) & ~beyond_f4;  // F0 to F4: a fourth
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

// The bytes of the sixteen in v that keep them from being ASCII and
// well-formed two-byte sequences, one bit each (0 when there are none);
// carry holds the continuation bytes that the bytes before them ask for
// (bit k for byte k), and is set to 1 for the block after them when their
// last byte begins a two-byte sequence, else 0.
inline unsigned two_byte_flaws(__m128i v, unsigned& carry) {
    // Signed, the bytes 80 to BF are those below C0, C2 to DF those between
    // C1 and E0.
    const __m128i below_c0 = _mm_set1_epi8(static_cast<char>(0xC0)), above_c1 = _mm_set1_epi8(static_cast<char>(0xC1)),
                  below_e0 = _mm_set1_epi8(static_cast<char>(0xE0));
    auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    auto cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, below_c0)));
    auto lead = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, above_c1), _mm_cmplt_epi8(v, below_e0))));
    unsigned flaws = (high & ~(cont | lead)) | (cont ^ (((lead << 1) | carry) & 0xFFFF));
    carry = lead >> 15;
    return flaws;
}

// The flaws of the block v after carry, as utf8_flaw_bits gives them: by
// two_byte_flaws, for less, where the block is ASCII and two-byte
// sequences (the usual block) and the byte before it leaves its first byte
// the full range of a continuation (two_byte_flaws takes the continuation
// bytes that carry.cont asks for as they are).
inline unsigned block_flaws(__m128i v, utf8_carry& carry) {
    if ((carry.e0 | carry.ed | carry.f0 | carry.f4) == 0) {
        unsigned c = carry.cont;
        if (!two_byte_flaws(v, c)) {
            carry.cont = c;
            return 0;
        }
    }
    return utf8_flaw_bits(v, carry);
}

// Whether p[i, n) (n at least 16, i the start of a sequence with all
// before it well-formed) is surely well-formed UTF-8: sixteen bytes at a
// time, the last ones in the sixteen that end the text, without a branch
// that depends on where its letters lie, which the processor could not
// foresee (the accented letters, curly quotes and Korean of a print).
// False when it is not. Cheap takes each block by block_flaws, else by
// utf8_flaw_bits alone: the one paid in the SSE2 form (which checks whole
// texts so), the other in the AVX2 form (which checks the few bytes of a
// text shorter than 64 or after its last thirty-two so); each measured the
// quicker there.
template <bool Cheap>
inline bool rest_is_utf8(const unsigned char* p, size_t n, size_t i) {
    utf8_carry carry;
    unsigned flaws = 0;
    auto block = [&](size_t at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return Cheap ? block_flaws(v, carry) : utf8_flaw_bits(v, carry);
    };
    for (; i + 16 <= n; i += 16) flaws |= block(i);
    if (i < n) {
        // The bytes before n - 16 are checked, or well-formed before i.
        carry = carry_at(p, n - 16);
        flaws |= block(n - 16);
    }
    return (flaws | carry.cont) == 0;
}

// Sixteen bytes at a time. A text that is well-formed, the usual one, is
// passed whole by rest_is_utf8; one that is not is taken again to find
// where: a block of ASCII and well-formed two-byte sequences without a
// branch, a block that holds anything else sequence by sequence.
template <bool Cheap>
size_t valid_sse2(const unsigned char* p, size_t n, size_t i) {
    if (n >= 16 && rest_is_utf8<Cheap>(p, n, i)) return n;
    unsigned carry = 0;
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned c = carry;
        if (!two_byte_flaws(v, c)) {
            carry = c;
            i += 16;
            continue;
        }
        auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        size_t at = i;
        if (carry) {
            if (sequence_at(p + i - 1, n - i + 1) == 0) return i - 1;
            at = i + 1;
        }
        for (;;) {
            unsigned rest = at - i < 16 ? high & (~0u << (at - i)) : 0;
            if (!rest) break;
            at = i + static_cast<size_t>(__builtin_ctz(rest));
            size_t len = sequence_at(p + at, n - at);
            if (len == 0) return at;
            at += len;
        }
        i = at > i + 16 ? at : i + 16;
        carry = 0;
    }
    if (carry) --i; // the sequence begun before the last bytes
    return valid_from(p, n, i);
}
#endif
} // namespace

#if defined(LYRAFOLD_SCAN_AVX2)
namespace {
// Asked once, by best_scan_form. The compiler's own feature test links in
// a start-up routine that asks the processor about every feature it
// knows, a dozen questions that a virtual machine answers slowly, in every
// run of the program; each question of the processor (cpuid) is one of
// those. The C library, where it tells, asked them already at its own
// start ("active": the processor has the feature and the system saves its
// registers).
#if !defined(LYRAFOLD_LIBC_CPU_FEATURES)
// Whether the processor has the features of leaf 1's ecx bits c1 and leaf
// 7's ebx and ecx bits b7 and c7, and the system saves the registers of
// XCR0's bits xcr0.
bool processor_has(unsigned c1, unsigned xcr0, unsigned b7, unsigned c7) {
    unsigned a, b, c, d;
    c1 |= bit_OSXSAVE;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & c1) != c1) return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & xcr0) != xcr0) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & b7) == b7 && (c & c7) == c7;
}
#endif

// AVX2, the system saving the SSE and AVX registers (XCR0 bits 1 and 2).
bool has_avx2() {
#if defined(LYRAFOLD_LIBC_CPU_FEATURES)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    return processor_has(bit_AVX, 0x6, bit_AVX2, 0);
#endif
}

#if defined(LYRAFOLD_SCAN_AVX512)
// The AVX-512 parts the avx512 form takes (and BMI2 and the population
// count beside them), with the system saving the mask and vector
// registers: XCR0 bits 1 and 2 (SSE, AVX) and 5 to 7 (the masks, the
// upper halves of zmm0 to zmm15, zmm16 to zmm31).
bool has_avx512() {
#if defined(LYRAFOLD_LIBC_CPU_FEATURES)
    return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL) &&
           CPU_FEATURE_ACTIVE(AVX512CD) && CPU_FEATURE_ACTIVE(AVX512_VBMI) && CPU_FEATURE_ACTIVE(AVX512_VBMI2) &&
           CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(POPCNT);
#else
    return processor_has(bit_POPCNT, 0xE6, bit_AVX512F | bit_AVX512BW | bit_AVX512VL | bit_AVX512CD | bit_BMI2,
                         bit_AVX512VBMI | bit_AVX512VBMI2);
#endif
}
#endif
} // namespace
#endif

#if defined(LYRAFOLD_SCAN_AVX512)
namespace scan_detail {
LYRAFOLD_AVX512_TARGET void spread_plain_avx512(char* out, size_t total, const std::uint64_t* taken,
                                                const char* plain) {
    size_t used = 0;
    auto spread64 = [&](size_t w, std::uint64_t m) __attribute__((always_inline)) LYRAFOLD_AVX512_TARGET {
        __m512i v = _mm512_loadu_si512(plain + used);
        // Expanded from a register: an expand that reads memory itself is
        // slower.
        __asm__("" : "+v"(v));
        // A masked store: the bytes already written between are not read
        // back.
        _mm512_mask_storeu_epi8(out + 64 * w, m, _mm512_maskz_expand_epi8(m, v));
        used += static_cast<size_t>(_mm_popcnt_u64(m));
    };
    // The whole sixty-fours, then the part of one that ends the output.
    size_t w = 0;
    for (; 64 * w + 64 <= total; ++w) spread64(w, ~taken[w]);
    if (64 * w < total) spread64(w, ~taken[w] & _bzhi_u64(~std::uint64_t(0), static_cast<unsigned>(total - 64 * w)));
}
} // namespace scan_detail
#endif

// Worked out once: rtf mode's escaper asks for every stanza body, where
// the two questions' guards and the C library's feature tests each time
// were some thirty instructions a body.
scan_form best_scan_form() {
    static const scan_form best = [] {
#if defined(LYRAFOLD_SCAN_AVX2)
        if (has_avx2()) {
#if defined(LYRAFOLD_SCAN_AVX512)
            if (has_avx512()) return scan_form::avx512;
#endif
            return scan_form::avx2;
        }
#endif
        return scan_forms_built.back();
    }();
    return best;
}

const std::vector<scan_form>& scan_forms() {
    static const std::vector<scan_form> forms = [] {
        std::vector<scan_form> here(scan_forms_built.begin(), scan_forms_built.end());
        if (best_scan_form() >= scan_form::avx2) here.push_back(scan_form::avx2);
        if (best_scan_form() == scan_form::avx512) here.push_back(scan_form::avx512);
        return here;
    }();
    return forms;
}

size_t valid_utf8_prefix(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
#if defined(LYRAFOLD_SCAN_SSE2)
    if (scan_sse2()) {
#if defined(LYRAFOLD_SCAN_AVX2)
        scan_form form = scan_form_in_use();
#if defined(LYRAFOLD_SCAN_AVX512)
        if (form == scan_form::avx512 && n > 0) {
            size_t good = utf8_checked_avx512(p, n);
            return good == n ? n : valid_sse2<false>(p, n, good);
        }
#endif
        if (form >= scan_form::avx2) return valid_sse2<false>(p, n, n >= 64 ? utf8_checked_avx2(p, n) : 0);
#endif
        return valid_sse2<true>(p, n, 0);
    }
#endif
    return valid_from(p, n, 0);
}

} // namespace lyrafold
