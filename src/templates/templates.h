// The template engine: the template file reader, the expander with its
// song and stanza loops, and the stores of what the print readers found,
// over the escape table of templates/slots.h.
#ifndef LYRAFOLD_TEMPLATES_H
#define LYRAFOLD_TEMPLATES_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/textfile.h"
#include "templates/slots.h"

namespace lyrafold {

struct run_state;
struct stanza;

// Reads the whole template file into the slots and sets r.mode.
void get_template(run_state& r, text_in& file);
// Reads the rest of the current line (its line feed consumed, not kept).
void get_tname(text_in& file, std::string& buf);
// Reads one section body up to its terminator line "%\".
void get_escape(text_in& file, std::string& buf);
// The slot a section name selects, or -1 when the section is ignored.
int select_slot(std::string_view name);
// The argument of a "%!" header line whose name (the line after its "%")
// is word, letter case aside, alone or followed by a space or a tab: the
// rest of the line, from its first character that is none of skip up to
// its last that is no space, tab or carriage return (empty, just after
// word, when there is none). False, arg untouched, for any other name.
bool header_argument(std::string_view name, std::string_view word, std::string_view skip, std::string_view& arg);

// Codes can multiply: a slot that names the next one twice, thirty levels
// deep, expands a thousand million times, and if none of them writes
// anything the run never visibly ends. So expansion is paid for from a
// credit (expand.cpp), which a run starts with.
inline constexpr long long credit_start = 1 << 16;

// Expands the Schedule template into out; the loops read the print in.
// False when the expansion had to be stopped because its codes multiply
// without end (the fatal message is written then).
bool put_schedule(run_state& r, text_out& out, text_in& in);
// The same for a template with "%!song-files": the Song section once for
// every song with lyrics, each into a text of its own (run.h, song_file).
struct song_file;
bool put_song_files(run_state& r, text_in& in, std::vector<song_file>& files, size_t& songs);
// The song codes of a text mode (verses.cpp), which address no slot: "%-"
// the stanza's verse name, "%," the song's verse order, "%$" the names of
// the author field with the Names section between two, "%0" the program
// and its version, "%!" the run's time. Any other code writes nothing.
void put_song_code(run_state& r, text_out& out, char code, text_in& in);
// The verse tests after "%{" ("&" the stanza is written, "'" it continues
// the verse before, "." a Slide continues it), false outside the stanzas.
inline bool is_verse_test(char c) { return c == '&' || c == '\'' || c == '.'; }
bool verse_test(run_state& r, char test);
// Expands one text into out.
void put_text(run_state& r, text_out& out, std::string_view text, text_in& in);

// The last chorus of a text mode as it was encoded: a print gives the
// chorus again after every verse, and each time it is the same lines. A
// pure cache: it holds the lines as the print has them and what
// add_encoded_lines made of them in that mode.
struct kept_chorus {
    std::string lines, body;
    bool dropped = false;
};
// The Line text with CR LF line ends, as it was last copied between the
// lines of a text-mode body, made once while the Line slot is not written
// again: of is the slot's count of writes it was made at (0: not made).
struct kept_line {
    std::string out;
    unsigned long long of = 0;
};

// What the print readers found, stored into the slots (fields.cpp), each
// store as the print's field wants it: the header ("%S"), a song's fields
// ("%T", "%A", "%L", "%c"), a stanza's tag word, number and body ("%t",
// "%n", "%z", the body with the Line text between its lines).
void store_header(run_state& r);
void store_song(run_state& r);
void store_stanza(run_state& r, const stanza& taken);
// Writes the warning that the stores since store_header or store_song left
// out control characters, naming what (the header, or a song's title, in
// quotes), and forgets them.
void report_left_out(run_state& r, std::string_view what, bool quoted);

} // namespace lyrafold

#endif
