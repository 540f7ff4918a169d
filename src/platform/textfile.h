// Text files, read and written the same way on every host: files are opened
// in binary mode and the line-end rules are applied here.
//  - Reading: a carriage return directly before a line feed is dropped; a
//    lone carriage return, 0x1A and 0xFF are ordinary bytes; reading stops
//    only at the real end of the file.
//  - Writing: every line feed becomes a carriage return and a line feed.
// Input and output are buffered in blocks; a byte is never handled by a
// library call of its own.
// A print may be decoded as it is read (set_decoding): the readers then see
// UTF-8, whatever the print was saved as.
#ifndef LYRAFOLD_PLATFORM_TEXTFILE_H
#define LYRAFOLD_PLATFORM_TEXTFILE_H

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytescan.h"

namespace lyrafold {

inline constexpr int end_of_file = -1;
// How many bytes of a file one read takes.
inline constexpr size_t read_block = 65536;

// What is done to the bytes of a file as they are read.
enum class decoding : unsigned char {
    none,  // they are read as they are (a template file)
    marks, // a UTF-8 byte-order mark is dropped and a UTF-16 file (little
           // or big endian, with its byte-order mark) is decoded to UTF-8;
           // any other file is read as it is
    text,  // the same, and then each line that is not well-formed UTF-8 is
           // read as Windows-1252, so that every line is UTF-8
};

struct text_in {
    std::FILE* fp = nullptr;          // null when reading from memory
    std::string buf;                  // the block read last, or the whole text (a print of bytes in a
                                      // text mode has bytes before the block's kept byte that are not read)
    size_t pos = 0;                   // next byte of buf
    size_t next_ff = std::string::npos; // the next form feed in buf at or after pos (buf.size() when
                                      // there is none), npos when not looked for in this block yet
    bool failed = false;              // a read error happened (treated as end)
    int err = 0;                      // errno of that error

    // Decoding (refill decodes whole lines of each block it reads into buf).
    decoding decode = decoding::none;
    unsigned char form = 0;           // what the first bytes showed (decode.cpp); 0 before they are read
    std::string chunk;                // the block read last, before decoding (UTF-16, or a line too long
                                      // for the room before buf's block)
    std::string raw;                  // bytes read but not decoded yet: the start of a line, an odd byte
    bool raw_end = false;             // the file has given its last byte
    char16_t high = 0;                // a UTF-16 high surrogate waiting for its low half
    std::string mem;                  // a text in memory being decoded, and how far it has been read;
    size_t mem_pos = 0;               // mem_block (when not 0) is how much of it one read takes
    size_t mem_block = 0;
    long start = -1;                  // where set_decoding found a file; -1 when it cannot be read again
    size_t block = read_block;        // how much a read of a print of bytes in a text mode takes after the
                                      // first (decode.cpp's first_block: less for a short print)
    long long opened_size = -1;       // the size open_in found the file to have, for a regular file

    text_in() = default;
    text_in(const text_in&) = delete;
    text_in& operator=(const text_in&) = delete;
    ~text_in();
};

struct handlers_before;

// The output's block: made without being cleared, so that only the bytes
// written touch its memory (a short output's pages, not a whole block's).
struct byte_block {
    std::unique_ptr<char[]> bytes;
    size_t length = 0;
    size_t size() const { return length; }
    bool empty() const { return length == 0; }
    char* data() { return bytes.get(); }
    const char* data() const { return bytes.get(); }
    char& operator[](size_t i) { return bytes[i]; }
    // A block of n bytes in place of this one, what it holds unknown.
    void make(size_t n) {
        bytes.reset(new char[n]);
        length = n;
    }
    void clear() {
        bytes.reset();
        length = 0;
    }
};

// An output that is a regular file (or does not exist yet) is written into
// a new file beside it, in the folder of the file its links lead to; only
// close_out puts that file in its place. Until then, and whenever the run
// ends otherwise (discard_out, the destructor, Ctrl-C, SIGTERM, SIGHUP, the
// console closed on Windows), the old file stays exactly as it was and the
// new one is removed. Any other output (a device, a FIFO) is written
// directly. One output is open at a time.
struct text_out {
    std::FILE* fp = nullptr;          // null when writing to memory
    std::string* mem = nullptr;       // the memory target
    byte_block buf;                   // the block: its first `used` bytes wait to be written
    size_t used = 0;
    size_t flushed = 0;               // how many bytes the block has handed on since the open
    bool failed = false;              // a write error happened
    int err = 0;                      // errno of that error
    std::string target;               // the file the new one replaces (the named one, after its links)
    std::string temp;                 // the new file; empty when the output is written directly
    std::string folder;               // when open_out failed because no new file could be made
                                      // there: the folder, as shown to the user
#ifdef _WIN32
    unsigned long attributes = 0;     // the old file's read-only, hidden and system attributes,
                                      // given to the new one once it is in place
#else
    std::unique_ptr<handlers_before> handlers; // the signal handlers taken over while the new
                                               // file waits (textfile.cpp)
#endif

    text_out();
    text_out(const text_out&) = delete;
    text_out& operator=(const text_out&) = delete;
    ~text_out();
};

// Opening: false (errno set) when the file cannot be opened for the job;
// a directory never opens for reading. open_out also sets f.folder when
// the new file could not be made in an existing folder.
bool open_in(text_in& f, const std::string& path);
bool open_out(text_out& f, const std::string& path);

// How much the first read of f's file from byte `at` takes: what is left
// of a regular file (by the size open_in found) and one byte more (the
// read then meets its end) when that is less than a block, so that a short
// file needs no block of its own cleared for it; a block otherwise (or
// when `at` is not known, -1).
size_t read_size(const text_in& f, long at);

// Where fp stands when it can be read again from there (a seek back to it
// works), -1 when not (a pipe); the stream's error flag is cleared.
long rereadable_at(std::FILE* fp);

// Up to n of the bytes that reading f would give first, before anything is
// decoded, without reading them: called after opening, before anything is
// read. Empty for a file that cannot be looked at again (a pipe).
std::string peek_start(text_in& f, size_t n);

// The bytes of a file just opened, all of them as they are, appended to
// bytes (a template, read once for its reader and its checker); false on a
// read error (f.err says which).
bool read_whole(text_in& f, std::string& bytes);

// Reading from and writing to memory, for the tests and the fuzz harnesses,
// and for a template read whole: take_in_memory keeps the text given, not a
// copy, whole in f.buf while it is read (a text in memory is never refilled).
void open_in_memory(text_in& f, std::string_view data);
void take_in_memory(text_in& f, std::string&& data);
void open_out_memory(text_out& f, std::string* target);

// Decodes the file from here on as d says: called after opening, before
// anything is read.
void set_decoding(text_in& f, decoding d);

// Whether f, being decoded, can be read again from where set_decoding
// started it (a text in memory, a regular file; not a pipe).
bool can_read_again(const text_in& f);
// Starts reading f again from there, decoded the same way. Should the way
// back fail, f reads as a failed read.
void read_again(text_in& f);

// Refills the block; end_of_file when nothing is left.
int refill(text_in& f);
// The same for a file being decoded (decode.cpp).
int refill_decoded(text_in& f);

// One byte (0 to 255) or end_of_file.
inline int get_char(text_in& f) {
    int c;
    if (f.pos < f.buf.size()) c = static_cast<unsigned char>(f.buf[f.pos++]);
    else if ((c = refill(f)) == end_of_file) return end_of_file;
    if (c == '\r') {
        if (f.pos >= f.buf.size()) {
            // Look at the next block without losing this carriage return.
            if (refill(f) == end_of_file) return '\r';
            --f.pos;
        }
        if (f.buf[f.pos] == '\n') { ++f.pos; return '\n'; }
    }
    return c;
}

// The bytes of the block from the reading position up to its first line
// feed or carriage return, which get_char would give one by one as they
// are: how many, and, with take_line_run, appended to buf and passed.
// The line feed is searched for first and then a carriage return before
// it, each by a search of many bytes at a time: a template's lines, most
// of them comments, are read by these runs.
inline size_t line_run_here(const text_in& f) {
    const char* p = f.buf.data() + f.pos;
    size_t n = f.pos < f.buf.size() ? f.buf.size() - f.pos : 0;
    size_t k = first_line_feed(p, n);
    const void* cr = k ? std::memchr(p, '\r', k) : nullptr;
    return cr ? static_cast<size_t>(static_cast<const char*>(cr) - p) : k;
}
inline void take_line_run(text_in& f, std::string& buf) {
    size_t k = line_run_here(f);
    buf.append(f.buf.data() + f.pos, k);
    f.pos += k;
}

// Drops up to most spaces of the block at the reading position; returns
// how many it dropped.
inline size_t drop_spaces_here(text_in& f, int most) {
    const char* p = f.buf.data() + f.pos;
    size_t n = f.buf.size() - f.pos;
    if (n > static_cast<size_t>(most)) n = static_cast<size_t>(most);
    // The usual indentation of a print line, five spaces, in one compare.
    if (n == 5 && std::memcmp(p, "     ", 5) == 0) {
        f.pos += 5;
        return 5;
    }
    size_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    f.pos += i;
    return i;
}

// The same past the end of the block.
void drop_more_spaces(text_in& f, int most);

// Drops up to most spaces at the reading position.
inline void drop_spaces(text_in& f, int most) {
    most -= static_cast<int>(drop_spaces_here(f, most));
    if (most > 0 && f.pos >= f.buf.size()) drop_more_spaces(f, most);
}

// Appends the bytes up to the next line feed or form feed to buf, the same
// bytes that get_char would give, a block at a time; returns the one that
// ended them ('\n' or '\f', consumed and not appended) or end_of_file.
int get_run(text_in& f, std::string& buf);

// The usual line: it ends with a line feed inside the block and before the
// next form feed looked for. True, with where it starts and its length
// before the line feed, when the line at f.pos is such a line.
inline bool usual_line(const text_in& f, const char*& start, size_t& run) {
    if (f.pos >= f.buf.size() || f.next_ff == std::string::npos || f.next_ff < f.pos) return false;
    start = f.buf.data() + f.pos;
    size_t left = f.next_ff - f.pos;
    run = first_line_feed(start, left);
    return run < left;
}

// The same as get_run for the usual line, taken here at once. Any other
// line goes to get_run.
inline int get_line_run(text_in& f, std::string& buf) {
    const char* start;
    size_t run;
    if (!usual_line(f, start, run)) return get_run(f, buf);
    // A carriage return right before the line feed is not read.
    buf.append(start, run > 0 && start[run - 1] == '\r' ? run - 1 : run);
    f.pos += run + 1;
    return '\n';
}

// The same, with a line feed after the line however it ended: the usual
// line, the line feed that ends it in the block, goes onto buf with it in
// one copy.
inline int get_line_run_lf(text_in& f, std::string& buf) {
    const char* start;
    size_t run;
    if (!usual_line(f, start, run)) {
        int c = get_run(f, buf);
        buf += '\n';
        return c;
    }
    f.pos += run + 1;
    // A carriage return right before the line feed is not read: the line
    // feed takes its place.
    if (run > 0 && start[run - 1] == '\r') {
        buf.append(start, run);
        buf.back() = '\n';
    } else {
        buf.append(start, run + 1);
    }
    return '\n';
}

// Closing: false when a read (input) or a write, flush or close (output)
// failed at any time; err then holds the reason.
// close_out puts the new file in the output's place once everything is
// written and closed without error; a failure leaves the old file as it was.
bool close_in(text_in& f);
bool close_out(text_out& f);
// Ends an output without putting it in place: the new file is removed (an
// output written directly is closed as close_out would). False when a
// write had failed, with err.
bool discard_out(text_out& f);

// New files held back to be put in place together (the files of a run
// that writes a file a song): hold_out ends an output as close_out would but
// leaves its new file waiting, and put_held puts every held file in its
// place, in the order held. Until then, and whenever the run ends otherwise
// (drop_held, the destructor, Ctrl-C, SIGTERM, SIGHUP, the console closed),
// the held files are removed and the old files stay exactly as they were.
// One batch at a time, and no other output while it holds files.
struct held_outputs {
    std::vector<std::string> temps, targets;
#ifdef _WIN32
    std::vector<unsigned long> attributes;
    int handlers = 0; // console handlers registered for the held files
#else
    std::unique_ptr<handlers_before> handlers; // taken over while files are held
#endif
    held_outputs();
    held_outputs(const held_outputs&) = delete;
    held_outputs& operator=(const held_outputs&) = delete;
    ~held_outputs();
};
// False, with f.err, when a write failed: that new file is removed then (an
// output written directly is closed as close_out would).
bool hold_out(text_out& f, held_outputs& held);
// False when a file could not be put in place: failed names it, err says
// why; the files held after it are removed (those before it stay in place).
bool put_held(held_outputs& held, std::string& failed, int& err);
void drop_held(held_outputs& held);

// Writes text, turning every line feed into CR LF.
void put_out(text_out& f, std::string_view text);
// Copies the line at p, run bytes before its line feed (first_line_feed)
// and left to the end of its text, to `to`, which has room for sixty-four:
// a line shorter than that, with text after it, is copied as sixty-four in
// one fixed move, so that no copy branches on its length.
inline void copy_line(char* to, const char* p, size_t left, size_t run) {
    if (left >= 64 && run < 64) std::memcpy(to, p, 64);
    else std::memcpy(to, p, run);
}
// Appends to to the bytes that put_out writes for text, for a text that is
// written many times over and translated once.
void add_out_bytes(std::string& to, std::string_view text);
void flush_out(text_out& f);

// Writes out the block if fewer than n bytes are free in it, and makes it
// big enough for n.
void make_room(text_out& f, size_t n);

// Copies n bytes between two different buffers. The short copies, by far
// the most common in writing a template (a field, a piece between two
// codes), are two fixed-size moves each, which the compiler writes out in
// place; longer ones are left to memcpy.
inline void copy_bytes(char* to, const char* from, size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}

// Writes text that holds no line feed: it goes into the block as it is.
inline void put_run(text_out& f, std::string_view text) {
    if (text.empty()) return;
    if (f.used + text.size() > f.buf.size()) make_room(f, text.size());
    copy_bytes(&f.buf[f.used], text.data(), text.size());
    f.used += text.size();
}

// Writes two texts that hold no line feed (b may hold the CR LF that
// add_out_bytes made), one after the other, in one move into the block.
inline void put_runs(text_out& f, std::string_view a, std::string_view b) {
    size_t total = a.size() + b.size();
    if (f.used + total > f.buf.size()) make_room(f, total);
    char* to = &f.buf[f.used];
    copy_bytes(to, a.data(), a.size());
    copy_bytes(to + a.size(), b.data(), b.size());
    f.used += total;
}

inline void put_out_char(text_out& f, char c) {
    if (f.used + 2 > f.buf.size()) make_room(f, 2);
    if (c == '\n') f.buf[f.used++] = '\r';
    f.buf[f.used++] = c;
}

// Gives the error stream a block buffer when it is not a terminal, so that
// the progress line of every song is not a write of its own; the buffer is
// written out when the program ends. On a terminal every line shows at once.
void buffer_err();

// The error stream as one run writes to it: the messages go to stderr (to
// mem when it is set, for the tests), and the stream notes whether a
// warning or a fatal message was among them. A message says which it is by
// the call that writes it.
struct err_stream {
    std::string* mem = nullptr;
    bool alerted = false;

    // Bytes as they are (NUL bytes included).
    void put(std::string_view text);
    // UTF-8 text written so that every character shows: on a Windows
    // console as wide characters, elsewhere (redirected, or on any other
    // system) as its bytes, as put does.
    void put_text(std::string_view text);
    // A warning or a fatal message, written as put and put_text write.
    void alert(std::string_view text);
    void alert_text(std::string_view text);
};

// "Fatal: " and the system's description of err, as perror would write it.
void put_error_text(err_stream& e, const char* prefix, int err);

// The first of others that names the same existing file as path (also
// through another spelling of the path or a link), by its place in the
// list; -1 for none. path is looked up once for them all.
int same_file_among(const std::string& path, std::initializer_list<const std::string*> others);
// True when both paths name one existing file.
inline bool same_file(const std::string& a, const std::string& b) { return same_file_among(a, {&b}) == 0; }

// The names of the regular files (or links to them) in a folder, "" for the
// current one, that end with ending (letter case aside), in the order the
// system lists them; none when the folder cannot be read.
std::vector<std::string> folder_files(const std::string& folder, std::string_view ending);

// True when path names a regular file that is neither the standard output
// nor the error stream (as /dev/stdout may be): not a device such as
// /dev/null or NUL, a pipe or a folder.
bool regular_file(const std::string& path);
// Makes the folder path (not its parents) unless it is one already; false,
// with errno, when it is not one afterwards.
bool make_folder(const std::string& path);

#ifdef _WIN32
// Paths and arguments are UTF-8 inside the program; Windows takes and gives
// them as UTF-16.
std::wstring to_wide(const std::string& text);
std::string from_wide(const wchar_t* text);
// A path as the system is handed it: as it is when short enough for every
// call, otherwise made absolute and given the \\?\ form that takes paths
// of any length.
std::wstring system_path(const std::string& path);
#endif

} // namespace lyrafold

#endif
