#include "support.h"

namespace lyrafold::test {
namespace {

const char* const header = "Schedule Detail for today: My Church.\n";

struct expand_case {
    const char* what;
    std::string file;   // the template file
    std::string output; // the output with LF line ends
    std::string warnings = "";
};

TEST(Expand, Codes) {
    const expand_case cases[] = {
        {"plain text and line ends", "%Schedule\nHello\nWorld\n%\\\n", "Hello\nWorld"},
        {"percent percent", "%Schedule\n100%% sure\n%\\\n", "100% sure"},
        {"empty slot writes nothing", "%Schedule\n[%B]\n%\\\n", "[]"},
        {"free slot", "%Schedule\n[%B]\n%\\\n%Bold\n\\b\n%\\\n", "[\\b]"},
        {"nested slots", "%Schedule\n%D\n%\\\n%D\nx%Ky\n%\\\n%K\nk\n%\\\n", "xky"},
        {"silent drops", "%Schedule\na%0b% c%\x7f" "d%{e%\xe9" "f%\\g\n%\\\n", "abcdefg"},
        {"percent before line feed swallows it", "%Schedule\na%\nb\n%\\\n", "ab"},
        {"lone percent at the end", "%Schedule\nab%", "ab"},
        {"lone percent ends the text", "%Schedule\n%Q end\n%\\\n%Q\nq%\n%\\\n", "q end"},
        {"header field", "%Schedule\n[%S]\n%\\\n", "[Church]"},
        {"Line slot by code", "%Schedule\n%<\n%\\\n", "\\line\n"},
        {"slots 8, 9 and 13 to 16 stay empty", "%Schedule\n%8%9%=%>%?%@.\n%\\\n", "."},
        {"NUL bytes are written", "%Schedule\na\0b\n%\\\n"s, "a\0b"s},
        {"schedule references itself", "%Schedule\na%:b\n%\\\n", "ab", "Warning: template loop at %: skipped\n"},
        {"cycle of two", "%Schedule\n%B\n%\\\n%B\nb%D\n%\\\n%D\nd%B\n%\\\n", "bd",
         "Warning: template loop at %B skipped\n"},
        {"a slot used twice is no loop", "%Schedule\n%B%B\n%\\\n%B\nb\n%\\\n", "bb"},
        {"each use of a loop is reported", "%Schedule\n%B%B\n%\\\n%B\n%B\n%\\\n", "",
         "Warning: template loop at %B skipped\nWarning: template loop at %B skipped\n"},
        {"song loop without songs", "%Schedule\n[%C]\n%\\\n%Song\nS\n%\\\n", "[]",
         "Warning: the print holds no song\n"},
        {"stanza loop without song", "%Schedule\n[%s]\n%\\\n%Stanza\nS\n%\\\n", "[]"},
    };
    for (const expand_case& c : cases) {
        testing::internal::CaptureStderr();
        std::string out = convert_lf(c.file, header);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.what;
        EXPECT_EQ(out, c.output) << c.what;
    }
}

TEST(Expand, OutputLineEndsAreCrLf) {
    EXPECT_EQ(convert("%Schedule\na\nb\r\nc\rd\n\n%\\\n", header), "a\r\nb\r\nc\rd\r\n");
}

TEST(Expand, TextReplacedWhileItIsWritten) {
    // The second song's "%z" still holds the first song's last stanza,
    // "x %s y"; its "%s" runs the stanza loop, which stores the new stanzas
    // in that same slot while the old text is being written.
    const std::string file = "%Schedule\n%C\n%\\\n%Song\n[%z]%s\n%\\\n%Stanza\n<%n>\n%\\\n";
    const std::string print = std::string(header) +
                              "\nOne\nVerse 1\nx %s y\n\nc\nf\n\nTwo\nVerse 1\nlonger one\nVerse 2\nlonger two\n\nc\nf\n";
    testing::internal::CaptureStderr();
    std::string out = convert_lf(file, print);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "One\nTwo\n");
    EXPECT_EQ(out, "[]<1>[x <1><2> y]");
}

TEST(Expand, PlainRunsOfEveryLength) {
    // Runs of 0 to 40 bytes between codes (a line feed in every other one),
    // about the 32 bytes a short run is copied as, written for enough songs
    // to fill the output block many times over: raw mode walks the Song
    // section's pieces, a text mode inside "%{" its steps. In raw mode the
    // title holds a code too, so that its pieces are made anew each song.
    std::string song, per_run;
    for (size_t k = 0; k <= 40; ++k) {
        std::string run(k, static_cast<char>('a' + k % 26));
        if (k % 2 && k > 1) run[k / 2] = '\n';
        song += run + "%T";
        per_run += run;
        per_run += '\x01';
    }
    std::string print = header;
    for (int i = 0; i < 300; ++i) print += "\nS%%" + std::string(static_cast<size_t>(i % 40), 'x') + "\nline\n\nc\nf\n";
    for (bool text_mode : {false, true}) {
        std::string file = std::string(text_mode ? "%!text text\n" : "") + "%Schedule\n%C\n%\\\n%Song\n" +
                           (text_mode ? "%{T" + song + "%}" : song) + "\n%\\\n";
        std::string expected;
        for (int i = 0; i < 300; ++i) {
            std::string title = (text_mode ? "S%%" : "S%") + std::string(static_cast<size_t>(i % 40), 'x');
            for (char c : per_run) {
                if (c == '\x01') expected += title;
                else if (c == '\n') expected += "\r\n";
                else expected += c;
            }
        }
        testing::internal::CaptureStderr();
        std::string out = convert(file, print);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(out == expected) << text_mode << ": " << out.size() << " against " << expected.size();
    }
}

TEST(Expand, LongChainThroughEverySlot) {
    // Slot 17 ("%A") refers to slot 18, and so on up to slot 74 ("%z"),
    // expanded where both loops run, so "%C" and "%s" address their slots.
    std::string file;
    for (int slot = 17; slot < 74; ++slot)
        file += std::string("%") + code_of_slot(slot) + "\nx%" + code_of_slot(slot + 1) + "\n%\\\n";
    file += "%z\nend\n%\\\n";
    auto r = loaded(file);
    testing::internal::CaptureStderr();
    std::string result = expand_in_loops(*r, "%A");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result, std::string(57, 'x') + "end");
}

} // namespace
} // namespace lyrafold::test
