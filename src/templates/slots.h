// The escape table: the 75 slots that hold every text of a run, and the
// calls that store into them (escape.cpp, the one writer). It knows nothing
// of expansion. (The name is the table's own: what a text mode does to a
// text for its format is "encoding" here, templates/textmode.h.)
#ifndef LYRAFOLD_TEMPLATES_SLOTS_H
#define LYRAFOLD_TEMPLATES_SLOTS_H

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "templates/textmode.h"

namespace lyrafold {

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
    slot_names = 30,     // "%N" the Names section: what "%$" puts between two names
    slot_header = 35,    // "%S" the print's header text
    slot_title = 36,     // "%T" the song's title line
    slot_copyright = 51, // "%c" left field of the line after the credit line
    slot_number = 62,    // "%n" the rest of a stanza's tag line
    slot_stanzas = 67,   // "%s" when it is not the stanza loop
    slot_tag = 68,       // "%t" the stanza's tag word as written
    slot_body = 74,      // "%z" the stanza body
};

// Slot n (1 to 74) is addressed in a template by "%" and the character
// n + 48: "%1" is slot 1, "%A" slot 17, "%z" slot 74. Slot 0 has no code.
inline constexpr int code_offset = 48;

// The slot a code character addresses, or -1 for one that addresses none
// (up to "0", or above "z", bytes 128 to 255 included).
inline int slot_of_code(char code) {
    int index = static_cast<unsigned char>(code) - code_offset;
    return index >= 1 && index < slot_count ? index : -1;
}
// The code character of slot index (1 to 74).
inline char code_of_slot(int index) { return static_cast<char>(index + code_offset); }

// The Line text until a template file sets another.
inline constexpr std::string_view line_default = "\\line\n";

// A piece's plain run of up to this many bytes is copied as this many, in
// one fixed move (the expander's, from slot_content::runs).
inline constexpr size_t run_room = 32;

// A slot's text taken apart at its codes, once, when it is first expanded:
// each piece is a plain run text[from, to) (lf: it holds a line feed) and
// the code that follows it, or the end of the text (ends). A text is
// expanded from its pieces without being searched again.
struct piece {
    size_t from, to;
    bool lf;
    bool ends;
    char code;
    // The plain run as it is written (its line feeds as CR LF), at
    // runs[run_at, run_at + run_size) of the content it was made of.
    unsigned run_at = 0, run_size = 0;
};

// A text of the text-mode language read once, a code at a time (the
// expander's, expand.cpp): the piece (the plain run before the code, and
// the code or the end of the text) and what the code reads after itself,
// up to next. field is the loop letter after "%#" and
// "%/", the field after "%*" and "%+" (0 for none), test the kind of the
// test after "%{" (0 for none: the "%{" writes nothing) with its argument,
// and repeat the character "%*" repeats, text[repeat, repeat + repeat_size).
// jump is where the text goes on when the code skips a branch: the test of
// a "%{" false (to_else: it lands after a "%|" of its own), or a "%|" after
// its branch was written.
struct step : piece {
    size_t next;
    size_t repeat, repeat_size;
    size_t jump;
    int arg;
    char field;
    unsigned char test;
    bool negated, to_else;
};

// A slot's text and its pieces, which belong together: the expander makes
// the pieces when it first expands the text (cut says they are made), and
// every store drops them with the text they were made of.
struct slot_content {
    std::string text;
    std::vector<piece> pieces;
    bool cut = false;
    // The plain runs of the pieces and the steps as they are written, one
    // after the other, made with them, and run_room bytes after the last,
    // so that a short run is copied as run_room bytes in one fixed move.
    std::string runs;
    // The pieces hold a code of the text-mode language (%{, %# ...): the
    // text is expanded by that language's reader, in a text mode only,
    // from its steps when they could be made (stepped).
    bool decides = false;
    std::vector<step> steps;
    bool stepped = false;
    // The text is lines taken from the print, stored for a text mode: it
    // is written as it is, with the Line slot expanded between every two
    // of its lines (close_lines), and never searched for codes; breaks is
    // the number of its line feeds.
    bool lines = false;
    size_t breaks = 0;
    // How many expansions under way are writing this content (see
    // hold_content), and whether its slot has let it go meanwhile.
    int holds = 0;
    bool replaced = false;
    // Made in the table's block of first contents (escape_table::first),
    // not by new of its own.
    bool in_block = false;
};

// How a slot's content is ended by its owner: deleted, or for one of the
// table's first contents ended in place, its block freed with the table.
// A content made by new (std::make_unique) is handed over as it is.
struct content_end {
    content_end() = default;
    content_end(std::default_delete<slot_content>) {}
    void operator()(slot_content* content) const {
        if (content->in_block) content->~slot_content();
        else delete content;
    }
};
using content_ptr = std::unique_ptr<slot_content, content_end>;

// One slot: its content and what is known of its text. Every slot owns its
// content. A store never overwrites or frees a content that an expansion
// holds: the slot gets a new one, and the old one lives on until its last
// holder lets it go. A content that nobody holds is overwritten in place.
// Only the calls below write a slot, and each leaves the record true for
// the text it holds.
struct escape_slot {
    content_ptr content;
    // Whether the text holds a percent sign (a text without one is written
    // as it is, with no expansion) and whether it holds a line feed (a text
    // without one needs no line-end translation either).
    bool has_code = false;
    bool has_lf = false;
    // How many times the slot was given a text: a cache made of its text
    // holds while the count stays the same.
    unsigned long long writes = 0;
};
// The table of one run: its slots, and the contents that their slots
// replaced while an expansion held them (each freed when its last holder
// lets it go). Made with every slot empty but the Line slot, which holds
// its default.
struct escape_table {
    // The slots' first contents, made in one block (75 allocations were
    // most of a small run's making of the table); each still belongs to its
    // slot, which ends it, and the block goes after every slot.
    struct content_room {
        alignas(slot_content) unsigned char bytes[sizeof(slot_content)];
    };
    std::unique_ptr<content_room[]> first;
    std::array<escape_slot, slot_count> slots;
    std::vector<content_ptr> replaced;

    escape_table();
    escape_table(const escape_table&) = delete;
    escape_table& operator=(const escape_table&) = delete;
    escape_slot& operator[](int index) { return slots[static_cast<size_t>(index)]; }
    const escape_slot& operator[](int index) const { return slots[static_cast<size_t>(index)]; }
    // The text a slot holds now.
    const std::string& text(int index) const { return slots[static_cast<size_t>(index)].content->text; }
};

struct run_state;

// The stanza tag words; tag k (1 to 7) owns slot k.
inline constexpr int tag_count = 7;
extern const std::array<std::string_view, tag_count> tags;
// The tag of "Chorus", which a print gives again after every verse.
inline constexpr int tag_chorus = 2;

// Replaces the text of a slot with a copy of text; returns the stored copy.
// text may lie in the slot's own current text.
const std::string& store_escape(escape_table& table, int index, std::string_view text);
// The same for a text the caller writes itself: open_escape gives the slot
// a string of size bytes to be overwritten at once (never one that an
// expansion holds), close_escape then takes it as the slot's text. In
// between the slot counts as holding codes and line feeds.
std::string& open_escape(escape_table& table, int index, size_t size);
const std::string& close_escape(escape_table& table, int index);
// Holding: the content of a slot, kept whole (text and pieces) for an
// expansion that writes it, whatever is stored in the slot meanwhile, until
// the expansion lets it go again.
inline slot_content& hold_content(escape_table& table, int index) {
    slot_content& content = *table[index].content;
    ++content.holds;
    return content;
}
void free_replaced(escape_table& table, slot_content& content);
inline void let_go(escape_table& table, slot_content& content) {
    if (--content.holds == 0 && content.replaced) free_replaced(table, content);
}

// A text of the print stored as data for the run's text mode: encoded
// (add_encoded) and never expanded, whatever it holds. Sets r.left_out when
// control characters were left out.
const std::string& store_data(run_state& r, int index, std::string_view text);
// The same for a text that is part of one line of the print (it holds no
// line feed): a title, a credit field, the rest of a tag line.
const std::string& store_data_line(run_state& r, int index, std::string_view text);
// The same for a text of the letters A to Z and a to z and the digits 0 to
// 9 alone (a stanza's tag word, the number after it), which every mode
// gives as they are: stored without encoding.
const std::string& store_letters(escape_table& table, int index, std::string_view text);
// Ends a text written between open_escape and here as lines of data, each
// encoded already and ended by a line feed but the last (breaks: how many
// line feeds the text holds, 0 for a text of one line): the slot is then
// written with the Line slot expanded in place of each line feed.
const std::string& close_lines(escape_table& table, int index, size_t breaks);

} // namespace lyrafold

#endif
