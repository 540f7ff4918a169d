// Big inputs, every slot at once, and bytes that other programs choke on:
// each is generated here and its output checked exactly.
#include "support.h"

#include <vector>

namespace lyrafold::test {
namespace {

const std::string header = "Schedule Detail for today: My Church.\n";
const std::string credit = "John Newton  Public Domain\n";
const std::string field = "Words: 1779               CCLI 12345\n";

// Songs with their fields, stanzas with theirs, and a Line text of one byte.
const std::string song_sheet = "%Schedule\n%C\n%\\\n"
                               "%Song\n%T:%s|%A|%L|%c;\n%\\\n"
                               "%Stanza\n[%t|%n|%z]\n%\\\n"
                               "%Line\n/\n%\\\n";

// A text of n bytes without line ends, percent signs or runs of spaces.
std::string filler(size_t n) {
    const std::string piece = "abc def\x1a\xff\0ghi "s;
    std::string text;
    text.reserve(n);
    while (text.size() < n) text += piece;
    text.resize(n);
    text.back() = 'x';
    return text;
}

struct big_case {
    const char* what;
    std::string file;
    std::string print;
    std::string output;
};

TEST(Stress, BigTexts) {
    const std::string mb = filler(1 << 20);
    std::string lines, body;
    for (int i = 0; i < 100000; ++i) {
        std::string line = "line " + std::to_string(i);
        lines += line + "\n";
        body += (i ? "/" : "") + line;
    }
    const big_case cases[] = {
        {"a lyric line of 1 MB", song_sheet, header + "T\n" + mb + "\n\n" + credit + field,
         "T:[||" + mb + "]|John Newton|Public Domain|Words: 1779;"},
        {"a title and a credit line of 1 MB", song_sheet,
         header + mb + "\nx\n\n" + mb + "  licence\n" + field,
         mb + ":[||x]|" + mb + "|licence|Words: 1779;"},
        {"a header text of 1 MB", "%Schedule\n<%S>\n%\\\n", "Schedule Detail a b cde" + mb + ".\nrest\n",
         "<" + mb + ">"},
        {"a section body of 1 MB", "%Schedule\n%B%B\n%\\\n%B\n" + mb + "\n%\\\n", header, mb + mb},
        {"a song of 100,000 lines without a tag line", song_sheet, header + "T\n" + lines + "\n" + credit + field,
         "T:[||" + body + "]|John Newton|Public Domain|Words: 1779;"},
    };
    for (const big_case& c : cases) {
        testing::internal::CaptureStderr();
        std::string out = convert_lf(c.file, c.print);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(out == c.output) << c.what << ": " << out.size() << " bytes instead of " << c.output.size();
    }
}

TEST(Stress, TenThousandSongs) {
    std::string print = header, output, titles;
    for (int i = 0; i < 10000; ++i) {
        std::string n = std::to_string(i);
        print += "Song " + n + "\nVerse " + n + "\nlyric " + n + "\n\nAuthor number " + n + "  Licence " + n +
                 "\nField line number " + n + "  x\n\n";
        output += "Song " + n + ":[Verse|" + n + "|lyric " + n + "]|Author number " + n + "|Licence " + n +
                  "|Field line number " + n + ";";
        titles += "Song " + n + "\n";
    }
    testing::internal::CaptureStderr();
    std::string out = convert_lf(song_sheet, print);
    EXPECT_TRUE(testing::internal::GetCapturedStderr() == titles);
    EXPECT_TRUE(out == output) << out.substr(0, 200);
}

// Expands text with every slot set directly, where both loops already run
// so that "%C" and "%s" address slots 19 and 67 like the others.
std::pair<std::string, std::string> expand_slots(const std::vector<std::string>& slots, std::string_view text) {
    run_state r;
    for (int i = 1; i < slot_count; ++i) store_escape(r.escape, i, slots[i]);
    testing::internal::CaptureStderr();
    std::string result = expand_in_loops(r, text);
    return {result, testing::internal::GetCapturedStderr()};
}

std::string code(int slot) { return std::string("%") + code_of_slot(slot); }

TEST(Stress, ChainsAndCyclesThroughEverySlot) {
    // Slot k writes its code character and refers to slot k + 1; the last
    // slot of the chain ends it or closes the cycle.
    std::vector<std::string> chain(slot_count);
    for (int k = 1; k < 74; ++k) chain[k] = code(k).substr(1) + code(k + 1);
    std::string all_codes;
    for (int k = 1; k <= 74; ++k) all_codes += code_of_slot(k);
    chain[74] = "z.";
    EXPECT_EQ(expand_slots(chain, "%1"), std::make_pair(all_codes + ".", std::string()));
    EXPECT_EQ(expand_slots(chain, "%y"), std::make_pair(std::string("yz."), std::string()));

    struct cycle_case {
        int first, length;
    };
    for (cycle_case c : {cycle_case{40, 1}, {20, 2}, {1, 74}}) {
        std::vector<std::string> slots = chain;
        int last = c.first + c.length - 1;
        slots[last] = code(last).substr(1) + code(c.first);
        std::string once = all_codes.substr(static_cast<size_t>(c.first - 1), static_cast<size_t>(c.length));
        std::string warning = "Warning: template loop at " + code(c.first) + " skipped\n";
        // Each use of the cycle writes it once and is reported once.
        EXPECT_EQ(expand_slots(slots, code(c.first) + "-" + code(c.first)),
                  std::make_pair(once + "-" + once, warning + warning))
            << "cycle of " << c.length;
    }
}

// Codes that multiply: a chain of sections each naming the next one three
// times. Twenty levels expand three thousand million times.
std::string multiplying(const std::string& last_body) {
    const std::string names = "DEFGHIJKMNOPQRUVWXYZ";
    std::string file = "%Schedule\n%D\n%\\\n";
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        std::string next = std::string("%") + names[i + 1];
        file += std::string("%") + names[i] + "\n" + next + next + next + "\n%\\\n";
    }
    return file + "%Z\n" + last_body + "\n%\\\n";
}

TEST(Stress, CodesThatMultiplyAreStopped) {
    const std::string fatal = "Fatal: Template codes multiply without end\n";
    const std::string warning = "Warning: template loop at %Z skipped\n";
    // Writing nothing, reaching a template loop every time, dropping codes,
    // and loop codes that find the print used up.
    std::string drops, loops;
    for (int i = 0; i < 1000; ++i) {
        drops += "%0% ";
        loops += "%C%s";
    }
    for (const std::string& last_body : {""s, "%Z"s, drops, loops}) {
        const std::string what = last_body.substr(0, 8);
        auto r = loaded(multiplying(last_body));
        text_in in;
        open_in_memory(in, header);
        std::string result;
        text_out out;
        open_out_memory(out, &result);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(lyrafold::convert(*r, in, out)) << what;
        std::string err = testing::internal::GetCapturedStderr();
        // The song loop of a print without songs says so, once.
        const std::string no_song = "Warning: the print holds no song\n";
        if (last_body == loops && err.compare(0, no_song.size(), no_song) == 0) err.erase(0, no_song.size());
        EXPECT_EQ(result, "") << what;
        // Any warnings before the fatal message, but not millions of them.
        ASSERT_GE(err.size(), fatal.size());
        std::string warnings = err.substr(0, err.size() - fatal.size());
        EXPECT_EQ(err.substr(warnings.size()), fatal) << what;
        size_t count = warnings.size() / warning.size();
        std::string expected;
        for (size_t i = 0; i < count; ++i) expected += warning;
        EXPECT_EQ(warnings, expected) << what;
        EXPECT_LT(count, 100000u) << what;
        EXPECT_EQ(count > 0, last_body == "%Z") << what;
    }
    // The next run starts afresh.
    EXPECT_EQ(convert_lf("%Schedule\nok\n%\\\n", header), "ok");
}

TEST(Stress, OutputThatFailsStopsTheExpansion) {
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/full";
#endif
    // Three thousand million letters x: the first failed write ends it.
    auto r = loaded(multiplying("x"));
    text_in in;
    open_in_memory(in, header);
    text_out out;
    ASSERT_TRUE(open_out(out, "/dev/full"));
    EXPECT_TRUE(lyrafold::convert(*r, in, out));
    EXPECT_TRUE(out.failed);
    EXPECT_FALSE(close_out(out));
}

TEST(Stress, LoopsStartedFromAFieldBeingExpanded) {
    const std::string print = header + "A\nVerse 1\na %s %z b\n\n" + credit + field + "B\nVerse 2\nc\nChorus\nd\n\n" +
                              credit + field;
    const struct {
        const char* what;
        std::string file;
        std::string output;
        std::string warnings; // and titles
    } cases[] = {
        // "%T" outside the song loop expands a title that runs the song loop,
        // which replaces the title while it is written.
        {"a title holding %C", "%Schedule\n<%T>\n%\\\n%Title\n(%C)\n%\\\n%Song\n{%s}\n%\\\n%Stanza\n%n\n%\\\n",
         "<({1}{2})>", "A\nB\n"},
        // Inside the stanza loop "%s" is slot 67 and "%z" a template loop.
        // The second song's "%z" writes the first song's last stanza, whose
        // "%s" takes the second song's stanzas and replaces that very body.
        {"a lyric line holding %s and %z", "%Schedule\n%C\n%\\\n%Song\n%T=%z/%s;\n%\\\n%Stanza\n[%z]\n%\\\n",
         "A=/[a   b];B=a [][]  b/;",
         "A\nWarning: template loop at %z skipped\nB\nWarning: template loop at %z skipped\n"
         "Warning: template loop at %z skipped\nWarning: template loop at %z skipped\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        std::string out = convert_lf(c.file, print);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.what;
        EXPECT_EQ(out, c.output) << c.what;
    }
}


TEST(Stress, AwkwardBytesInBothFiles) {
    // NUL, 0x1A and 0xFF are ordinary bytes everywhere; a lone carriage
    // return is an ordinary byte too; a form feed is ordinary in the
    // template and ends a line of the print.
    const std::string file = "\x1a\xff comment\0 line\r\n"
                             "%\0ignored\n%\xffignored\n"
                             "%Schedule\r\n<%S>\0\x1a\xff\r\f%B%C%\0%\xff%\x1a.\n%\\\r\n"
                             "%B\0\xff\r\nb\0\r\n%\\\n"
                             "%Song\r\n{%T|%A|%L|%c}%s\n%\\\n"
                             "%Stanza\n[%t|%n|%z]\n%\\\n"
                             "%Line\n/\r/\n%\\\n"s;
    const std::string print = "Schedule Detail a b \0\x1a\xff\r text.\r\n"
                              "\fT\0\x1a\xff\r\n"
                              "Verse 1\0\n"
                              "a\rb\x1a\xff\0\fc\r\n"
                              "\n"
                              "Author\0 name here  Lic\xff\x1a\r\n"
                              "Field\0 \xff line long  right\n"s;
    const std::string output = "<\r text>\0\x1a\xff\r\fb\0"
                               "{T\0\x1a\xff|Author\0 name here|Lic\xff\x1a|Field\0 \xff line long}"
                               "[Verse|1\0|a\rb\x1a\xff\0/\r/c]"
                               "."s;
    testing::internal::CaptureStderr();
    std::string out = convert(file, print);
    std::string err = testing::internal::GetCapturedStderr();
#ifndef _WIN32
    // (On Windows the capture reads the error stream back as text, which
    // ends at 0x1A.)
    EXPECT_EQ(err, "T\0\x1a\xff\n"s);
#endif
    EXPECT_EQ(out, output);
}

TEST(Stress, AwkwardBytesAnywhere) {
    // Each of the bytes at every position of either file: every run ends,
    // and a byte put into a comment line of the template changes nothing.
    const std::string file = "comment\n%Schedule\n<%S>%C%B\n%\\\nnote\n%Song\n{%T|%A|%L|%c}%s\n%\\\n"
                             "%B\nb%%\n%\\\n%Stanza\n[%t|%n|%z]\n%\\\n%Verse\nV%z\n%\\\n";
    const std::string print = "Schedule Detail a b My text.\n"
                              "Title\nintro\nVerse 1\nline a\n" + std::string(25, ' ') + "break\nx\n\ny\n"
                              "Chorus (x)\nline b\n" + std::string(62, 'f') + "Page 1\nNext\nl\n\n" +
                              credit + field;
    testing::internal::CaptureStderr();
    const std::string plain = convert(file, print);
    for (char byte : {'\0', '\x1a', '\xff', '\r', '\f'}) {
        for (size_t at = 0; at <= file.size(); ++at) {
            std::string changed = file;
            changed.insert(at, 1, byte);
            std::string out = convert(changed, print);
            if (at <= 7) {
                EXPECT_EQ(out, plain) << "template byte " << int(byte) << " at " << at;
            }
        }
        for (size_t at = 0; at <= print.size(); ++at) {
            std::string changed = print;
            changed.insert(at, 1, byte);
            convert(file, changed);
        }
    }
    testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace lyrafold::test
