#include "templates/textmode.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lyrafold.h"
#include "platform/bytescan.h"
#include "platform/textfile.h"
#include "platform/unicode.h"

namespace lyrafold {

namespace {
struct mode_info {
    std::string_view name, extension;
};
constexpr mode_info modes[] = {
    {"raw", ".rtf"}, {"rtf", ".rtf"}, {"html", ".html"}, {"xml", ".xml"}, {"text", ".txt"}, {"chordpro", ".cho"},
};

// Where the first byte of t[0, n) lies that a mode looks at (n when there
// is none), and the bytes of sixty-four at p that it looks at: beyond
// ASCII, below 0x20 but a line feed, and the mode's special characters.
inline size_t rtf_first(const char* t, size_t n) { return first_looked_at<'\\', '{', '}'>(t, n); }
inline std::uint64_t rtf_bits(const char* p) { return looked_at_bits<'\\', '{', '}'>(p); }
inline std::uint64_t rtf_lead_bits(const char* p) { return lead_looked_at_bits<'\\', '{', '}'>(p); }
inline size_t markup_first(const char* t, size_t n) { return first_looked_at<'&', '<', '>', '"', '\''>(t, n); }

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

// Writes the RTF of the byte to escape at text[k], and of the character it
// begins, to o (at most 26 bytes); returns the end and moves k past it.
inline char* put_rtf_escape(char* o, std::string_view text, size_t& k, bool& dropped) {
    unsigned b = static_cast<unsigned char>(text[k]);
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

// Up to four bytes at p (n left), the first lowest; 0 for those past n.
inline std::uint32_t first_four(const char* p, size_t n) {
    if (n >= 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        v = __builtin_bswap32(v);
#endif
        return v;
    }
    std::uint32_t v = 0;
    for (size_t j = 0; j < n; ++j) v |= std::uint32_t(static_cast<unsigned char>(p[j])) << (8 * j);
    return v;
}

// The RTF of the letters rtf mode escapes, kept as they are met: a text's
// letters beyond ASCII are a few dozen kinds, each written many times, and
// copying each one's RTF whole, one sixteen-byte move, takes no branch on
// what kind of letter it is (two bytes or three, with a fallback or
// without), which a text of mixed letters mispredicts. Only letters of two
// or three bytes are kept (their RTF is at most 11 bytes), by their key:
// their bytes, the first lowest, and bit 31. One place for each hash: a
// letter that finds another in its place takes it.
struct rtf_letter {
    char rtf[11];       // at most 11 bytes: "\\u-32768 ?" (10), "\\u8364 \\'80" (11)
    unsigned char size; // of the RTF
    std::uint32_t key;  // 0: nothing kept
};
static_assert(sizeof(rtf_letter) == 16, "one kept letter one move");
constexpr unsigned rtf_letter_bits = 12;

// For each first byte, the mask that makes a letter's key of the four bytes
// read (bit 31 or'd in first), and the letter's length; 0 and 0 for a byte
// that begins no letter of two or three bytes, whose key is then 0.
struct letter_lead {
    std::uint32_t mask, length;
};
constexpr std::array<letter_lead, 256> letter_leads = [] {
    std::array<letter_lead, 256> t{};
    for (int b = 0xC2; b <= 0xEF; ++b) t[b] = b < 0xE0 ? letter_lead{0x8000FFFF, 2} : letter_lead{0x80FFFFFF, 3};
    return t;
}();

// The key and length of the letter whose first byte begins the four bytes
// x (the first lowest); key 0 for a byte that begins none.
struct letter_key {
    std::uint32_t key, length;
};
inline letter_key key_of(std::uint32_t x) {
    const letter_lead first = letter_leads[x & 0xFF];
    return {(x | 0x80000000u) & first.mask, first.length};
}

// The place of a key among the kept letters.
inline rtf_letter* place_of(rtf_letter* kept, std::uint32_t key) {
    return kept + ((key * 0x9E3779B1u) >> (32 - rtf_letter_bits));
}

// Keeps the RTF of the letter at text[k], whose key is given, at c; false,
// and nothing kept, for RTF longer than a place holds (which no letter of
// two or three bytes has).
__attribute__((noinline)) bool keep_letter(rtf_letter* c, std::string_view text, size_t k, std::uint32_t key) {
    char rtf[32];
    bool dropped = false;
    size_t size = static_cast<size_t>(put_rtf_escape(rtf, text, k, dropped) - rtf);
    if (size > sizeof c->rtf) return false;
    std::memcpy(c->rtf, rtf, size);
    c->size = static_cast<unsigned char>(size);
    c->key = key;
    return true;
}

// Whether place c holds the letter's RTF, kept now if it did not (a letter
// met the first time, or one that finds another in its place); false for
// a byte that begins no letter kept (an ASCII byte to escape, a letter of
// four bytes) and for RTF a place cannot hold.
inline bool holds_letter(rtf_letter* c, letter_key letter, std::string_view text, size_t k) {
    return c->key == letter.key || (letter.key && keep_letter(c, text, k, letter.key));
}

// This thread's kept letters, made the first time it escapes one; a table
// that cannot be made fails the run as any other memory that cannot be had.
rtf_letter* rtf_letter_table() {
    struct owner {
        rtf_letter* table = nullptr;
        ~owner() { std::free(table); }
    };
    thread_local owner kept;
    if (!kept.table) {
        kept.table = static_cast<rtf_letter*>(std::calloc(size_t(1) << rtf_letter_bits, sizeof(rtf_letter)));
        if (!kept.table) throw std::bad_alloc();
        // The key 0 of a byte that begins no letter lands here, and finds
        // no letter kept.
        kept.table[0].key = 1;
    }
    return kept.table;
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

#if defined(LYRAFOLD_SCAN_AVX512)
// Marks the output's bytes [o, o + size) as RTF in taken (size at most 26:
// two words at most).
inline void mark_taken(std::uint64_t* taken, size_t o, size_t size) {
    std::uint64_t g = (std::uint64_t(1) << size) - 1;
    unsigned sh = o & 63;
    taken[o >> 6] |= g << sh;
    taken[(o >> 6) + 1] |= (g >> 1) >> (63 - sh);
}

// Where the walk over a chunk's escapes is: the output's next byte, and
// the chunk's.
struct placed_walk {
    size_t o, p;
};

// The RTF of the escape at place k of the chunk at i stored at block + o
// (o moved to it from p, the end of the one before), its bytes marked in
// taken; returns o and p past it. For the escapes the quick walk leaves:
// a letter not kept, other bytes, and those near the text's end.
__attribute__((noinline)) placed_walk place_escape(char* block, std::uint64_t* taken, rtf_letter* kept,
                                                   std::string_view text, size_t i, size_t k, placed_walk at,
                                                   bool& dropped) {
    size_t o = at.o + (k - at.p), p;
    letter_key letter = key_of(first_four(text.data() + i + k, std::min<size_t>(4, text.size() - i - k)));
    rtf_letter* c = place_of(kept, letter.key);
    size_t size;
    if (holds_letter(c, letter, text, i + k)) {
        std::memcpy(block + o, c->rtf, 16);
        size = c->size;
        p = k + letter.length;
    } else {
        size_t kk = i + k;
        size = static_cast<size_t>(put_rtf_escape(block + o, text, kk, dropped) - (block + o));
        p = kk - i;
    }
    mark_taken(taken, o, size);
    return {o + size, p};
}

// The RTF of the chunk text[i, i + len) of well-formed text appended to
// out, where the processor has AVX-512; returns the place after its last
// character (past the chunk when that goes on beyond it). The plain bytes
// (ASCII not escaped) are gathered into one stream and the places of the
// others listed, sixty-four bytes at a time; then each escape's RTF is
// stored where it goes in the output, and the output bytes it takes
// marked in a mask, in a walk whose place in the output waits on nothing
// but the sizes kept with the letters; then the plain bytes are spread
// from the stream into the bytes the mask leaves, sixty-four at a time. No
// copy for each run between escapes, and no branch on its length.
// chunk is the most it takes, which sizes its blocks on the stack: a short
// text (most stanza bodies) is taken in a frame of a few kilobytes, which
// reaches no page of the stack that the run touches nowhere else.
template <size_t chunk>
__attribute__((always_inline)) inline size_t add_rtf_placed(std::string& out, std::string_view text, size_t i, size_t len,
                                                rtf_letter*& letters, bool& dropped) {
    assert(len <= chunk);
    const char* t = text.data();
    size_t n = text.size();
    char plain[chunk + 64];
    std::uint32_t at[chunk + 64];
    size_t plain_count = 0;
    size_t count = scan_detail::split_lead_avx512<'\\', '{', '}'>(t, i, len, at, plain, plain_count);
    if (!count) {
        out.append(t + i, len);
        return i + len;
    }
    if (!letters) letters = rtf_letter_table();
    rtf_letter* const kept = letters;
    // The output's bytes: at most five of RTF for a byte of the chunk
    // ("\\tab ", or a letter of two bytes with its fallback), fifteen more
    // for a letter of four bytes that goes on past the chunk; and at most
    // nineteen more than the chunk's bytes for each escape. Sixteen more
    // are written past the last RTF stored. taken has a bit for each of
    // the output's bytes, set for those of an escape's RTF, a word for
    // each sixty-four and two after the last (an escape of no RTF at the
    // end marks nothing in the second), cleared as far as is used.
    char block[5 * chunk + 15 + 16];
    std::uint64_t taken[(5 * chunk + 15 + 63) / 64 + 2];
    size_t most = std::min(len + 19 * count, 5 * len + 15);
    size_t words = (most + 63) / 64 + 2;
    // The mask of the first kilobyte of output (most chunks' all) cleared
    // by straight stores of sixty-four bytes: one call to memset for the
    // whole, whose start is slow, cost more.
    std::memset(taken, 0, 64);
    std::memset(taken + 8, 0, 64);
    if (words > 16) std::memset(taken + 16, 0, (words - 16) * sizeof *taken);
    placed_walk w{0, 0};
    // The letters whose four bytes lie in the text, then the last few.
    size_t near_end = count;
    while (near_end && i + at[near_end - 1] + 4 > n) --near_end;
    const char* chunk_at = t + i;
    size_t e = 0;
    for (;;) {
        // The quick walk: letters whose RTF is kept, and no call in it, so
        // that the walk's place stays in registers.
        size_t o = w.o, p = w.p;
        for (; e < near_end; ++e) {
            size_t k = at[e];
            letter_key letter = key_of(first_four(chunk_at + k, 4));
            const rtf_letter* c = place_of(kept, letter.key);
            if (c->key != letter.key) break;
            o += k - p;
            std::memcpy(block + o, c->rtf, 16);
            mark_taken(taken, o, c->size);
            o += c->size;
            p = k + letter.length;
        }
        w = {o, p};
        if (e == near_end) break;
        w = place_escape(block, taken, kept, text, i, at[e++], w, dropped);
    }
    for (; e < count; ++e) w = place_escape(block, taken, kept, text, i, at[e], w, dropped);
    size_t total = w.o + (w.p < len ? len - w.p : 0);
    scan_detail::spread_plain_avx512(block, total, taken, plain);
    out.append(block, total);
    return i + std::max(w.p, len);
}
#endif

// The RTF of the chunk text[i, i + len) appended to out, where the placed
// escaper is not taken (lead: its characters are well-formed, see
// add_rtf_from); returns the place after its last character.
__attribute__((always_inline)) inline size_t add_rtf_chunk(std::string& out, std::string_view text, size_t i, size_t len,
                                               bool lead, rtf_letter*& letters, bool& dropped) {
    constexpr size_t chunk = 1024;
    size_t n = text.size();
    const char* t = text.data();
    alignas(16) char in[chunk + 128];
    std::uint64_t bits[chunk / 64 + 1];
    // At most six bytes of RTF for a byte of the text (the "\u-3 ?" of a
    // byte that is not UTF-8), an escape that goes on past the chunk, and
    // what copy_run and the escapes write after their end.
    char block[6 * chunk + 128];
    size_t words = (len + 63) / 64, whole = len / 64, part = len % 64;
    auto bits_at = [lead](const char* p) { return lead ? rtf_lead_bits(p) : rtf_bits(p); };
    // The bytes to escape are found in the text where it lies: the
    // words of sixty-four in the chunk, and the part of one after them
    // in the sixty-four that end the text (a chunk that is not the last
    // is whole words), or in the copy of a text shorter than that.
    std::uint64_t any = 0;
    if (lead) {
        any = lead_looked_at_words<'\\', '{', '}'>(t + i, whole, bits);
    } else {
        for (size_t w = 0; w < whole; ++w) any |= bits[w] = rtf_bits(t + i + 64 * w);
    }
    bool copied = false;
    if (part) {
        if (n >= 64) {
            any |= bits[whole] = bits_at(t + n - 64) >> (64 - part);
        } else {
            copy_in(in, t, n);
            copied = true;
            any |= bits[whole] = bits_at(in) & ((std::uint64_t(1) << part) - 1);
        }
    }
    if (any && lead && !letters) letters = rtf_letter_table();
    if (!any) {
        // Nothing to escape in the chunk: a body without a letter
        // beyond ASCII, or the first kilobyte of one, appended as it is.
        out.append(t + i, len);
        return i + len;
    }
    // The runs are copied from a copy of the chunk with room after it,
    // and the letters read from it: it holds the three bytes after the
    // chunk where the text has them, for a letter that goes on past
    // the chunk, and 0 after those.
    size_t have = std::min(n - i, len + 3);
    if (!copied) copy_in(in, t + i, have);
    std::memset(in + have, 0, 4);
    char* o = block;
    size_t pos = i; // the next byte of the text to write
    // The bits are walked 128 at a time: the processor mispredicts the
    // end of each walk, and the fewer walks the fewer of those.
    if (words % 2) bits[words++] = 0;
    if (lead) {
        // Each bit is the first byte of a character or a byte to
        // escape. Their places are listed first, four a word without a
        // branch (a word seldom has more), so that the walk over them
        // ends once a chunk, where a walk over the bits would end, and
        // be mispredicted, at every word.
        std::uint32_t at[chunk + 4];
        size_t count = 0;
        for (size_t w = 0; w < words; ++w) {
            std::uint64_t b = bits[w];
            do {
                // A place is written for each of four bits, and counted
                // when there was a bit left to give it.
                for (int j = 0; j < 4; ++j) {
                    at[count] = static_cast<std::uint32_t>(64 * w + __builtin_ctzll(b | (std::uint64_t(1) << 63)));
                    count += b != 0;
                    b &= b - 1;
                }
            } while (b);
        }
        // One pass over the places: the run before each is copied, and
        // a letter of two or three bytes has its RTF copied whole from
        // those kept, one move; the output's place waits on nothing
        // but the size kept with it. Other bytes to escape (ASCII, a
        // letter of four bytes) are written anew.
        size_t p = pos - i; // in the chunk
        for (size_t e = 0; e < count; ++e) {
            size_t k = at[e];
            copy_run(o, in + p, k - p);
            o += k - p;
            letter_key letter = key_of(first_four(in + k, 4));
            rtf_letter* c = place_of(letters, letter.key);
            if (!holds_letter(c, letter, text, i + k)) {
                // An ASCII byte to escape, or a letter of four bytes.
                size_t kk = i + k;
                o = put_rtf_escape(o, text, kk, dropped);
                p = kk - i;
                continue;
            }
            std::memcpy(o, c->rtf, 16);
            o += c->size;
            p = k + letter.length;
        }
        pos = i + p;
    } else {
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
    }
    if (pos < i + len) {
        copy_run(o, in + (pos - i), i + len - pos);
        o += i + len - pos;
        pos = i + len;
    }
    out.append(block, static_cast<size_t>(o - block));
    return pos;
}

#if defined(LYRAFOLD_SCAN_AVX512)
// The same from the placed escaper's chunks, for a chunk that is not
// well-formed: a frame of its own, so that its blocks are not on the stack
// under the placed escaper's.
__attribute__((noinline)) size_t add_rtf_chunk_apart(std::string& out, std::string_view text, size_t i, size_t len,
                                                     bool lead, rtf_letter*& letters, bool& dropped) {
    return add_rtf_chunk(out, text, i, len, lead, letters, dropped);
}
#endif

// The text's chunks taken in turn, by the placed escaper (placed: the
// processor has AVX-512) in blocks for chunks of up to most bytes, or by
// add_rtf_chunk. Each way in below has it whole, with the frame its blocks
// take.
template <size_t most, bool placed>
__attribute__((always_inline)) inline bool add_rtf_chunks(std::string& out, std::string_view text, bool well_formed) {
    constexpr size_t chunk = 1024;
    assert(!well_formed || valid_utf8_prefix(text) == text.size());
    size_t i = 0;
    size_t n = text.size();
    rtf_letter* letters = nullptr; // taken at the first character to escape
    bool dropped = false;
    while (i < n) {
        size_t len = n - i < chunk ? n - i : chunk;
        // A chunk whose characters, the last one too, are all well-formed:
        // its continuing bytes are left out of the bits.
        bool lead = well_formed || valid_utf8_prefix(text.substr(i, std::min(n - i, len + 3))) >= len;
#if defined(LYRAFOLD_SCAN_AVX512)
        if constexpr (placed) {
            i = lead ? add_rtf_placed<most>(out, text, i, len, letters, dropped)
                     : add_rtf_chunk_apart(out, text, i, len, lead, letters, dropped);
            continue;
        }
#endif
        i = add_rtf_chunk(out, text, i, len, lead, letters, dropped);
    }
    return dropped;
}

#if defined(LYRAFOLD_SCAN_AVX512)
template <size_t most>
__attribute__((noinline)) bool add_rtf_placed_text(std::string& out, std::string_view text, bool well_formed) {
    return add_rtf_chunks<most, true>(out, text, well_formed);
}
#endif

__attribute__((noinline)) bool add_rtf_portable(std::string& out, std::string_view text, bool well_formed) {
    return add_rtf_chunks<1024, false>(out, text, well_formed);
}

// add_encoded in rtf mode for a stanza body, and for a field that holds a
// byte to escape (one without, the usual field, is appended as it is by
// add_rtf). The text is taken a chunk at a time: the bytes to escape in it
// are found first, all of them, and then (the chunk copied with room after
// it) each plain run and escape is written in turn into a block of RTF. So
// neither step waits on the other, nor on a branch that depends on where
// the letters lie but for the one that ends each run. In a chunk that is
// well-formed UTF-8 (the whole text, when the caller knows it to be, as a
// decoded print's) only the first byte of each character is found, and
// its RTF copied from those kept (rtf_letter).
__attribute__((noinline)) bool add_rtf_from(std::string& out, std::string_view text, bool well_formed) {
#if defined(LYRAFOLD_SCAN_AVX512)
    // A text of up to 384 bytes (six lines of sixty) is taken in blocks of
    // its size.
    if (scan_form_in_use() == scan_form::avx512)
        return text.size() <= 384 ? add_rtf_placed_text<384>(out, text, well_formed)
                                  : add_rtf_placed_text<1024>(out, text, well_formed);
#endif
    return add_rtf_portable(out, text, well_formed);
}

inline bool add_rtf(std::string& out, std::string_view text, bool well_formed) {
    if (rtf_first(text.data(), text.size()) < text.size()) return add_rtf_from(out, text, well_formed);
    out.append(text.data(), text.size());
    return false;
}

// The html, xml and chordpro encoders. In these modes a character beyond
// ASCII is copied as it is when it is well-formed UTF-8 and is U+FFFD when
// it is not; so a text is taken a well-formed stretch at a time
// (valid_utf8_prefix), and in each stretch only the ASCII bytes the mode
// looks at are searched for (first_ascii_looked_at): its special
// characters and the control characters it leaves out. The bytes beyond
// ASCII never stop the search, nor are they decoded one by one.

// Encodes text by Encode, which is given the gathered output and a byte
// that Find found (an ASCII byte) and says whether it left it out; Find
// gives the first such byte of a well-formed stretch. Each ill-formed byte
// is U+FFFD. A text the caller knows to be well-formed (well_formed) is
// not checked.
template <class Find, class Encode>
inline bool add_by_ascii(std::string& out, std::string_view text, bool well_formed, Find find, Encode encode) {
    const char* t = text.data();
    size_t n = text.size();
    assert(!well_formed || valid_utf8_prefix(text) == n);
    size_t good = well_formed ? n : valid_utf8_prefix(text);
    size_t k = find(t, good);
    // Most texts have nothing to encode: they are appended at once.
    if (k == n) {
        out.append(t, n);
        return false;
    }
    bool dropped = false;
    gather to(out);
    size_t i = 0;
    for (;;) {
        // Within the well-formed stretch [i, good), k is the next byte to
        // encode.
        while (k < good) {
            to.put(t + i, k - i);
            dropped |= encode(to, static_cast<unsigned char>(t[k]));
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

// add_encoded in html and xml modes.
__attribute__((noinline)) bool add_markup(std::string& out, std::string_view text, bool well_formed) {
    auto find = [](const char* t, size_t n) { return first_ascii_looked_at<'&', '<', '>', '"', '\''>(t, n); };
    return add_by_ascii(out, text, well_formed, find, [](gather& to, unsigned char b) {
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
__attribute__((noinline)) bool add_chordpro(std::string& out, std::string_view text, bool lyrics, bool well_formed) {
    auto encode = [](gather& to, unsigned char b) {
        if (b < 0x20) return true; // a control character
        char pair[2] = {'\\', static_cast<char>(b)};
        to.put(pair, 2);
        return false;
    };
    if (lyrics) {
        auto find = [](const char* t, size_t n) { return first_ascii_looked_at<'\\', '{', '[', '#'>(t, n); };
        return add_by_ascii(out, text, well_formed, find, encode);
    }
    auto find = [](const char* t, size_t n) { return first_ascii_looked_at<'\\', '{', '}'>(t, n); };
    return add_by_ascii(out, text, well_formed, find, encode);
}
} // namespace

bool add_encoded_lines(std::string& out, std::string_view lines, text_mode mode, bool well_formed) {
    if (mode == text_mode::chordpro) return add_chordpro(out, lines, true, well_formed);
    // A body, unlike most fields, has letters to escape: it goes to the
    // escaper without a search for the first.
    if (mode == text_mode::rtf) return add_rtf_from(out, lines, well_formed);
    return add_encoded(out, lines, mode, well_formed);
}

bool encodes_nothing(std::string_view text, text_mode mode) {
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

bool add_encoded(std::string& out, std::string_view text, text_mode mode, bool well_formed) {
    if (mode == text_mode::chordpro) return add_chordpro(out, text, false, well_formed);
    if (mode == text_mode::raw || mode == text_mode::text) {
        out.append(text.data(), text.size());
        return false;
    }
    if (mode == text_mode::rtf) return add_rtf(out, text, well_formed);
    return add_markup(out, text, well_formed);
}

} // namespace lyrafold
