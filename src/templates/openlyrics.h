// What an OpenLyrics song is made of that the print gives otherwise: the
// names of its verses and their order, the authors one by one.
//
// Verse names: a stanza's tag word gives the letter (Verse v, Chorus c,
// Bridge b, Intro i, End e; Tag, an untagged stanza and any other word o)
// and its tag line the number ("Verse 2" is v2). A stanza whose tag line
// has no number gets the next one of its letter: one more than the last
// number of that letter so far, past every name of the song already taken
// or given by a tag line, unless a later tag line names the same words with
// a number: then it takes that one. A tag line's number that an earlier
// stanza of other words holds already is taken as no number.
//
// Repeats: a stanza with the same tag word and the same lines as an earlier
// one (and no number, or the earlier one's) is not written again; its name
// goes into the verse order again ("v1 c1 v2 c1"). A Slide continues the
// stanza before it: its lines are a further part of that verse (a Slide
// that opens a song is a stanza without a tag). A stanza without a single
// character other than spaces is left out, its tag line with it.
#ifndef LYRAFOLD_TEMPLATES_OPENLYRICS_H
#define LYRAFOLD_TEMPLATES_OPENLYRICS_H

#include <string>
#include <string_view>
#include <vector>

namespace lyrafold {

// A stanza as the print reader gives it.
struct print_stanza {
    std::string_view tag;    // the tag word as written ("Verse", "CHORUS"); empty without a tag line
    std::string_view number; // the rest of its tag line ("2", "3 (alle)", "(tous)")
    std::string_view lines;  // its lines, a line feed between them
};

// A verse to write: its name and its parts, each the lines of one stanza
// (views into the stanzas given).
struct named_verse {
    std::string name;
    std::vector<std::string_view> parts;
};

struct song_verses {
    std::vector<named_verse> verses; // each once, in the order they first come
    std::vector<std::string> order;  // the names in the order the print sings them
};

song_verses name_verses(const std::vector<print_stanza>& stanzas);

// The order as OpenLyrics' verseOrder holds it: the names, a space between.
std::string verse_order_text(const song_verses& song);

// What each stanza of a song is in its OpenLyrics verses, stanza by stanza
// as the print gives them (the stanzas name_verses took): the name of the
// verse it is (part of), whether it opens that verse or continues it (a
// Slide), whether a Slide continues it, and whether it is written at all: a
// stanza of a verse written already, and one without words, is not.
struct stanza_role {
    std::string name; // empty for a stanza without words
    bool written = false;
    bool continues = false;
    bool continued = false;
};
std::vector<stanza_role> stanza_roles(const std::vector<print_stanza>& stanzas, const song_verses& song);

// The names in a field that the print separates with ";" (the author
// field), each without the spaces around it; empty ones left out.
std::vector<std::string_view> split_names(std::string_view field);

} // namespace lyrafold

#endif
