// The print reader: lines and words, the header, one song at a time and one
// stanza at a time. The fields it finds go into the escape slots
// (templates/slots.h, store_field).
#ifndef LYRAFOLD_READER_H
#define LYRAFOLD_READER_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/textfile.h"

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

// songbuf is the current song text, the lyric lines of the song read last:
// songbuf[0] is always a zero byte and the text starts at songbuf[1]; its
// lyric lines are joined by single line feeds. sbp is the stanza
// splitter's cursor, the offset in songbuf where the next stanza starts.
extern std::string songbuf;
extern size_t sbp;
// Where every line of the song text ends: the offset of each line feed in
// songbuf, then songbuf's size. get_song notes them as it reads the lines,
// so that the stanza splitter need not look for them again; the splitter
// finds them itself when they do not fit the song text (whoever fills
// songbuf another way calls reset_song first).
extern std::vector<size_t> song_ends;

// Forgets any song read before: empty song text, cursor at its start.
void reset_song();
// True when the current song text holds no lyric line.
inline bool song_empty() { return songbuf.size() <= 1; }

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
// Reads the next word separated by spaces or line feeds.
void get_word(text_in& file, std::string& buf);
// Reads the print's header and fills "%S".
void get_schedule(text_in& file);

// Reads the next song; returns its title as the print has it (in raw mode
// the text of "%T"), empty when no song is left.
const std::string& get_song(text_in& file);

// The tag word (1 to 7) that opens the line at offset at of songbuf, or 0.
int is_tag(size_t at);
// Takes the next stanza; returns its body, empty at the end of the song.
const std::string& get_stanza();
// The tag word (1 to 7) of the stanza taken last, the one its "%t" holds;
// 0 when it has none or no stanza was taken in this run.
extern int stanza_tag;

} // namespace lyrafold

#endif
