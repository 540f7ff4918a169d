/*
 * Turns short stanza lists into verse names, a verse order and a role for each stanza, and
 * compares them as compact text. Two helpers do the flattening: one prints the named verses with
 * their order, the other feeds those same verses back in to get the roles, so a naming error can
 * show up in both tables. Both tables use one case type, and each row stands alone with no state
 * carried over. A last test splits an author field into names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "templates/openlyrics.h"

namespace lyrafold::test {
namespace {

// A song's verses in short: each "name=part|part", a space between them,
// then " / " and the verse order.
std::string named(const std::vector<print_stanza>& stanzas) {
    song_verses song = name_verses(stanzas);
    std::string text;
    for (const named_verse& v : song.verses) {
        text += v.name + "=";
        // The bar goes before every part but the first, so a verse with one Slide reads "v1=a|a2"
        // and a Slide that was lost would read "v1=a".
        for (size_t i = 0; i < v.parts.size(); ++i) text += (i ? "|" : "") + std::string(v.parts[i]);
        text += " ";
    }
    // The slash is written even when there are no verses, which is why an empty song is expected
    // as "/ ".
    return text + "/ " + verse_order_text(song);
}

struct song_case {
    const char* what;
    std::vector<print_stanza> stanzas;
    // Holds the expected text in the notation of whichever helper the test calls, named() or
    // roles(); the two are not interchangeable.
    const char* verses;
};

TEST(OpenLyrics, VerseNamesAndOrder) {
    // Numbers given by tag lines are reserved before free ones are handed out. With Verse 1 "a",
    // Verse 1 "b", Verse 2 "c", the second stanza cannot take 1 or 2 and becomes v3, so the order
    // is v1 v3 v2. A repeat is judged with its Slides: "c" plus "c2" matches c1 again, while "c"
    // plus "x" becomes c2.
    const song_case cases[] = {
        {"a chorus sung three times is written once",
         {{"Verse", "1", "a"}, {"Chorus", "", "c"}, {"Verse", "2", "b"}, {"Chorus", "", "c"},
          {"Verse", "3", "d"}, {"Chorus", "(all)", "c"}},
         "v1=a c1=c v2=b v3=d / v1 c1 v2 c1 v3 c1"},
        {"each letter numbered in order where the tag line has no number",
         {{"Verse", "", "a"}, {"Verse", "", "b"}, {"Bridge", "", "x"}, {"Intro", "", "i"},
          {"End", "", "e"}, {"Chorus", "", "c"}, {"Chorus", "", "c\nshort"}},
         "v1=a v2=b b1=x i1=i e1=e c1=c c2=c\nshort / v1 v2 b1 i1 e1 c1 c2"},
        {"Tag, no tag and a word of no kind share o",
         {{"", "", "before"}, {"Tag", "", "t"}, {"Coda", "", "z"}, {"Tag", "", "t"}},
         "o1=before o2=t o3=z / o1 o2 o3 o2"},
        {"the number is the tag line's first digits",
         {{"Verse", "3 (alle)", "a"}, {"Verse", "007", "b"}, {"Chorus", "(tous)", "c"}, {"Verse", "0", "z"}},
         "v3=a v7=b c1=c v8=z / v3 v7 c1 v8"},
        {"a number a later tag line gives is kept free for it",
         {{"Verse", "", "a"}, {"Verse", "1", "b"}, {"Verse", "", "c"}},
         "v2=a v1=b v3=c / v2 v1 v3"},
        {"one number given to two stanzas of other words",
         {{"Verse", "1", "a"}, {"Verse", "1", "b"}, {"Verse", "2", "c"}},
         "v1=a v3=b v2=c / v1 v3 v2"},
        {"same words under another number or another word are no repeat",
         {{"Verse", "1", "a"}, {"Verse", "2", "a"}, {"Chorus", "", "a"}, {"chorus", "1", "a"}, {"CHORUS", "", "a"}},
         "v1=a v2=a c1=a / v1 v2 c1 c1 c1"},
        {"a Slide continues the stanza before it",
         {{"Verse", "1", "a"}, {"Slide", "", "a2"}, {"Chorus", "", "c"}, {"Slide", "", "c2"},
          {"Verse", "2", "b"}, {"Chorus", "", "c"}, {"Slide", "", "c2"}, {"Chorus", "", "c"}, {"Slide", "", "x"}},
         "v1=a|a2 c1=c|c2 v2=b c2=c|x / v1 c1 v2 c1 c2"},
        {"a Slide that opens the song",
         {{"Slide", "", "s"}, {"Verse", "", "a"}},
         "o1=s v1=a / o1 v1"},
        {"stanzas without words are left out",
         {{"Verse", "1", ""}, {"Chorus", "", "  \n "}, {"Verse", "2", "b"}, {"Slide", "", " "}},
         "v2=b / v2"},
        {"no stanza at all", {}, "/ "},
    };
    for (const song_case& c : cases) EXPECT_EQ(named(c.stanzas), c.verses) << c.what;
}

// Each stanza's role in short: its verse's name, then + written, > it goes
// on with the verse before, < a Slide goes on with it; "-" for a stanza
// without words.
std::string roles(const std::vector<print_stanza>& stanzas) {
    std::string text;
    // There is one role for each stanza, wordless ones too, so the output can be matched to the
    // input by position.
    for (const stanza_role& r : stanza_roles(stanzas, name_verses(stanzas))) {
        // Testing for empty text is enough to place the spaces, because each role adds at least
        // "-".
        if (!text.empty()) text += ' ';
        text += r.name.empty() ? "-" : r.name;
        if (r.written) text += '+';
        if (r.continues) text += '>';
        if (r.continued) text += '<';
    }
    return text;
}

TEST(OpenLyrics, StanzaRoles) {
    // In the first row the second chorus and its Slide read "c1< c1>": they lose the "+" as
    // repeats but keep the marks that join them.
    const song_case cases[] = {
        {"a repeat and its Slides are not written",
         {{"Verse", "1", "a"}, {"Chorus", "", "c"}, {"Slide", "", "c2"}, {"Verse", "2", "b"}, {"Chorus", "", "c"},
          {"Slide", "", "c2"}},
         "v1+ c1+< c1+> v2+ c1< c1>"},
        {"two Slides: the middle one goes on and is gone on with",
         {{"Verse", "", "a"}, {"Slide", "", "b"}, {"Slide", "", "c"}}, "v1+< v1+>< v1+>"},
        {"a stanza without words between a stanza and its Slide",
         {{"Verse", "", "a"}, {"Chorus", "", " "}, {"Slide", "", "b"}}, "v1+< - v1+>"},
        {"a Slide that opens the song opens its verse", {{"Slide", "", "s"}, {"Slide", "", "t"}}, "o1+< o1+>"},
        {"a chorus with other words is written", {{"Chorus", "", "c"}, {"Chorus", "", "d"}}, "c1+ c2+"},
    };
    for (const song_case& c : cases) EXPECT_EQ(roles(c.stanzas), c.verses) << c.what;
}

TEST(OpenLyrics, AuthorsAreTheNamesBetweenSemicolons) {
    // Only a semicolon separates names, so "Mason & Webb" stays whole. Blanks around a name are
    // trimmed and empty pieces dropped: " a ;; b;" gives "a" and "b".
    const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
        {"Johannes Daniel Falk; Sicilian melody", {"Johannes Daniel Falk", "Sicilian melody"}},
        {"William Walsham How; Mason & Webb", {"William Walsham How", "Mason & Webb"}},
        {"Martin Luther", {"Martin Luther"}},
        {" a ;; b;", {"a", "b"}},
        {" ; ", {}},
        {"", {}},
    };
    for (const auto& [field, names] : cases) EXPECT_EQ(split_names(field), names) << field;
}

} // namespace
} // namespace lyrafold::test
