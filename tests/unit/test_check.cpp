// The template checker: each finding at its place, and templates that must
// give none.
#include "support.h"
#include "platform/textfile.h"
#include "templates/check.h"

namespace lyrafold::test {
namespace {

// A whole small template around one section's text, for the cases that
// are about a code in Song.
std::string with_song(std::string_view song, std::string_view mode = "%!text text\n") {
    return std::string(mode) + "%Schedule\n%C\n%\\\n%Song\n" + std::string(song) + "\n%\\\n%Stanza\n%z\n%\\\n";
}

// One template and one finding it must give. The file is a std::string since many cases build
// theirs by concatenation; the other texts are literals, which outlive the table.
struct finding_case {
    const char* what;
    std::string file;
    size_t line, column;
    // Being only a part, it leaves the rest of the wording free to change; the test of whole
    // messages further down pins some of them exactly.
    const char* says; // a part of the message
};

TEST(Check, Findings) {
    // A construct's fault is placed at the code that causes it, not at the construct's start: in
    // "%{A a%|b%|c%}" the second %| is at column 9, while the message names column 1, where the %{
    // opened. For a construct that is not closed, the place is the opening %{ itself.
    const finding_case cases[] = {
        {"a code that addresses nothing", with_song("%T %Q"), 6, 4, "%Q addresses nothing"},
        {"a tag section that is missing", with_song("%2"), 6, 1, "no Chorus section"},
        {"an always empty slot", with_song("%T%9"), 6, 3, "%9 always writes nothing"},
        {"a code that is none", with_song("%T% x"), 6, 3, "followed by a space is no code"},
        {"a misspelt Song", "%!text text\n%Schedule\n%C\n%\\\n%Sng\n%T\n%\\\n", 5, 1, "did you mean Song?"},
        {"the loop without Song", "%!text text\n%Schedule\n%C\n%\\\n%Sng\n%T\n%\\\n", 3, 1, "no Song section"},
        {"a trailing space", "%!text text\n%Schedule\n%C\n%\\\n%Song \n%T\n%\\\n", 5, 1, "(spaces count"},
        {"a misspelt free name", "%!text text\n%Schedule\n%C\n%\\\n%Song\n%s\n%\\\n%Chrous\n%z\n%\\\n%Stanza\n%z\n%\\\n",
         8, 1, "did you mean Chorus?"},
        {"a name of no section", "%Schedule\nx\n%\\\n%1st verse\nx\n%\\\n", 4, 1, "is no section"},
        {"the terminator it leaves behind", "%Schedule\nx\n%\\\n%1st verse\nx\n%\\\n", 6, 1, "outside any section"},
        {"a section that runs on", "%!text text\n%Schedule\n%C\n%\\\n%Song\n%T\n%Stanza\n%z\n%\\\n", 5, 1,
         "no terminator line %\\ before line 7"},
        {"a section that runs to the end", "%Schedule\nx\n%Heading style\ny\n", 1, 1,
         "no terminator line %\\ before line 3"},
        {"a section given twice", "%Schedule\nx\n%\\\n%schedule\ny\n%\\\n", 4, 1, "second time (first at line 1)"},
        {"a lone % ends a text", with_song("%T\n%"), 7, 1, "a lone % ends the text"},
        {"a % before a line feed", with_song("%T%\nx"), 6, 3, "line feed both vanish"},
        {"a song field outside the songs", "%Schedule\n%T %C\n%\\\n%Song\nx\n%\\\n", 2, 1, "%T (the song's title)"},
        {"through a free section", "%Schedule\n%F%C\n%\\\n%Song\n%F\n%\\\n%Footer\n%A\n%\\\n", 8, 1,
         "section Footer is written outside the song loop"},
        {"a stanza field in Song", with_song("%T %z %s"), 6, 4, "%z (the stanza's lines) is the stanza's"},
        {"the stanza loop outside the songs", "%Schedule\n%s%C\n%\\\n%Song\nx\n%\\\n", 2, 1, "%s outside the songs"},
        {"%C inside the songs", with_song("%T %C"), 6, 4, "inside the songs it is no loop"},
        {"a section inside itself", "%Schedule\n%C%H\n%\\\n%Song\nx\n%\\\n%Head\n%H\n%\\\n", 8, 1, "inside itself"},
        {"a section the print overwrites", with_song("%T") + "%Title\nx\n%\\\n", 11, 1, "which the print overwrites"},
        {"a %!text word of no mode", "%!text markdown\n%Schedule\nx\n%\\\n", 1, 8, "\"markdown\" is none of"},
        {"a %!text without a word", "%!text\n%Schedule\nx\n%\\\n", 1, 7, "names no text mode"},
        {"RTF without a mode", "%Schedule\n{\\rtf1 %C}\n%\\\n%Song\nx\n%\\\n", 2, 1, "add a line %!text rtf"},
        {"HTML without a mode", "%Schedule\nx<HTML>%C\n%\\\n%Song\nx\n%\\\n", 2, 2, "add a line %!text html"},
        {"no Schedule", "%Song\nx\n%\\\n", 1, 1, "no Schedule section"},
        // The text-mode constructs.
        {"a construct in a raw template", with_song("%T%{A x%}", ""), 5, 3, "works only in a template that declares"},
        {"an unused character", with_song("%T%&"), 6, 3, "%& is no code"},
        {"%{ not closed", with_song("%{A x"), 6, 1, "not closed"},
        {"%} closing nothing", with_song("%T%}"), 6, 3, "closes no %{"},
        {"%| outside", with_song("%T%|"), 6, 3, "outside any %{"},
        {"a second %|", with_song("%{A a%|b%|c%}"), 6, 9, "a second %| in the %{ of line 6, column 1"},
        {"a test of a loop", with_song("%{C x%}"), 6, 1, "%{(C and %{)C test"},
        {"a test of nothing", with_song("%{% x%}"), 6, 1, "needs a test"},
        {"a first of nothing", with_song("%{(x y%}"), 6, 1, "needs C (the songs) or s"},
        {"an unknown tag word", with_song("%{~Refrain x%}"), 6, 1, "needs a tag word"},
        {"a number of nothing", with_song("%#x"), 6, 1, "%# needs C"},
        {"a length of no field", with_song("%*B-"), 6, 1, "needs a field of the print"},
        {"a length without its character", with_song("%T%*T"), 6, 3, "needs the character to repeat"},
        {"a test of a missing section", with_song("%{Q x%}"), 6, 1, "%{Q addresses nothing"},
        {"the song's number outside", "%!text text\n%Schedule\n%#C%C\n%\\\n%Song\nx\n%\\\n", 3, 1, "%#C is the song's"},
        {"the first song outside", "%!text text\n%Schedule\n%{(Cx%}%C\n%\\\n%Song\nx\n%\\\n", 3, 1, "%{(C is the song's"},
        {"the stanza's number in Song", with_song("%#s%s"), 6, 1, "%#s is the stanza's"},
        {"a tag test in Song", with_song("%{!~Chorus x%}%s"), 6, 1, "%{!~Chorus is the stanza's"},
        {"a ditto outside a Slide", with_song("%s") + "%Verse\n%\"\n%\\\n", 12, 1, "writes nothing here"},
    };
    for (const finding_case& c : cases) {
        std::vector<finding> found = check_template(c.file);
        bool hit = false;
        // Line, column and text must all match in the same finding; the right message at a wrong
        // place is no hit.
        for (const finding& f : found)
            if (f.line == c.line && f.column == c.column && f.what.find(c.says) != std::string::npos) hit = true;
        // An EXPECT, not an ASSERT, so one failing case doesn't hide those after it. The message
        // lists all that was found, which shows whether the place or the wording differs.
        EXPECT_TRUE(hit) << c.what << ": got\n" << format_findings("t", found);
    }
}

// The messages of the walk through the loops, whole: a code of a loop's
// (with and without a field) outside it, the stanza loop out of place or
// with nothing to write, a code of no section in each of its wordings, a
// section inside itself.
TEST(Check, TheWalksMessagesWhole) {
    const std::string file = "%!text text\n%Schedule\n%#C %/s %$ %T %z %\" %s %C\n%\\\n"
                             "%Song\n%C %Q %2 %H %s\n%\\\n%Head\n%H\n%\\\n";
    const std::string outside = " is written outside the ";
    EXPECT_EQ(format_findings("t", check_template(file)),
              "t:3:1: %#C is the song's, empty here: section Schedule" + outside + "song loop\n"
              "t:3:5: %/s is the song's, empty here: section Schedule" + outside + "song loop\n"
              "t:3:9: %$ is the song's, empty here: section Schedule" + outside + "song loop\n"
              "t:3:12: %T (the song's title) is the song's, empty here: section Schedule" + outside + "song loop\n"
              "t:3:15: %z (the stanza's lines) is the stanza's, empty here: section Schedule" + outside +
                  "stanza loop\n"
              "t:3:18: %\" is the stanza's, empty here: section Schedule" + outside + "stanza loop\n"
              "t:3:21: %s outside the songs: the stanza loop belongs in Song (here it writes what the last song "
              "left)\n"
              "t:6:1: %C addresses nothing: inside the songs it is no loop but the section whose name begins with "
              "C, and there is none\n"
              "t:6:4: %Q addresses nothing: no section's name begins with Q\n"
              "t:6:7: %2 addresses nothing: the template has no Chorus section\n"
              "t:6:13: %s writes a stanza section for every stanza, and there is none (Stanza, Verse, ...)\n"
              "t:9:1: %H writes section H inside itself: the run skips it with a warning (a template loop)\n");
}

// Guards against false alarms: a single finding of any kind fails the case.
TEST(Check, NothingToReport) {
    // Each pair is a label and a template. In the case of the loops' own slots, %C within Song
    // means the section Credits, and %s within Stanza means "stanza part", so neither is a
    // misplaced loop.
    const std::pair<const char*, std::string> cases[] = {
        {"every field where it is filled",
         "%!text rtf\n%Schedule\n{\\rtf1 %S %C}\n%\\\n%Song\n%T %A %L %c %F %s\n%\\\n%Fine\n%T\n%\\\n"
         "%Stanza\n%t %n %z\n%\\\n%Verse\n%2\n%\\\n%Chorus\n%z\n%\\\n"},
        {"the loops' own slots inside them", "%Schedule\n%C\n%\\\n%Song\n%C%s\n%\\\n%Credits\nc\n%\\\n"
                                             "%Stanza\n%s\n%\\\n%stanza part\nz\n%\\\n"},
        {"%% and the Line default", "%Schedule\n100%% %<\n%\\\n"},
        
        {"the last section may end with the file", "%Schedule\n%C\n%\\\n%Song\nx\n"},
        {"other %! lines", "%!comment\n%Schedule\nx\n%\\\n"},
        {"every construct where it belongs",
         with_song("%{!(C\n%}%#C/%/C %+T %*T= %{A%{L%A, %L%|%A%}%} %/s %s%{)C last%}") + "%Slide\n%\"\n%\\\n"
                   "%Chorus\n%#s %{(s first%}%{)s last%} %~ %{~chorus c%|n%} %*t\xE2\x94\x80 %z\n%\\\n"},
        {"a raw template's codes", "%Schedule\n%S%C\n%\\\n%Song\n%T %A%s\n%\\\n%Verse\n%t %n %z\n%\\\n"},
    };
    // Comparing the formatted text with an empty string, rather than testing for an empty list,
    // makes a failure print the unwanted findings.
    for (const auto& [what, file] : cases)
        EXPECT_EQ(format_findings("t", check_template(file)), "") << what;
}

// A column counts characters, and a carriage return before a line feed is
// no part of the line.
TEST(Check, PlacesInTheFile) {
    std::vector<finding> found = check_file_bytes("%!text text\r\n%Schedule\r\n\xC3\xA9\xC3\xA9%Q%C\r\n%\\\r\n%Song\r\nx\r\n%\\\r\n");
    // Stops the test unless there is exactly one finding, so the carriage returns at the line ends
    // must not cause any of their own.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(format_findings("f.dat", found), "f.dat:3:3: %Q addresses nothing: no section's name begins with Q\n");
}

// A file's bytes are checked as the template reader reads them: only a
// carriage return before a line feed is dropped, at the file's end and
// in a run of them too.
TEST(Check, CarriageReturnsAsTheReaderReadsThem) {
    // Gives the text as the template reader's own get_char delivers it, to serve as the reference.
    auto as_read = [](std::string_view bytes) {
        text_in file;
        open_in_memory(file, bytes);
        std::string text;
        // The character stays an int until it has been compared with end_of_file, and only then is
        // narrowed to a char.
        for (int c; (c = get_char(file)) != end_of_file;) text += static_cast<char>(c);
        return text;
    };
    // Between them these have a carriage return at the start of a line, within one, at the very
    // end of the file and in runs. Of "\r\r\r\n" only the last carriage return goes, so two stay
    // in the text.
    const std::string_view files[] = {
        "%Schedule\r\n%Q\r\n%\\\r\n",
        "%Schedule\r\r\n%Q\r\r\n%\\\r",
        "%Schedule\rx %Q\r\n\r\r\r\n%Q\r",
        "\r\n\r%Schedule\n%Q%Q\r\n%\\\r\n\r",
        "%Schedule\n\xC3\xA9\r%Q\n%\\",
    };
    for (std::string_view bytes : files) {
        std::string read = as_read(bytes);
        // The left side drops carriage returns itself, the right side gets text that the reader
        // has already been through. Both use the name "t", so only the findings can differ.
        // PrintToString escapes the control characters, which would be invisible in a failure
        // message otherwise.
        EXPECT_EQ(format_findings("t", check_file_bytes(bytes)), format_findings("t", check_template(read)))
            << testing::PrintToString(std::string(bytes));
        // Two empty results would compare equal and prove nothing, so every file here must have at
        // least one finding, such as a %Q with no section to address.
        EXPECT_FALSE(check_template(read).empty());
    }
}

} // namespace
} // namespace lyrafold::test
