// A file a song: the header line, the Song section expanded once a song
// into a text of its own, and the verse codes and tests, which work in any
// template of a text mode.
#include "support.h"
#include "templates/check.h"

namespace lyrafold::test {
namespace {

// Two songs with lyrics and one without: the first sings its chorus twice,
// the second has a Slide, credits with two authors and an "&".
const std::string print =
    "Schedule Detail for Service on Sunday, 10 January 2027, Feast.\n\n"
    "Be Thou\nVerse 1\nbe thou\nChorus\nnaught be\nVerse 2\nthou my\nChorus\nnaught be\n\n"
    "Dallan Forgaill; Mary Byrne                 Public Domain\nTranslated 1905 & 1912                 Song 1 of 3\n\n"
    "Nothing\n\nSong 2 of 3\n\n"
    "Amazing\nVerse\namazing grace\nSlide\nthat saved\n\nJohn Newton                 Public Domain\nSong 3 of 3\n";

std::vector<song_file> songs_of(std::string_view file_text, std::string_view of = print, size_t* count = nullptr) {
    auto r = loaded(file_text);
    text_in in;
    open_in_memory(in, of);
    std::vector<song_file> files;
    size_t songs = 0;
    EXPECT_TRUE(convert_songs(*r, in, files, songs));
    if (count) *count = songs;
    for (song_file& f : files) {
        std::string lf;
        for (size_t i = 0; i < f.text.size(); ++i)
            if (!(f.text[i] == '\r' && i + 1 < f.text.size() && f.text[i + 1] == '\n')) lf += f.text[i];
        f.text = lf;
    }
    return files;
}

std::string songs_file(std::string_view song, std::string_view stanza, std::string_view more = "") {
    return "%!text xml\n%!song-files xml\n%Schedule\nnot written%C\n%\\\n%Song\n" + std::string(song) +
           "\n%\\\n%Stanza\n" + std::string(stanza) + "\n%\\\n%Line\n/\n%\\\n" + std::string(more);
}

TEST(SongFiles, OneTextASongOfTheSongSectionAlone) {
    testing::internal::CaptureStderr();
    size_t count = 0;
    auto files = songs_of(songs_file("[%T|%,|%$]%s", "(%-%{& new%}%{' on%}%{. goes on%}:%z)", "%Names\n+\n%\\\n"),
                          print, &count);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Be Thou\nNothing\nAmazing\n");
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].number, 1u);
    EXPECT_EQ(files[0].title, "Be Thou");
    // The last stanza ends where the lyrics end: no Line text after it.
    EXPECT_EQ(files[0].text, "[Be Thou|v1 c1 v2 c1|Dallan Forgaill+Mary Byrne]"
                             "(v1 new:be thou)(c1 new:naught be)(v2 new:thou my)(c1:naught be)");
    EXPECT_EQ(files[1].number, 3u);
    EXPECT_EQ(files[1].text, "[Amazing|v1|John Newton](v1 new goes on:amazing grace)(v1 new on:that saved)");
}

TEST(SongFiles, NumberedAndCountedAsInOneDocument) {
    // The songs with lyrics, as the song loop counts them, and each song's
    // own stanzas (not the first song's count again).
    auto files = songs_of(songs_file("%#C/%/C %#s/%/s:%s", "%#s"));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].text, "1/2 /4:1234");
    EXPECT_EQ(files[1].text, "2/2 /2:12");
}

TEST(SongFiles, TheHeaderLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"%!song-files xml\n", "xml"},   {"%!SONG-FILES  .txt \n", "txt"}, {"%!song-files\n", "-"},
        {"%!song-files ../x\n", "-"},    {"%!song-filesx xml\n", ""},     {"%!text xml\n", ""},
    };
    for (const auto& [line, ext] : cases) EXPECT_EQ(loaded(std::string(line) + "%Song\n%T\n%\\\n")->song_files, ext) << line;
    // The line names no text mode: the template stays raw.
    EXPECT_EQ(loaded("%!song-files xml\n")->mode, text_mode::raw);
}

TEST(SongFiles, VerseCodesInOneDocument) {
    // The codes work in an ordinary template of a text mode too, each in its
    // loop; outside it they write nothing. In raw mode they are no codes.
    const std::string file = "%!text text\n%Schedule\n<%-%,%$>%C\n%\\\n%Song\n%T %,:%s\n\n%\\\n"
                             "%Stanza\n%{&%-%}\n%\\\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(convert_lf(file, print), "<>Be Thou v1 c1 v2 c1:v1c1v2\nAmazing v1:v1v1\n");
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    EXPECT_EQ(convert_lf("%Schedule\n%C\n%\\\n%Song\n%T%,%-%$%0%!.\n%\\\n", print), "Be Thou.Amazing.");
    testing::internal::GetCapturedStderr();
}

TEST(SongFiles, EscapedAndNoEmptyElement) {
    testing::internal::CaptureStderr();
    auto files = songs_of(songs_file("%{c<c>%c%{L (%L)%}</c>%}%{A<a>%$</a>%}", "", "%Names\n</a><a>\n%\\\n"));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].text, "<c>Translated 1905 &amp; 1912 (Public Domain)</c><a>Dallan Forgaill</a><a>Mary Byrne</a>");
    EXPECT_EQ(files[1].text, "<a>John Newton</a>");
}

} // namespace
} // namespace lyrafold::test

namespace lyrafold::test {
namespace {

std::string read_bytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* fp = std::fopen(path.c_str(), "rb")) {
        char buf[256];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) bytes.append(buf, n);
        std::fclose(fp);
    }
    return bytes;
}

// Held files take the old ones' places all together, or none does.
TEST(SongFiles, HeldFilesArePutInPlaceTogether) {
    const std::string a = temp_file("held-a"), b = temp_file("held-b");
    for (bool put : {false, true}) {
        ASSERT_TRUE(write_bytes(a, "old a"));
        ASSERT_TRUE(write_bytes(b, "old b"));
        std::vector<std::string> temps;
        {
            held_outputs held;
            for (const std::string* path : {&a, &b}) {
                text_out out;
                ASSERT_TRUE(open_out(out, *path));
                put_run(out, "new");
                ASSERT_TRUE(hold_out(out, held));
                // Nothing is in place before the last is whole.
                EXPECT_EQ(read_bytes(a), "old a");
            }
            ASSERT_EQ(held.temps.size(), 2u);
            temps = held.temps;
            std::string failed;
            int err = 0;
            if (put) {
                EXPECT_TRUE(put_held(held, failed, err));
            } // else the batch's end drops them
        }
        for (const std::string& temp : temps) EXPECT_EQ(std::fopen(temp.c_str(), "rb"), nullptr) << temp;
        EXPECT_EQ(read_bytes(a), put ? "new" : "old a");
        EXPECT_EQ(read_bytes(b), put ? "new" : "old b");
    }
    std::remove(a.c_str());
    std::remove(b.c_str());
}

} // namespace
} // namespace lyrafold::test
