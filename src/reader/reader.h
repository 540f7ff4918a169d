// The print reader: lines and words, the header, one song at a time and one
// stanza at a time. It hands over what it read (the header text, the song's
// fields and lines, a stanza's tag and the lines of its body) and stores
// nothing: templates/fields.cpp puts what it found into the slots.
#ifndef LYRAFOLD_READER_H
#define LYRAFOLD_READER_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textfile.h"
#include "templates/textmode.h"

namespace lyrafold {

// The print's layout, in the numbers the readers go by.
// Up to this many spaces of indentation are dropped from every line.
inline constexpr int indent_dropped = 5;
// The header's text after its four words loses this many characters before
// it becomes "%S": in a print, the "on " before the date.
inline constexpr size_t header_skip = 3;
// A line whose first this many characters are spaces opens a page-break block.
inline constexpr size_t page_break_indent = 20;
// A page footer holds this word at this offset (62 to 65), so it is at least
// 66 characters long.
inline constexpr std::string_view footer_word = "Page";
inline constexpr size_t footer_word_at = 62;
// A credit line or field line of at most this many characters is too short
// to hold two fields: it is not looked through for the gap between them.
inline constexpr size_t short_line_most = 19;

// What ended a line.
enum line_end { ended_by_lf, ended_by_ff, ended_by_eof };

struct run_state;

// The current song text: the lyric lines of the song read last, joined by
// single line feeds; cursor is the stanza splitter's, the offset where the
// next stanza starts. ends holds where every line ends: the offset of each
// line feed, then the text's size. get_song notes them as it reads the
// lines, so that the splitter need not look for them again; the splitter
// finds them itself when they do not fit the text (a test that fills the
// text another way clears them).
struct song_text {
    std::string text;
    size_t cursor = 0;
    std::vector<size_t> ends;
    // Which line of ends the cursor stood at when the splitter left it: a
    // hint, taken only when ends says that line starts at the cursor.
    size_t cursor_line = 0;
};

// The fields the readers found, as the print has them: the header's, and
// those of the song read last.
struct print_fields {
    std::string header; // "%S"
    std::string title;  // "%T", empty when no song was left
    // The credit line and the line after it, and the fields cut from them.
    std::string credit_line, field_line;
    std::string_view author;    // "%A", the credit line's first field
    std::string_view licence;   // "%L", its second field
    std::string_view copyright; // "%c", the left field of the line after it
};

// A stanza as the splitter takes it: the tag line that opened it (the last
// of several in a row), the earlier tag lines in a row before it, and its
// body as the lines ends[first] to ends[last - 1] of the song text.
struct stanza {
    int tag = 0;                  // 1 to 7, 0 without a tag line
    std::string_view word;        // the tag word as written ("%t")
    std::string_view number;      // the rest of its line ("%n")
    std::string_view earlier;     // the tag lines before it that open no stanza
    std::string_view lines;       // the body's lines with their line feeds
    size_t first = 0, last = 0;
    // False for tag lines that end the song text: no body follows them.
    bool has_body = false;
};

// Reads the next line, up to five spaces of its indentation dropped.
line_end get_line(text_in& file, std::string& buf);
// The same, onto the end of what buf holds. It is called for every line
// of the print, so it is written out where it is called.
inline line_end add_line(text_in& file, std::string& buf) {
    // Up to five spaces of indentation are dropped; a sixth one stays, and
    // so does everything after it.
    drop_spaces(file, indent_dropped);
    int c = get_line_run(file, buf);
    if (c == end_of_file) return ended_by_eof;
    return c == '\n' ? ended_by_lf : ended_by_ff;
}
// The same with a line feed after the line, however it ended.
inline line_end add_line_lf(text_in& file, std::string& buf) {
    drop_spaces(file, indent_dropped);
    int c = get_line_run_lf(file, buf);
    if (c == end_of_file) return ended_by_eof;
    return c == '\n' ? ended_by_lf : ended_by_ff;
}
// Reads the next word separated by spaces or line feeds.
void get_word(text_in& file, std::string& buf);
// Reads the print's header into r.fields.header.
void get_schedule(run_state& r, text_in& file);

// Reads the next song into r.song and r.fields; false when no song is left
// (the title is empty then).
bool get_song(run_state& r, text_in& file);

// The tag word (1 to 7) that opens the line at offset at of the song text,
// or 0.
int is_tag(const song_text& song, size_t at);
// Takes the next stanza of the song text; false at its end, where nothing
// is taken.
bool get_stanza(run_state& r, stanza& taken);
// Takes the current song's stanzas from its start, those the stanza loop
// takes, and hands each to on_stanza, the song's cursor just after it; the
// cursor is then put back where it was.
void each_stanza(run_state& r, const std::function<void(const stanza&)>& on_stanza);

} // namespace lyrafold

#endif
