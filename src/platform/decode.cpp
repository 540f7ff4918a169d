// Decoding a print as it is read, a block at a time, so that memory stays
// flat however large the print is; the readers find UTF-8 in buf as if the
// file had held it. The first bytes say what the print is (read_mark):
//  - UTF-16: each block is read into text_in::chunk and its whole units
//    decoded into buf; an odd byte or a high surrogate waits in raw.
//  - bytes, in a text mode: each block is read into buf after the start of
//    a line left over, and handed over up to its last line feed
//    (refill_text); the start of the next line waits in raw, so that every
//    line is decided whole.
//  - bytes, in raw mode: after the mark the file is read as it is.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/bytescan.h"
#include "platform/textfile.h"
#include "platform/unicode.h"

namespace lyrafold {

namespace {
// What the first bytes of the file showed.
enum : unsigned char { form_unknown = 0, form_bytes, form_utf16le, form_utf16be };

void set_source(text_in& f) {
    f.form = form_unknown;
    f.raw.clear();
    f.raw_end = false;
    f.high = 0;
}

// Reads up to n bytes of the file to p; how many it read, 0 at the end.
size_t read_into(text_in& f, char* p, size_t n) {
    if (f.raw_end) return 0;
    size_t got;
    if (f.fp) {
        got = std::fread(p, 1, n, f.fp);
        if (got == 0 && std::ferror(f.fp)) {
            f.failed = true;
            f.err = errno;
        }
    } else {
        got = std::min({n, f.mem_block ? f.mem_block : n, f.mem.size() - f.mem_pos});
        std::memcpy(p, f.mem.data() + f.mem_pos, got);
        f.mem_pos += got;
    }
    if (got == 0) f.raw_end = true;
    return got;
}

// Whether a read has met the end of the file: every further read is an
// end then, and needs no block (a short print is read whole by its first
// read, which meets the end).
bool at_end(text_in& f) {
    if (f.raw_end || (f.fp ? std::feof(f.fp) != 0 : f.mem_pos >= f.mem.size())) {
        f.raw_end = true;
        return true;
    }
    return false;
}

// Reads the next block of the file into chunk (a string kept at its size,
// so that no read fills it first); returns how many bytes it holds, 0 when
// the file has no byte left (or failed to be read, which counts as its end).
size_t read_chunk(text_in& f) {
    if (at_end(f)) return 0;
    if (f.chunk.size() != read_block) f.chunk.resize(read_block);
    return read_into(f, &f.chunk[0], read_block);
}

// Notes what the first bytes of the file say it is; the length of its
// byte-order mark, 0 for none.
size_t mark_at(text_in& f, std::string_view start) {
    f.form = form_bytes;
    if (start.substr(0, 3) == "\xEF\xBB\xBF") return 3;
    if (start.substr(0, 2) == "\xFF\xFE") {
        f.form = form_utf16le;
        return 2;
    }
    if (start.substr(0, 2) == "\xFE\xFF") {
        f.form = form_utf16be;
        return 2;
    }
    return 0;
}

// Drops a byte-order mark from raw and notes what it said.
void read_mark(text_in& f) { f.raw.erase(0, mark_at(f, f.raw)); }

// How much of buf lies before the place a block of a print of bytes is
// read to: room for the byte kept and the start of a line left over.
constexpr size_t room_before = 4096;

// How much one read of a short print takes in a text mode (text_in::block).
constexpr size_t short_block = 8192;

// How much the first read of a file takes (read_size), a text in memory
// as a file.
size_t first_read_size(const text_in& f) {
    if (!f.fp) return std::min(read_block, f.mem.size() - f.mem_pos + 1);
    return read_size(f, f.start);
}

// The first read, straight into buf after the byte kept: true when it gave
// the three bytes that a mark takes, false (what it gave then waits in
// raw, buf holds the byte kept) when not.
// A print shorter than a block, in a text mode, is read short_block bytes
// at a time, each into the same room of buf (reserved here, so that the
// next block's resize moves nothing): a run touches those pages, not as
// many as the print has, and a fresh page costs more than a read. Its
// lines are decided whole all the same, each being shorter than a block.
bool first_block(text_in& f, char keep) {
    size_t want = first_read_size(f);
    f.block = read_block;
    if (f.decode == decoding::text && want > short_block && want < read_block) {
        f.block = want = short_block;
        f.buf.reserve(room_before + short_block);
    }
    f.buf.assign(1, keep);
    f.buf.resize(1 + want);
    size_t n = read_into(f, &f.buf[1], want);
    f.buf.resize(1 + n);
    if (n >= 3) return true;
    f.raw.assign(f.buf, 1, std::string::npos);
    f.buf.assign(1, keep);
    return false;
}

// A file in raw mode once its mark is dropped: from here on it is read as
// it is, the rest of a text in memory at once.
int read_as_it_is(text_in& f) {
    f.decode = decoding::none;
    f.buf += f.raw;
    f.raw.clear();
    if (!f.fp) {
        f.buf.append(f.mem, f.mem_pos, std::string::npos);
        f.mem.clear();
    }
    if (f.buf.size() == 1) return refill(f);
    f.pos = 2;
    return static_cast<unsigned char>(f.buf[1]);
}

// Appends the whole UTF-16 units of raw as UTF-8; at the end of the file
// an odd byte left over and a high surrogate without its low half are
// U+FFFD each. So is a low surrogate without a high one.
void decode_utf16(text_in& f, bool last) {
    const auto* p = reinterpret_cast<const unsigned char*>(f.raw.data());
    size_t n = f.raw.size() & ~size_t(1);
    bool le = f.form == form_utf16le;
    for (size_t i = 0; i < n; i += 2) {
        char16_t u = le ? char16_t(p[i] | (p[i + 1] << 8)) : char16_t((p[i] << 8) | p[i + 1]);
        if (f.high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                add_utf8(f.buf, 0x10000 + ((char32_t(f.high) - 0xD800) << 10) + (u - 0xDC00));
                f.high = 0;
                continue;
            }
            add_utf8(f.buf, replacement_char);
            f.high = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) f.high = u;
        else add_utf8(f.buf, u); // a lone low surrogate becomes U+FFFD there
    }
    f.raw.erase(0, n);
    if (last) {
        if (f.high) add_utf8(f.buf, replacement_char);
        if (!f.raw.empty()) add_utf8(f.buf, replacement_char);
        f.high = 0;
        f.raw.clear();
    }
}

// Appends lines (each with its line feed, the last one perhaps without)
// as UTF-8: a line that is well-formed UTF-8 as it is, any other as
// Windows-1252.
void add_lines(std::string& out, std::string_view lines) {
    size_t good = valid_utf8_prefix(lines);
    if (good == lines.size()) {
        out.append(lines.data(), lines.size());
        return;
    }
    // The lines before the one that holds the first ill-formed byte are
    // well-formed.
    size_t start = good == 0 ? 0 : lines.rfind('\n', good - 1);
    start = start == std::string_view::npos || good == 0 ? 0 : start + 1;
    out.append(lines.data(), start);
    while (start < lines.size()) {
        size_t lf = lines.find('\n', start);
        size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
        std::string_view line = lines.substr(start, end - start);
        if (is_utf8(line)) out.append(line.data(), line.size());
        else add_cp1252(out, line);
        start = end;
    }
}

// A print of bytes in a text mode: the block is read into buf at a place
// aligned to 64 bytes (the system copies into that faster than into buf at
// any alignment) after room_before or a little less, with the byte kept
// and the start of a line left over from the block before (raw) put just
// before it, so that the block is not copied again; what buf holds before
// the byte kept is not read. A line left over that does not fit there (a
// line longer than room_before) is put at buf's start with the block read
// into chunk after it. The block is handed over up to its last line feed;
// what follows waits in raw. The usual block is well-formed UTF-8
// throughout and is handed over as it lies; one that is not has its lines
// decoded one by one. A line longer than a block is decided a block at a
// time, cut where no UTF-8 sequence is split; at the end of the file
// whatever is left is the last line.
// filled: the first block is in buf already, after the byte kept.
int refill_text(text_in& f, char keep, bool filled = false) {
    std::string& b = f.buf;
    for (;;) {
        size_t n;
        size_t start = 0; // where the byte kept is in buf
        if (filled) {
            n = b.size() - 1;
            filled = false;
        } else if (f.raw.size() < room_before - 64) {
            // Only the bytes cut off the last block are filled by the
            // resize, as buf keeps its size otherwise; at the end of the
            // file, where every read is an end, it takes no block.
            bool more = !at_end(f);
            size_t size = room_before + (more ? f.block : 0);
            if (b.size() != size) b.resize(size);
            size_t at = room_before - (reinterpret_cast<std::uintptr_t>(b.data()) & 63);
            start = at - 1 - f.raw.size();
            b[start] = keep;
            if (!f.raw.empty()) std::memcpy(&b[start + 1], f.raw.data(), f.raw.size());
            f.raw.clear();
            n = more ? read_into(f, &b[at], f.block) : 0;
            b.resize(at + n);
        } else {
            b.assign(1, keep);
            b += f.raw;
            f.raw.clear();
            n = read_chunk(f);
            b.append(f.chunk.data(), n);
        }
        std::string_view text = std::string_view(b).substr(start + 1);
        size_t cut = text.size();
        if (n == 0) {
            if (cut == 0) {
                f.pos = start + 1;
                return end_of_file;
            }
        } else {
            size_t lf = text.rfind('\n');
            if (lf != std::string_view::npos) {
                cut = lf + 1;
            } else if (text.size() < read_block) {
                f.raw.assign(text.data(), text.size()); // the line goes on: read on
                continue;
            } else {
                size_t good = valid_utf8_prefix(text);
                if (good < cut && cut - good < 4 && static_cast<unsigned char>(text[good]) >= 0xC2) cut = good;
            }
            f.raw.assign(text.data() + cut, text.size() - cut);
            b.resize(start + 1 + cut);
            text = text.substr(0, cut);
        }
        if (!is_utf8(text)) {
            std::string lines(1, keep);
            add_lines(lines, text);
            b.swap(lines);
            start = 0;
        }
        f.pos = start + 2;
        return static_cast<unsigned char>(b[start + 1]);
    }
}
} // namespace

void set_decoding(text_in& f, decoding d) {
    f.decode = d;
    if (d == decoding::none) return;
    set_source(f);
    if (f.fp) {
        // A file that cannot be read again from here (a pipe) says so.
        f.start = rereadable_at(f.fp);
    } else {
        // A text in memory is decoded from a copy of its own, read in blocks
        // as a file is.
        f.mem.assign(f.buf, f.pos, std::string::npos);
        f.mem_pos = 0;
        f.buf.clear();
        f.pos = 0;
        f.next_ff = std::string::npos;
    }
}

bool can_read_again(const text_in& f) { return f.decode != decoding::none && (!f.fp || f.start >= 0); }

void read_again(text_in& f) {
    f.buf.clear();
    f.pos = 0;
    f.next_ff = std::string::npos;
    f.failed = false;
    f.err = 0;
    set_source(f);
    if (!f.fp) {
        f.mem_pos = 0;
    } else if (f.start < 0 || std::fseek(f.fp, f.start, SEEK_SET) != 0) {
        f.failed = true;
        f.err = errno;
        f.raw_end = true;
    } else {
        std::clearerr(f.fp);
    }
}

int refill_decoded(text_in& f) {
    // The last byte of the old block stays in front, as refill keeps it.
    char keep = f.buf.empty() ? '\0' : f.buf.back();
    f.next_ff = std::string::npos;
    if (f.form == form_bytes) return refill_text(f, keep);
    if (f.form == form_unknown && f.raw.empty() && first_block(f, keep)) {
        size_t mark = mark_at(f, std::string_view(f.buf).substr(1));
        if (f.form == form_bytes) {
            f.buf.erase(1, mark);
            if (f.decode == decoding::marks) return read_as_it_is(f);
            return refill_text(f, keep, f.buf.size() > 1);
        }
        f.raw.assign(f.buf, 1 + mark, std::string::npos);
        f.buf.assign(1, keep);
        decode_utf16(f, false);
    } else {
        f.buf.assign(1, keep);
    }
    while (f.buf.size() == 1) {
        size_t n = read_chunk(f);
        bool more = n != 0;
        std::string_view got(f.chunk.data(), n);
        if (!more && f.raw.empty() && !f.high) {
            f.pos = 1;
            return end_of_file;
        }
        if (f.form == form_unknown) {
            f.raw.append(got.data(), got.size());
            if (more && f.raw.size() < 3) continue; // a mark is up to three bytes long
            read_mark(f);
            // Nothing to decode: from here on the file is read as it is.
            if (f.form == form_bytes && f.decode == decoding::marks) return read_as_it_is(f);
            if (f.form == form_bytes) return refill_text(f, keep);
            got = {}; // the UTF-16 units read so far are in raw
        }
        f.raw.append(got.data(), got.size());
        decode_utf16(f, !more);
    }
    f.pos = 2;
    return static_cast<unsigned char>(f.buf[1]);
}

} // namespace lyrafold
