// The text-mode language in the expander: conditional text, the loops'
// numbers and first/last, the stanza a Slide is set as, a field's length
// as a run of a character and a field in capitals; and the checker reading
// the same texts the same way.
#include "support.h"
#include "templates/check.h"
#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace lyrafold::test {
namespace {

// Two songs: the first with credits, a verse, a chorus and a Slide; the
// second one untagged stanza without credits.
const std::string two =
    "Schedule Detail for Service on Sunday, 10 January 2027, Feast.\n\n"
    "Be Thou\nVerse 1\nbe thou\nChorus\nnaught be\nSlide\nthou my best\n\n"
    "Dallan Forgaill                          Public Domain\nTranslated 1905                          Song 1 of 2\n\n"
    "Amazing\namazing grace\nthat saved\n\nPublic Domain\nSong 2 of 2\n";

// A template of mode text around a Song section and a Stanza section.
std::string song_file(std::string_view song, std::string_view stanza = "%z", std::string_view more = "") {
    return "%!text text\n%Schedule\n%C\n%\\\n%Song\n" + std::string(song) + "\n\n%\\\n%Stanza\n" + std::string(stanza) +
           "\n%\\\n%Line\n/\n%\\\n" + std::string(more);
}

struct decide_case {
    const char* what;
    std::string file;
    std::string output; // LF line ends
    std::string warnings = "Be Thou\nAmazing\n";
};

void run_table(const std::vector<decide_case>& cases, const std::string& print = two) {
    for (const decide_case& c : cases) {
        testing::internal::CaptureStderr();
        std::string out = convert_lf(c.file, print);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.what;
        EXPECT_EQ(out, c.output) << c.what;
    }
}

TEST(Decide, ConditionalText) {
    run_table({
        {"shown when there", song_file("%{A[%A]%}."), "[Dallan Forgaill].\n.\n"},
        {"turned round", song_file("%{!A-%}."), ".\n-.\n"},
        {"else branch", song_file("%{L(%L)%|none%}"), "(Public Domain)\nnone\n"},
        {"nested", song_file("%{T%{A%A, %L%|%T%}%}"), "Dallan Forgaill, Public Domain\nAmazing\n"},
        {"nested in a skipped branch", song_file("%{A%{T<%|>%}%|x%{T<%|>%}%}"), "<\nx<\n"},
        {"a second %| writes nothing", song_file("%{A a%|b%|c%}."), " a.\nbc.\n"},
        {"%| and %} closing nothing", song_file("a%|b%}c"), "abc\nabc\n"},
        {"left open: runs to the text's end", song_file("%{A x"), " x\n"},
        {"a test of a section's text, unexpanded", song_file("%{F[%F]%}", "%z", "%Fill\n%A\n%\\\n"),
         "[Dallan Forgaill]\n[]\n"},
        {"a test of the loop letters is none", song_file("%{C%}%{s%}."), "Cs.\nCs.\n"},
        {"no tag word", song_file("%{~Foo x%}"), "~Foo x\n~Foo x\n"},
        // The skipped branch knows "%*"'s character: the "%" repeated is no
        // code, and the "%}" after it closes.
        {"a skipped %* keeps its character", song_file("%{!T%*T%}x%}."), ".\n.\n"},
        {"a skipped branch runs no loop and spends nothing",
         song_file("%{!T%B%}ok", "%z", "%B\n%B\n%\\\n"), "ok\nok\n"},
        {"in Schedule", "%!text text\n%Schedule\n%{S<%S>%}%{!T no title%}\n%\\\n", "<Sunday, 10 January 2027, Feast> no title",
         ""},
    });
}

// A text is read into its steps once and expanded from them, but a long one
// is read as it is written: both ways write the same. Each text is given
// again with a long plain run after it, past the length of a stepped text,
// and must write the same with the run where the text put it.
TEST(Decide, LongTextsWriteAsStepped) {
    const std::string run(5000, '.');
    const char* songs[] = {
        "%{A[%A]%}.",
        "%{T%{A%A, %L%|%T%}%}",
        "%{A%{T<%|>%}%|x%{T<%|>%}%}",
        "%{A a%|b%|c%}.",
        "%{T%{!A x%|y%|z%}w%|v%}",
        "a%|b%}c",
        "%{A x",
        "%{!T%*T%}x%}.",
        "%{~Foo x%}%*Q.%+z.%#x%{(x%}",
        "%{!(C--%}%#C/%/C%{)C last%}%+T%*T=%{L%%}%%%|%}",
        "%s",
    };
    for (const char* song : songs) {
        testing::internal::CaptureStderr();
        std::string stepped = convert_lf(song_file(song, "%{(s<%|>%}%z%{!)s,%}"), two);
        std::string messages = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        std::string read = convert_lf(song_file(song + run, "%{(s<%|>%}%z%{!)s,%}" + run), two);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), messages) << song;
        for (size_t at; (at = read.find(run)) != std::string::npos;) read.erase(at, run.size());
        EXPECT_EQ(read, stepped) << song;
    }
}

TEST(Decide, RawTemplatesKeepTheOldCodes) {
    // "%{" "%}" "%#" drop their two characters and the rest is plain text.
    run_table({{"raw", "%Schedule\n%C\n%\\\n%Song\n%{A x%}%#C%*T-%+T%~%\"\n%\\\n", "A xCT-TA xCT-T"}});
}

TEST(Decide, NumbersAndFirstLast) {
    run_table({
        {"song numbers and N before the first song",
         "%!text text\n%Schedule\n%/C:%C%#C\n%\\\n%Song\n%#C/%/C%{(C first%}%{)C last%}\n%\\\n", "2:1/2 first2/2 last"},
        {"stanza numbers", song_file("%/s %s", "%#s/%/s%{(s F%}%{)s L%}"), "3 1/3 F2/33/3 L\n1 1/1 F L\n"},
        {"empty outside their loops", song_file("%#s%s(%#s)", "%z"), "be thounaught bethou my best()\namazing grace/that saved()\n"},
        {"turned round", song_file("%{!(C--\n%}%T"), "Be Thou\n--\nAmazing\n"},
    });
    // A song without lyrics writes no Song section and takes no number.
    const std::string print = "Schedule Detail for Service on Sunday, x.\n\nNo words\n\nc\nf\n\nSecond\nla\n\nc\nf\n";
    run_table({{"songs without lyrics count for nothing", song_file("%#C/%/C %T"), "1/1 Second\n", "No words\nSecond\n"}},
              print);
}

#if !defined(_WIN32)
TEST(Decide, SongCountFromAPipe) {
    // A pipe cannot be read twice: the number of songs stays empty, and no
    // song is the last one.
    auto r = loaded(song_file("%#C/%/C%{)C last%}"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], two.data(), two.size()), static_cast<ssize_t>(two.size()));
    close(fds[1]);
    text_in in;
    in.fp = fdopen(fds[0], "rb");
    std::string result;
    text_out out;
    open_out_memory(out, &result);
    testing::internal::CaptureStderr();
    lyrafold::convert(*r, in, out);
    testing::internal::GetCapturedStderr();
    close_out(out);
    EXPECT_EQ(result, "1/\r\n2/\r\n");
}
#endif

TEST(Decide, SlideSetAsTheStanzaBefore) {
    const std::string print = "Schedule Detail for Service on Sunday, x.\n\n"
                              "One\nSlide\nopens\nchorus\nin\nSlide\nmore\nVerse 2\nv\nSlide\nvv\n\nc\nf\n";
    const std::string sections = "%Chorus\nC:%z\n%\\\n%Slide\n%\"\n%\\\n";
    run_table(
        {
            {"%\" uses the section of the stanza before", song_file("%s", "S:%z", sections),
             "S:opensC:inC:moreS:vS:vv\n", "One\n"},
            {"%~ and %{~", song_file("%s", "[%t>%~%{~chorus !%}%{~Slide s%}]"), "[Slide>Slide s][chorus>chorus !][Slide>chorus !][Verse>Verse][Slide>Verse]\n",
             "One\n"},
            {"%\" in a section that sets itself",
             song_file("%s", "%z", "%Slide\n%\"\n%\\\n%Verse\n%\"V\n%\\\n%Chorus\n%\"\n%\\\n"), "opensVV\n", 
             "One\nWarning: template loop at %\" skipped\nWarning: template loop at %\" skipped\n"},
        },
        print);
    // After an untagged stanza a Slide's set-as tag word is empty.
    run_table({{"after an untagged stanza", song_file("%s", "<%~>"), "<><>\n", "One\n"}},
              "Schedule Detail for Service on Sunday, x.\n\nOne\nplain\nSlide\nmore\n\nc\nf\n");
}

TEST(Decide, StanzaWordsOutliveTheirSong) {
    // A song's section before its stanza loop and the Schedule after the
    // song loop still see the last stanza taken, from a song the reader
    // has read past since.
    const std::string print = "Schedule Detail for Service on Sunday, x.\n\n"
                              "One\nVerse 1\nv\nChorus (all)\nc\n\nc\nf\n\n"
                              "Two\nBridge\nbbbbbbbbbbbbbbbbbbbb\n\nc\nf\n";
    run_table({{"after the song and the loop",
                "%!text text\n%Schedule\n%C=%+t%n%*t.\n%\\\n%Song\n%+t%n%*t.|%s\n%\\\n%Stanza\n%z\n%\\\n",
                "|vcCHORUS(all)......|bbbbbbbbbbbbbbbbbbbb=BRIDGE......", "One\nTwo\n"}},
              print);
}

std::string repeat(std::string_view one, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += one;
    return s;
}

TEST(Decide, LengthAndCapitals) {
    const std::string print = "Schedule Detail for Service on Sunday, x.\n\nCaf\xC3\xA9 {b}\nla\n\nc\nf\n";
    auto file = [](std::string_view mode, std::string_view song) {
        return "%!text " + std::string(mode) + "\n%Schedule\n%C\n%\\\n%Song\n" + std::string(song) + "\n%\\\n";
    };
    run_table(
        {
            {"counted in characters", file("text", "%T\n%*T-"), "Caf\xC3\xA9 {b}\n--------", "Caf\xC3\xA9 {b}\n"},
            {"a character of UTF-8", file("text", "%*T\xE2\x95\x90|"), repeat("\xE2\x95\x90", 8) + "|",
             "Caf\xC3\xA9 {b}\n"},
            {"capitals, then encoded", file("rtf", "%+T|%T"), "CAF\\u233 \\'e9 \\{B\\}|Caf\\u233 \\'e9 \\{b\\}", "Caf\xC3\xA9 {b}\n"},
            {"escaping counts nothing", file("html", "%*T."), "........", "Caf\xC3\xA9 {b}\n"},
            {"no character, no field", file("text", "%*T\n%*Q.%+z."), "\nQ.z.", "Caf\xC3\xA9 {b}\n"},
        },
        print);
}

TEST(Decide, EveryConstructPaysCredit) {
    // Each level writes the next twice, only through a conditional: 40
    // levels would write nothing a million million times.
    const std::string names = "BDEFGHIJKMNOPQRUVWXYZabdefghijklmopqruvwxy";
    std::string file = "%!text text\n%Schedule\n%{S%B%B%}\n%\\\n";
    for (size_t i = 0; i + 1 < names.size(); ++i)
        file += std::string("%") + names[i] + "\n%{S%" + names[i + 1] + "%" + names[i + 1] + "%}\n%\\\n";
    testing::internal::CaptureStderr();
    convert_lf(file, two);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal: Template codes multiply without end\n");
}

// The checker and the expander read one grammar: where the checker finds a
// construct wrong the expander writes what the guide says it writes, and
// the texts it finds right come out as they should.
TEST(Decide, CheckerAndExpanderAgree) {
    const struct {
        const char* song;
        const char* output;
        const char* finding; // a part of the checker's message, "" for none
    } cases[] = {
        {"%{A<%A>%}", "<Dallan Forgaill>\n\n", ""},
        {"%{!(C%|first%}", "first\n\n", ""},
        {"%{A a%|b%|c%}", " a\nbc\n", "a second %|"},
        {"x%}", "x\nx\n", "%} closes no %{"},
        {"x%|y", "xy\nxy\n", "%| stands outside"},
        {"%{A y", " y\n", "is not closed"},
        {"%{C%}", "C\nC\n", "tests no field"},
        {"%{(x%}", "(x\n(x\n", "needs C (the songs) or s"},
        {"%{~Foo%}", "~Foo\n~Foo\n", "needs a tag word"},
        {"%#x", "x\nx\n", "%# needs C"},
        {"%*Q.", "Q.\nQ.\n", "%* needs a field"},
        {"%*T%}x", "%%%%%%%}x\n%%%%%%%}x\n", ""},
        {"%+T%*T", "BE THOU\nAMAZING\n", "needs the character to repeat"},
    };
    for (const auto& c : cases) {
        std::string file = song_file(c.song);
        std::string found = format_findings("t", check_template(file));
        if (*c.finding) EXPECT_NE(found.find(c.finding), std::string::npos) << c.song << ": " << found;
        else EXPECT_EQ(found, "") << c.song;
        testing::internal::CaptureStderr();
        std::string out = convert_lf(file, two);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.output) << c.song;
    }
}

} // namespace
} // namespace lyrafold::test
