/*
 * Checks how a print is read, layer by layer: single lines, the header, songs, then the stanzas
 * inside a song's text. Most tests walk a table of cases, feeding a print held in memory through
 * the reader and comparing what comes out; the block edge tests go through a temporary file
 * instead. State lives in a run_state, which the helpers keep from one song or stanza to the next,
 * so each song or stanza must be stored and copied out before the next is taken. Tests whose
 * result is written to stderr capture it around the call.
 */
#include "support.h"

#include <vector>

namespace lyrafold::test {
namespace {

// Reads every line of a print: each as text and what ended it.
std::vector<std::pair<std::string, line_end>> lines_of(std::string_view print) {
    // The entry ended by the end of the print is recorded too. A print that ends in a line feed
    // therefore gives one more, empty entry: "word\n" yields "word" and then "" with ended_by_eof.
    text_in f;
    open_in_memory(f, print);
    std::vector<std::pair<std::string, line_end>> lines;
    std::string buf;
    for (;;) {
        // get_line replaces what buf held, so one buffer serves for the whole print and each line
        // is copied into the list.
        line_end e = get_line(f, buf);
        lines.emplace_back(buf, e);
        if (e == ended_by_eof) return lines;
    }
}

// Up to five leading spaces are dropped from a line and the rest kept: seven before "word" leave
// two, and three alone leave an empty line. A tab is not indentation. The count starts afresh
// after a form feed as after a line feed. Only the one carriage return directly before a line feed
// belongs to the line end, so "c\r\r\n" keeps a carriage return.
TEST(Lines, IndentationAndLineEnds) {
    using L = std::vector<std::pair<std::string, line_end>>;
    // The case with a NUL byte has the s suffix because a plain literal would be cut at that byte
    // when made into a string; the reader has to carry it through as text.
    const std::pair<std::string, L> cases[] = {
        {"     word\n", {{"word", ended_by_lf}, {"", ended_by_eof}}},
        {"      word\n", {{" word", ended_by_lf}, {"", ended_by_eof}}},
        {"       word", {{"  word", ended_by_eof}}},
        {"   \n", {{"", ended_by_lf}, {"", ended_by_eof}}},
        {"        \n", {{"   ", ended_by_lf}, {"", ended_by_eof}}},
        {"\tx\n", {{"\tx", ended_by_lf}, {"", ended_by_eof}}},
        {"a\fb\n", {{"a", ended_by_ff}, {"b", ended_by_lf}, {"", ended_by_eof}}},
        {"\f   b", {{"", ended_by_ff}, {"b", ended_by_eof}}},
        {"a\r\nb\rc\r\r\n", {{"a", ended_by_lf}, {"b\rc\r", ended_by_lf}, {"", ended_by_eof}}},
        {"a\0b\xff\x1a\n"s, {{"a\0b\xff\x1a"s, ended_by_lf}, {"", ended_by_eof}}},
        {"", {{"", ended_by_eof}}},
    };
    for (const auto& [print, expected] : cases) EXPECT_EQ(lines_of(print), expected) << print;
}

TEST(Lines, LongAndShortLinesEndWhereTheirLineFeedOrFormFeedIs) {
    // Lines of every length about the sixty-four bytes looked at whole for
    // their line feed, a form feed before it, a carriage return before it
    // or not; read alone and onto the end of a text with a line feed after
    // each.
    for (size_t n = 0; n < 140; ++n) {
        for (const char* end : {"\r\n", "\n", "\f"}) {
            // The second line's length starts again from nothing at 70, so short second lines, an
            // empty one among them, also follow long first ones.
            std::string a(n, 'a'), b(n % 70, 'b');
            // The five leading spaces are all taken as indentation, so the first line read is
            // exactly a, although its bytes start five places into the print.
            std::string print = "     " + a + end + b + "\r\n" + std::string(100, 'c');
            // A carriage return and line feed together are reported just as a lone line feed is;
            // only the form feed has a result of its own.
            line_end first = end[0] == '\f' ? ended_by_ff : ended_by_lf;
            std::vector<std::pair<std::string, line_end>> expected = {
                {a, first}, {b, ended_by_lf}, {std::string(100, 'c'), ended_by_eof}};
            ASSERT_EQ(lines_of(print), expected) << n << " " << end;
            // The same print is read again from its start with the appending reader, which needs a
            // text_in of its own because lines_of used one that is gone.
            text_in f;
            open_in_memory(f, print);
            // Starting with an "x" shows that add_line_lf appends and leaves earlier text alone.
            // It adds a line feed whatever ended the line, even for a form feed or the end of the
            // print.
            std::string text = "x";
            EXPECT_EQ(add_line_lf(f, text), first);
            EXPECT_EQ(add_line_lf(f, text), ended_by_lf);
            EXPECT_EQ(add_line_lf(f, text), ended_by_eof);
            EXPECT_EQ(text, "x" + a + "\n" + b + "\n" + std::string(100, 'c') + "\n") << n << " " << end;
        }
    }
}

TEST(Lines, CarriageReturnAtABlockEdgeIsJoinedWithItsLineFeed) {
    // Files are read in blocks of 64 KiB; a CR LF split between two blocks
    // is still one line end.
    std::string path = temp_file("lyrafold-block-edge");
    // With 65535 letters the carriage return is byte 65536, the last of the first block, and its
    // line feed is the first byte of the second.
    std::string text(65535, 'a');
    text += "\r\nb\r";
    ASSERT_TRUE(write_bytes(path, text));
    text_in f;
    ASSERT_TRUE(open_in(f, path));
    std::string buf;
    EXPECT_EQ(get_line(f, buf), ended_by_lf);
    EXPECT_EQ(buf, std::string(65535, 'a'));
    // A carriage return that is the very last byte has no line feed to join, so it stays in the
    // text.
    EXPECT_EQ(get_line(f, buf), ended_by_eof);
    EXPECT_EQ(buf, "b\r");
    std::remove(path.c_str());
}

TEST(Lines, ReadAlikeWhereverABlockEdgeFalls) {
    // Indentation, CR LF, lone CRs and form feeds read from a file give the
    // same lines as from memory, whichever of their bytes opens a new block.
    const std::string tricky = "       a\r\n   \r\r\n\r\n      \fb\rc\r\n     Verse 1\f";
    std::string path = temp_file("lyrafold-block-edges");
    // The last step, where shift equals the length of tricky, makes the file exactly one block
    // long, so the end of the file falls on the edge too.
    for (size_t shift = 0; shift <= tricky.size(); ++shift) {
        // The letters and the line feed together fill 65536 - shift bytes, which puts
        // tricky[shift] first in the second block. With shift 8, for instance, 65527 letters and a
        // line feed come first, then eight bytes of tricky end the block.
        std::string text(65536 - 1 - shift, 'a');
        text += '\n';
        text += tricky;
        ASSERT_TRUE(write_bytes(path, text));
        text_in f;
        ASSERT_TRUE(open_in(f, path));
        std::vector<std::pair<std::string, line_end>> from_file;
        std::string buf;
        // The starting value only lets the loop begin. The condition is tested after the line is
        // stored, so the last line is kept here just as lines_of keeps it.
        for (line_end e = ended_by_lf; e != ended_by_eof;) {
            e = get_line(f, buf);
            from_file.emplace_back(buf, e);
        }
        EXPECT_EQ(from_file, lines_of(text)) << "shift " << shift;
    }
    std::remove(path.c_str());
}

struct header_case {
    std::string print;
    std::string field;    // "%S"
    std::string warnings;
    std::string next;     // the first line read after the header
};

// Four words are passed over, with any spaces and line feeds between them, then three characters,
// and the field runs from there to the next period. "Morning Service." thus gives "ning Service".
// A period among those three characters doesn't end the field, as ".one." giving "e" shows, and
// without a later period the field runs to the end of the print.
TEST(Header, FieldAndWarnings) {
    // The first two words are checked separately and with regard to capitals, each with a warning
    // of its own. A wrong word doesn't stop the reading: the field is still cut from the same
    // place.
    const std::string both = "Warning: this doesn't look like a Schedule print.\n"
                             "Warning: this doesn't look like a Schedule Detail print.\n";
    const std::string second = "Warning: this doesn't look like a Schedule Detail print.\n";
    const header_case cases[] = {
        {"Schedule Detail for today: Morning Service. more\nnext\n", "ning Service", "", "next"},
        {"\n  Schedule   Detail\nfor  today:   Evening.\nnext\n", "ning", "", "next"},
        {"schedule Detail a b text.\nnext\n", "t", "Warning: this doesn't look like a Schedule print.\n", "next"},
        {"Schedule Details a b text.\n", "t", second, ""},
        {"\fSchedule Detail a b text.\n", "t", "Warning: this doesn't look like a Schedule print.\n", ""},
        {"", "", both, ""},
        {"Schedule Detail a b abc.\nnext\n", "", "", "next"},
        {"Schedule Detail a b ab\ncd\nef.\nnext\n", "cd\nef", "", "next"},
        {"Schedule Detail a b .one.\nnext\n", "e", "", "next"},
        {"Schedule Detail a b abc def.\nnext\n", " def", "", "next"},
        {"Schedule Detail a b no period\nat all\n", "period\nat all\n", "", ""},
    };
    for (const header_case& c : cases) {
        run_state r;
        text_in f;
        open_in_memory(f, c.print);
        testing::internal::CaptureStderr();
        get_schedule(r, f);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.print;
        EXPECT_EQ(r.fields.header, c.field) << c.print;
        // Reading one more line shows where get_schedule left the print: whatever follows the
        // period on its line has been used up, so " more" is not seen again.
        std::string next;
        get_line(f, next);
        EXPECT_EQ(next, c.next) << c.print;
    }
}

// The fields of one song after get_song.
struct song_fields {
    std::string title, text, author, licence, copyright;
    // Needed for EXPECT_EQ to compare whole vectors of songs.
    bool operator==(const song_fields& o) const {
        return title == o.title && text == o.text && author == o.author && licence == o.licence &&
               copyright == o.copyright;
    }
};

// Lets a failed comparison show the five fields as quoted strings in place of raw bytes. It has to
// be in the namespace of song_fields for the test library to find it.
std::ostream& operator<<(std::ostream& os, const song_fields& s) {
    return os << testing::PrintToString(std::vector<std::string>{s.title, s.text, s.author, s.licence, s.copyright});
}

// Reads every song of a print (no header) with get_song.
std::vector<song_fields> songs_of(std::string_view print, text_mode mode = text_mode::raw) {
    // One run_state serves the whole print, so a field left over from an earlier song would show
    // up in a later one.
    run_state r;
    r.mode = mode;
    text_in f;
    open_in_memory(f, print);
    std::vector<song_fields> songs;
    while (get_song(r, f)) {
        // The field line's rule, which the store keeps: no copyright, no
        // licence.
        store_song(r);
        const escape_table& e = r.escape;
        // The lyrics come straight from the song, the other fields from the slots that store_song
        // filled. Copies are made because the next get_song works on the same run_state.
        songs.push_back({e.text(slot_title), r.song.text, e.text(slot_author), e.text(slot_licence),
                         e.text(slot_copyright)});
    }
    return songs;
}

// Two spaces in a row make the gap that parts author from licence. At 26 characters the line is
// well over the 20 it needs to be cut at all.
const std::string credit = "John Newton  Public Domain\n";
const std::string field = "Words: 1779               CCLI 12345\n";
const std::string footer = std::string(62, ' ').replace(0, 10, "Printed by") + "Page 1 of 2\n";

// An empty line ends the lyrics, and the next two lines are the credit line and the field line,
// whatever they contain: a title standing in the field line's place is used up, and the line after
// it becomes the next title. A footer ends a song without an empty line, and the line before it,
// if there is one after the title, is taken back out of the lyrics as the credit line.
TEST(Songs, Fields) {
    using S = std::vector<song_fields>;
    // "Empty" is judged after the indentation is dropped. Six spaces leave one, so such a line
    // doesn't end the lyrics and can even be a title.
    const std::pair<const char*, std::pair<std::string, S>> cases[] = {
        {"one song", {"Amazing Grace\nVerse 1\nline a\nline b\n\n" + credit + field,
                      {{"Amazing Grace", "Verse 1\nline a\nline b", "John Newton", "Public Domain", "Words: 1779"}}}},
        {"songs apart by empty lines",
         {"\n\nA\nx\n\n" + credit + field + "\n\n\nB\ny\n\n\n" + credit + field,
          {{"A", "x", "John Newton", "Public Domain", "Words: 1779"},
           {"B", "y", "John Newton", "Public Domain", "Words: 1779"}}}},
        {"indentation trimmed",
         {"T\n   a\n        b\n      \n\n" + credit + field,
          {{"T", "a\n   b\n ", "John Newton", "Public Domain", "Words: 1779"}}}},
        {"title then empty line", {"T\n\n" + credit + field, {{"T", "", "John Newton", "Public Domain", "Words: 1779"}}}},
        {"credit of 19 characters", {"T\nx\n\n   Nineteen  chars!!\n" + field,
                                     {{"T", "x", "", "Nineteen  chars!!", "Words: 1779"}}}},
        {"credit of 20 characters", {"T\nx\n\nTwenty  characters!!\n" + field,
                                     {{"T", "x", "Twenty", "characters!!", "Words: 1779"}}}},
        {"credit without a gap", {"T\nx\n\nNo gap in this credit line\n" + field,
                                  {{"T", "x", "No gap in this credit line", "", "Words: 1779"}}}},
        {"field without a gap", {"T\nx\n\n" + credit + "Words: 1779 no gap at all\n",
                                 {{"T", "x", "John Newton", "Public Domain", "Words: 1779 no gap at all"}}}},
        {"short field empties copyright and licence",
         {"T\nx\n\n" + credit + "short\n", {{"T", "x", "John Newton", "", ""}}}},
        {"empty field line", {"T\nx\n\n" + credit + "\nNext\ny\n\n" + credit + field,
                              {{"T", "x", "John Newton", "", ""},
                               {"Next", "y", "John Newton", "Public Domain", "Words: 1779"}}}},
        {"title used up as field line", {"T\nx\n\n" + credit + "Second title here, long\nz\n",
                                         {{"T", "x", "John Newton", "Public Domain", "Second title here, long"},
                                          {"z", "", "", "", ""}}}},
        {"end of file in the lyrics", {"T\nx\ny", {{"T", "x\ny", "", "", ""}}}},
        {"end of file at the field line", {"T\nx\n\n" + credit, {{"T", "x", "John Newton", "", ""}}}},
        {"page break block",
         {"T\na\n" + std::string(25, ' ') + "top of page\nskipped\n\n\nskipped too\nb\n\n" + credit + field,
          {{"T", "a\nb", "John Newton", "Public Domain", "Words: 1779"}}}},
        {"page break block then empty line ends the lyrics",
         {"T\na\n" + std::string(25, ' ') + "x\ny\nz\n\n" + credit + field,
          {{"T", "a", "John Newton", "Public Domain", "Words: 1779"}}}},
        {"page footer", {"T\na\nb\n" + credit + footer + "Next\ny\n\n" + credit + field,
                         {{"T", "a\nb\n", "John Newton", "Public Domain", "Printed by"},
                          {"Next", "y", "John Newton", "Public Domain", "Words: 1779"}}}},
        {"page footer after the first line", {"T\n" + credit + footer,
                                              {{"T", "", "John Newton", "Public Domain", "Printed by"}}}},
        {"page footer before any line", {"T\n" + footer, {{"T", "", "", "", "Printed by"}}}},
        {"65 characters are no footer", {"T\n" + std::string(61, 'x') + " Pag\n\n" + credit + field,
                                         {{"T", std::string(61, 'x') + " Pag", "John Newton", "Public Domain",
                                           "Words: 1779"}}}},
        {"footer needs Page in capitals", {"T\n" + std::string(62, 'x') + "page 1\n\n" + credit + field,
                                           {{"T", std::string(62, 'x') + "page 1", "John Newton",
                                             "Public Domain", "Words: 1779"}}}},
        {"spaces-only line is a title", {"      \nx\n\n" + credit + field,
                                         {{" ", "x", "John Newton", "Public Domain", "Words: 1779"}}}},
        {"NUL bytes kept", {"T\0t\na\0b\n\n"s + credit + field,
                            {{"T\0t"s, "a\0b"s, "John Newton", "Public Domain", "Words: 1779"}}}},
    };
    for (const auto& [what, c] : cases) EXPECT_EQ(songs_of(c.first), c.second) << what;
}

TEST(Songs, ShortLinesCountCharactersInATextMode) {
    // A credit line or field line of 19 characters is short and one of 20
    // is not, whatever its bytes: letters of two, three and four bytes
    // (one of them at the line's end, some across eight-byte edges), and
    // in raw mode the same lines counted by their bytes.
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", clef = "\xF0\x9D\x84\x9E";
    const std::pair<std::string, bool> credits[] = {
        {"Ab" + e + "cdef  " + euro + "ghij" + clef + "klmn", false}, // 19 characters, 25 bytes
        {"Ab" + e + "cdef  " + euro + "ghij" + clef + "klmno", true}, // 20
        {e + e + e + e + e + e + e + e + "  " + e + e + e + e + e + e + e + e + e, false}, // 19, 36 bytes
        {e + e + e + e + e + e + e + e + "  " + e + e + e + e + e + e + e + e + e + e, true},
        {"Abcdefghijklm  opq" + clef, false},
        {"Abcdefghijklm  opqr" + clef, true},
    };
    // The fields get_song cuts from the credit line and the line after it.
    auto fields_of = [](const std::string& line, text_mode mode) {
        run_state r;
        r.mode = mode;
        text_in f;
        // The same line stands as credit line and as field line, so one call tests both limits.
        open_in_memory(f, "T\nx\n\n" + line + "\n" + line + "\n");
        EXPECT_TRUE(get_song(r, f));
        // The fields are made into strings of their own because the run_state and the print's
        // reader end with this call.
        return std::vector<std::string>{std::string(r.fields.author), std::string(r.fields.licence),
                                        std::string(r.fields.copyright)};
    };
    for (const auto& [line, wide] : credits) {
        size_t gap = line.find("  ");
        std::vector<std::string> cut{line.substr(0, gap), line.substr(gap + 2), line.substr(0, gap)};
        std::vector<std::string> whole{"", line, ""};
        EXPECT_EQ(fields_of(line, text_mode::rtf), wide ? cut : whole) << testing::PrintToString(line);
        // In raw mode every one of these lines is more than 19 bytes long.
        EXPECT_EQ(fields_of(line, text_mode::raw), cut) << testing::PrintToString(line);
    }
}

TEST(Songs, TheFooterWordsPlaceCountsCharactersInATextMode) {
    // "Page" after 62 characters makes a page footer and after 61 or 63 it
    // does not, whatever letters come before it and wherever they lie;
    // raw mode counts bytes.
    const std::pair<std::string, size_t> letters[] = {
        {"\xC3\xA9", 1}, {"\xE2\x82\xAC", 1}, {"\xF0\x9D\x84\x9E", 1}, {"\xEA\xB0\x80\xC3\xA9", 2}};
    // letter_chars is the number of characters in the letter's bytes; the last entry holds two
    // characters in five bytes.
    for (const auto& [letter, letter_chars] : letters) {
        // The places put the letter at the start, across and just after an eight-byte edge, in the
        // middle and near the end. The largest, 59, with a letter of two characters still fits in
        // 61, so the count of spaces below can't go under zero.
        for (size_t before : {0, 7, 8, 30, 59}) {
            for (size_t chars : {61, 62, 63}) {
                // Exactly chars characters stand before "Page". The line starts with an x or the
                // letter, so no indentation is taken off to shift the count.
                std::string line = std::string(before, 'x') + letter +
                                   std::string(chars - before - letter_chars, ' ') + "Page 1 of 2";
                for (text_mode mode : {text_mode::rtf, text_mode::raw}) {
                    run_state r;
                    r.mode = mode;
                    text_in f;
                    // The line before the tested one is there to become the credit line when the
                    // tested line proves to be a footer.
                    open_in_memory(f, "T\na\nJohn Newton  Public Domain\n" + line + "\n");
                    ASSERT_TRUE(get_song(r, f));
                    // In raw mode each character counts as its bytes. A two-byte letter with chars
                    // at 61 puts "Page" at 61 - 1 + 2 = 62, a footer in raw mode but not in rtf
                    // mode.
                    size_t place = mode == text_mode::raw ? chars - letter_chars + letter.size() : chars;
                    // A footer is the field line; any other line is a lyric.
                    EXPECT_EQ(r.fields.field_line == line, place == 62)
                        << testing::PrintToString(line) << " " << static_cast<int>(mode);
                }
            }
        }
    }
}

// A song cut by a page footer: in raw mode its lyrics keep the line feed
// before the credit line; in a text mode they end with their last line, so
// that no empty line stands before the credits.
TEST(Songs, PageFooterInATextMode) {
    const std::string print = "T\na\nb\n" + credit + footer;
    EXPECT_EQ(songs_of(print)[0].text, "a\nb\n");
    EXPECT_EQ(songs_of(print, text_mode::text)[0].text, "a\nb");
    // With only the credit line between title and footer, nothing is left for the lyrics.
    EXPECT_EQ(songs_of("T\n" + credit + footer, text_mode::text)[0].text, "");
    testing::internal::CaptureStderr();
    // The same song taken through a whole conversion. The line text "/" stands between "a" and "b"
    // only; a line feed left at the end of the lyrics would have become one more "/" before the
    // bracket.
    EXPECT_EQ(convert_lf("%!text text\n%Schedule\n%C\n%\\\n%Song\n%s%A\n%\\\n%Stanza\n[%z]\n%\\\n%Line\n/\n%\\\n",
                         "Schedule Detail for Service on x.\n\n" + print),
              "[a/b]John Newton");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "T\n");
}

TEST(Songs, TitlesAreReported) {
    testing::internal::CaptureStderr();
    // The format has no song part, yet both titles are reported. The empty line after "First" ends
    // its lyrics at once, "c" and "f" are used up as credit and field line, and so "Second" is a
    // title.
    convert("%Schedule\n%C\n%\\\n", "Schedule Detail a b c.\nFirst\n\nc\nf\nSecond\nx\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "First\nSecond\n");
}

TEST(Songs, LongSongKeptWhole) {
    std::string print = "T\n";
    for (int i = 0; i < 5000; ++i) print += "a lyric line of some length, number " + std::to_string(i) + "\n";
    auto songs = songs_of(print + "\n" + credit + field);
    // Stops the test here if the count is wrong, since the next line reads songs[0].
    ASSERT_EQ(songs.size(), 1u);
    // Three bytes of the print are not lyrics: the title and its line feed, and the line feed
    // after the last lyric line.
    EXPECT_EQ(songs[0].text.size(), print.size() - 3);
}

// is_tag gives the tag word's number, or 0 for an ordinary line. The word may be in any mix of
// capitals but must start the line, and either a line feed or one space with a digit or an opening
// bracket must follow. So "Verse 1" is a tag line even at the end of the text, while "Verse"
// without its line feed is not.
TEST(Stanzas, TagLines) {
    const std::pair<std::string, int> cases[] = {
        {"Verse\n", 1},     {"Verse 1\n", 1},   {"VERSE 2", 1},       {"chorus (x2)\n", 2},
        {"Bridge\n", 3},    {"Intro 1\n", 4},   {"End\n", 5},         {"Slide 3\n", 6},
        {"Tag\n", 7},       {"Verse", 0},       {"Verse:\n", 0},      {"Verse one\n", 0},
        {"Verses\n", 0},    {"Verse \n", 0},    {"Verse 1", 1},       {" Verse 1\n", 0},
        {"Ending\n", 0},    {"Tag (end)", 2 * 0 + 7}, {"Verse\t1\n", 0}, {"Verse\0\n"s, 0},
    };
    for (const auto& [text, tag] : cases) {
        song_text song;
        song.text = text;
        EXPECT_EQ(is_tag(song, 0), tag) << text;
        // With more lines after it: the line's first eight bytes taken at
        // once.
        if (text.back() != '\n') continue;
        // Texts without a line feed were passed over above because this addition would lengthen
        // the tag line itself and could change the answer.
        song.text = text + "a line after it\n";
        EXPECT_EQ(is_tag(song, 0), tag) << text << "...";
    }
    // Letters that differ from a tag word's in the bit that makes a small
    // letter, and bytes that are no letter: only the letters match.
    const std::pair<std::string, int> long_cases[] = {
        {"vErSe 12 more\n", 1}, {"cHORUs (x)\nmore", 2}, {"TAG\nmore lines", 7}, {"tag 3 and so on", 7},
        {"Vers\x05 1 more\n", 0}, {"V\x05rse 1 more\n", 0}, {"Verse\x7f" "1 more\n", 0}, {"Tag\r\nmore lines", 0},
        {"Tag 1234567\n", 7}, {"Bridge 2 and on", 3}, {"Bridge\n", 3}, {"Bridges and on", 0}, {"Ta\xc7 1 more", 0},
        {"Slide/1 more", 0}, {"End (x) more", 5}, {"End x more\n", 0}, {"Intro 0 more", 4}, {"Intro 9\n", 4},
    };
    for (const auto& [text, tag] : long_cases) {
        song_text song;
        song.text = text;
        EXPECT_EQ(is_tag(song, 0), tag) << text;
    }
}

// Every stanza of a song text: tag word, rest of the tag line, body.
// Taken and stored as the stanza loop does.
std::vector<std::vector<std::string>> stanzas_of(run_state& r, std::string_view text, std::string_view line = "|") {
    // The line text has to be in its slot before any stanza is stored, since the body is put
    // together with it between the lines.
    store_escape(r.escape, slot_line, line);
    set_song(r, text);
    std::vector<std::vector<std::string>> stanzas;
    stanza taken;
    while (get_stanza(r, taken)) {
        // get_stanza only takes the stanza; the slots read below are filled here. The body is
        // looked at afterwards, so a stanza without one is stored but ends the song and is not
        // listed.
        store_stanza(r, taken);
        if (!taken.has_body) break;
        stanzas.push_back({r.escape.text(slot_tag), r.escape.text(slot_number), r.escape.text(slot_body)});
    }
    return stanzas;
}
// For tests that need nothing from the run_state afterwards.
std::vector<std::vector<std::string>> stanzas_of(std::string_view text, std::string_view line = "|") {
    run_state r;
    return stanzas_of(r, text, line);
}

// The line feed before a tag line belongs to neither stanza, but one at the very end of the text
// becomes a line text, as in "a|b|". A tag line directly followed by another gives no stanza of
// its own; the later one takes its place.
TEST(Stanzas, Split) {
    using V = std::vector<std::vector<std::string>>;
    const std::pair<const char*, std::pair<std::string, V>> cases[] = {
        {"no tag line", {"a\nb\nc", {{"", "", "a|b|c"}}}},
        {"untagged first", {"a\nVerse 1\nb\nc\nChorus\nd", {{"", "", "a"}, {"Verse", "1", "b|c"}, {"Chorus", "", "d"}}}},
        {"tag in capitals and remark", {"CHORUS (twice)\nx", {{"CHORUS", "(twice)", "x"}}}},
        {"rest of the tag line", {"Verse 2 (last) of 3\nx", {{"Verse", "2 (last) of 3", "x"}}}},
        {"ordinary lines", {"Verse: one\nVerse one\nVerses\n Verse 1", {{"", "", "Verse: one|Verse one|Verses| Verse 1"}}}},
        {"tag word last without line feed", {"a\nVerse", {{"", "", "a|Verse"}}}},
        {"tag line last ends the song", {"Verse 1\na\nVerse 2", {{"Verse", "1", "a"}}}},
        {"trailing line feed after a footer", {"Verse 1\na\nb\n", {{"Verse", "1", "a|b|"}}}},
        {"tag line and only the line feed", {"Verse 1\n", {}}},
        {"tag line followed by a tag line", {"Verse 1\nChorus\nx\nVerse 2\ny", {{"Chorus", "", "x"}, {"Verse", "2", "y"}}}},
        {"empty body stops the song", {"Verse 1\na\nChorus 1\nVerse 2\n", {{"Verse", "1", "a"}}}},
        {"empty song", {"", {}}},
    };
    for (const auto& [what, c] : cases) EXPECT_EQ(stanzas_of(c.first), c.second) << what;
}

TEST(Stanzas, TheRestOfTheTagLineInEveryMode) {
    // Short numbers, which a text mode stores as they are, among the rests
    // of tag lines that it encodes; each stanza's replaces the one before
    // it, an empty one too.
    const char* text = "Verse 1\na\nChorus\nb\nVerse 12\nc\nVerse 123\nd\nVerse 1234\ne\n"
                       "Bridge (x)\nf\nVerse 2 {y}\ng\nTag\nh";
    const std::vector<std::string> plain = {"1", "", "12", "123", "1234", "(x)", "2 {y}", ""};
    const std::pair<text_mode, std::string> braces[] = {
        {text_mode::raw, "2 {y}"},         {text_mode::rtf, "2 \\{y\\}"}, {text_mode::html, "2 {y}"},
        {text_mode::xml, "2 {y}"},         {text_mode::text, "2 {y}"},     {text_mode::chordpro, "2 \\{y\\}"},
    };
    for (const auto& [mode, with_braces] : braces) {
        run_state r;
        r.mode = mode;
        std::vector<std::string> numbers;
        for (const auto& s : stanzas_of(r, text)) numbers.push_back(s[1]);
        std::vector<std::string> expected = plain;
        // Entry 6 is the only rest with braces, and the only one that differs between the modes:
        // rtf and chordpro put a backslash before each brace.
        expected[6] = with_braces;
        EXPECT_EQ(numbers, expected) << static_cast<int>(mode);
    }
}

// The line text replaces the line feed between two lines. It may be longer than that one byte,
// hold a line feed itself, or be empty, which runs the lines together.
TEST(Stanzas, LineTextOfAnyLength) {
    EXPECT_EQ(stanzas_of("a\nb\nc", "\\line\n"), (std::vector<std::vector<std::string>>{{"", "", "a\\line\nb\\line\nc"}}));
    EXPECT_EQ(stanzas_of("a\nb\nc", ""), (std::vector<std::vector<std::string>>{{"", "", "abc"}}));
    EXPECT_EQ(stanzas_of("a\nb", "<br />\n"), (std::vector<std::vector<std::string>>{{"", "", "a<br />\nb"}}));
}

TEST(Stanzas, FieldsStayAfterTheSongIsUsedUp) {
    run_state r;
    // Called for what it leaves in r; the list it returns is not needed.
    stanzas_of(r, "Verse 1\na");
    stanza taken;
    // The only stanza has been taken already. Asking again gives false and must not clear the
    // slots, which still hold the last stanza's tag and body.
    EXPECT_FALSE(get_stanza(r, taken));
    EXPECT_EQ(r.escape.text(slot_tag), "Verse");
    EXPECT_EQ(r.escape.text(slot_body), "a");
}

} // namespace
} // namespace lyrafold::test
