// The template engine: the escape table that holds every text of a run,
// the template file reader and the expander with its song and stanza loops.
#ifndef LYRAFOLD_TEMPLATES_H
#define LYRAFOLD_TEMPLATES_H

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textfile.h"

namespace lyrafold {

// Slot n (1 to 74) is addressed in a template by "%" and the character n + 48.
inline constexpr int slot_count = 75;

enum slot : int {
    slot_stanza = 0,     // template of an untagged stanza, and the fallback
    slot_verse = 1,      // slots 1 to 7: templates of the tag words
    slot_schedule = 10,  // "%:" the top template
    slot_song = 11,      // "%;" expanded once per song
    slot_line = 12,      // "%<" put between the lines of a stanza body
    slot_author = 17,    // "%A" first field of the credit line
    slot_songs = 19,     // "%C" when it is not the song loop
    slot_licence = 28,   // "%L" second field of the credit line
    slot_header = 35,    // "%S" the print's header text
    slot_title = 36,     // "%T" the song's title line
    slot_copyright = 51, // "%c" left field of the line after the credit line
    slot_number = 62,    // "%n" the rest of a stanza's tag line
    slot_stanzas = 67,   // "%s" when it is not the stanza loop
    slot_tag = 68,       // "%t" the stanza's tag word as written
    slot_body = 74,      // "%z" the stanza body
};

// The Line text until a template file sets another.
inline constexpr std::string_view line_default = "\\line\n";

// Every slot owns its text. A text is shared only with an expansion that is
// still writing it, so that storing a new text never pulls the old one from
// under its reader; a text that nobody else holds is overwritten in place.
using slot_text = std::shared_ptr<std::string>;
extern std::array<slot_text, slot_count> escape;
// Whether a slot's text holds a percent sign (a text without one is written
// as it is, with no expansion) and whether it holds a line feed (a text
// without one needs no line-end translation either). Kept by store_escape.
extern std::array<bool, slot_count> has_code;
extern std::array<bool, slot_count> has_lf;

// A slot's text taken apart at its codes, once, when it is first expanded:
// each piece is a plain run text[from, to) (lf: it holds a line feed) and
// the code that follows it, or the end of the text (ends). A text is
// expanded from its pieces without being searched again. store_escape drops
// the pieces of the text it replaces; an expansion under way holds them as
// it holds the text, so the two always belong together.
struct piece {
    size_t from, to;
    bool lf;
    bool ends;
    char code;
};
using slot_pieces = std::shared_ptr<const std::vector<piece>>;
extern std::array<slot_pieces, slot_count> pieces;

// The stanza tag words; tag k (1 to 7) owns slot k.
inline constexpr int tag_count = 7;
extern const std::array<std::string_view, tag_count> tags;

// The loop flags: set while the song loop ("%C") or the stanza loop ("%s")
// runs; the code then addresses its slot instead.
extern bool inschd;
extern bool insong;

// Gives every slot the empty text and the Line slot its default.
void init();
// Replaces the text of a slot with a copy of text; returns the stored copy.
const std::string& store_escape(int index, std::string_view text);
// The same for a text the caller writes itself: open_escape gives the slot
// a string of size bytes to be overwritten at once (never one that an
// expansion holds), close_escape then takes it as the slot's text.
std::string& open_escape(int index, size_t size);
const std::string& close_escape(int index);
// The text a slot holds now.
inline const std::string& slot_of(int index) { return *escape[index]; }

// Reads the whole template file into the slots.
void get_template(text_in& file);
// Reads the rest of the current line (its line feed consumed, not kept).
void get_tname(text_in& file, std::string& buf);
// Reads one section body up to its terminator line "%\".
void get_escape(text_in& file, std::string& buf);
// The slot a section name selects, or -1 when the section is ignored.
int select_slot(std::string_view name);

// Expands the Schedule template into out; the loops read the print in.
// False when the expansion had to be stopped because its codes multiply
// without end (the fatal message is written then).
bool put_schedule(text_out& out, text_in& in);
// Expands one text into out.
void put_text(text_out& out, std::string_view text, text_in& in);

} // namespace lyrafold

#endif
