#include "support.h"

#include <cstdint>

#include "plain_rtf.h"
#include "platform/bytescan.h"
#include "platform/unicode.h"
#include "templates/textmode.h"

namespace lyrafold::test {
namespace {

// Everything the readers would see of bytes decoded as d, with the file
// read mem_block bytes at a time (0: the usual block).
std::string decoded(std::string_view bytes, decoding d, size_t mem_block = 0) {
    text_in f;
    open_in_memory(f, bytes);
    set_decoding(f, d);
    f.mem_block = mem_block;
    std::string seen;
    for (int c; (c = get_char(f)) != end_of_file;) seen += static_cast<char>(c);
    return seen;
}

std::string utf16(std::u16string_view text, bool le) {
    std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : text) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += le ? lo : hi;
        out += le ? hi : lo;
    }
    return out;
}

TEST(Decoder, EachFormReachesTheReadersAsUtf8) {
    // Prints of more than one short block (a short print's reads) and
    // less than a block, in UTF-16 and after a UTF-8 mark.
    std::u16string noel;
    std::string noel8, senor, senor8;
    for (int i = 0; i < 1000; ++i) {
        noel += u"No\u00EBl\r\n";
        noel8 += "No\xC3\xABl\n";
        senor += "Se\xF1or\r\n";
        senor8 += "Se\xC3\xB1or\n";
    }
    const std::pair<std::string, std::string> cases[] = {
        {utf16(noel, true), noel8},
        {utf16(noel, false), noel8},
        {"\xEF\xBB\xBF" + senor, senor8},
        {"Joy to the world\r\n", "Joy to the world\n"},
        {"\xEF\xBB\xBF" "Se\xC3\xB1or\r\n", "Se\xC3\xB1or\n"},
        {utf16(u"No\u00EBl\r\n\uAC00", true), "No\xC3\xABl\n\xEA\xB0\x80"},
        {utf16(u"No\u00EBl\r\n\uAC00", false), "No\xC3\xABl\n\xEA\xB0\x80"},
        // A surrogate pair, a lone low surrogate, a high one without its
        // low half, a high one at the very end.
        {utf16(u"\U0001D106|\xDC00|\xD800x|\xD834", true),
         "\xF0\x9D\x84\x86|\xEF\xBF\xBD|\xEF\xBF\xBDx|\xEF\xBF\xBD"},
        // An odd byte at the end of a UTF-16 file.
        {utf16(u"ab", true) + "c", "ab\xEF\xBF\xBD"},
        {utf16(u"", false), ""},
        // Each line is decided alone: UTF-8, then Windows-1252, then UTF-8.
        {"Se\xC3\xB1or\nSe\xF1or \x93x\x94\nM\xC3\xBCller", "Se\xC3\xB1or\nSe\xC3\xB1or \xE2\x80\x9Cx\xE2\x80\x9D\nM\xC3\xBCller"},
        // One ill-formed byte makes its whole line Windows-1252, the
        // well-formed sequence in it too.
        {"caf\xE9 \xE2\x80\x99\n", "caf\xC3\xA9 \xC3\xA2\xE2\x82\xAC\xE2\x84\xA2\n"},
        // The five bytes Windows-1252 leaves undefined; its euro sign.
        {"\x81\x8D\x8F\x90\x9D\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x82\xAC"},
        // Overlong forms and surrogates are not UTF-8.
        {"\xC0\xAF\n\xED\xA0\x80", "\xC3\x80\xC2\xAF\n\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        // Control characters, NUL and 0x1A among them, are characters.
        {"a\x1A\0b\rc\f\n"s, "a\x1A\0b\rc\f\n"s},
        // A mark later in the file is a character; a file of a mark alone
        // is empty.
        {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
        {"\xEF\xBB\xBF", ""},
        {"\xFF", "\xC3\xBF"},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        // The same text wherever the reads cut the file.
        for (size_t block : {0, 1, 2, 3, 5})
            EXPECT_EQ(decoded(bytes, decoding::text, block), text) << testing::PrintToString(bytes) << " " << block;
    }
}

TEST(Decoder, FilesReadAsTextsInMemory) {
    // The first read of a file takes the whole file when it is shorter
    // than a block, sized by what the system says of it; a mark, a UTF-16
    // file, a file of a few bytes and one of more than a block read as the
    // same text from memory.
    std::string path = temp_file("lyrafold-first-read");
    std::string long_text;
    for (int i = 0; i < 3000; ++i) long_text += "     Se\xC3\xB1or line " + std::to_string(i) + "\r\n";
    const std::string cases[] = {
        "", "a", "ab", "\xEF\xBB", "\xEF\xBB\xBF", "\xEF\xBB\xBFx\r\n", "Se\xF1or\nM\xC3\xBCller",
        utf16(u"No\u00EBl\r\n\uAC00", true), utf16(u"ab", false) + "c", std::string(read_block, 'x'),
        std::string(read_block - 1, 'x') + "\n", "\xEF\xBB\xBF" + long_text, long_text + "no line feed",
    };
    for (const std::string& bytes : cases) {
        ASSERT_TRUE(write_bytes(path, bytes));
        for (decoding d : {decoding::text, decoding::marks}) {
            text_in f;
            ASSERT_TRUE(open_in(f, path));
            set_decoding(f, d);
            std::string seen;
            for (int c; (c = get_char(f)) != end_of_file;) seen += static_cast<char>(c);
            EXPECT_TRUE(seen == decoded(bytes, d)) << testing::PrintToString(bytes.substr(0, 20)) << " " << bytes.size();
            EXPECT_TRUE(close_in(f));
        }
    }
    std::remove(path.c_str());
}

TEST(Decoder, RawModeDropsTheMarkAndDecodesUtf16Only) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF" "Schedule", "Schedule"},
        {utf16(u"No\u00EBl", true), "No\xC3\xABl"},
        {utf16(u"No\u00EBl", false), "No\xC3\xABl"},
        {"Se\xF1or \x93\xFF\x1A\n", "Se\xF1or \x93\xFF\x1A\n"},
        {"\xEF\xBB", "\xEF\xBB"},
    };
    for (const auto& [bytes, text] : cases)
        for (size_t block : {0, 1, 2})
            EXPECT_EQ(decoded(bytes, decoding::marks, block), text) << testing::PrintToString(bytes);
    // A template is read as it is.
    EXPECT_EQ(decoded("\xEF\xBB\xBF%Schedule", decoding::none), "\xEF\xBB\xBF%Schedule");
}

TEST(Decoder, LinesReadAsInAPlainPrint) {
    // The line reader works on the decoded text: indentation, CR LF and
    // form feeds of a UTF-16 print are found as in a print of bytes.
    text_in f;
    std::string print = utf16(u"     Stille Nacht\r\n      x\f     \uAC00\r\n", true);
    open_in_memory(f, print);
    set_decoding(f, decoding::text);
    f.mem_block = 3;
    std::string buf;
    EXPECT_EQ(get_line(f, buf), ended_by_lf);
    EXPECT_EQ(buf, "Stille Nacht");
    EXPECT_EQ(get_line(f, buf), ended_by_ff);
    EXPECT_EQ(buf, " x");
    EXPECT_EQ(get_line(f, buf), ended_by_lf);
    EXPECT_EQ(buf, "\xEA\xB0\x80");
    EXPECT_EQ(get_line(f, buf), ended_by_eof);
}

TEST(Decoder, LongLinesStreamInFlatMemory) {
    // Lines longer than a block, with their characters cut by the block
    // edges, one of them Windows-1252; the decoder's buffers stay about a
    // block in size however long the file is.
    std::string path = temp_file("lyrafold-decode");
    std::string line8, line1252;
    for (int i = 0; i < 100001; ++i) line8 += "\xC3\xA9";
    line1252.assign(70001, '\xE9');
    std::string text = "x" + line8 + "\n" + line1252 + "\n";
    for (int i = 0; i < 40; ++i) text += line8 + "\xF0\x9D\x84\x86";
    ASSERT_TRUE(write_bytes(path, text));
    text_in f;
    ASSERT_TRUE(open_in(f, path));
    set_decoding(f, decoding::text);
    std::string seen;
    size_t most = 0;
    for (int c; (c = get_char(f)) != end_of_file;) {
        seen += static_cast<char>(c);
        most = std::max(most, f.buf.capacity() + f.raw.capacity());
    }
    std::string expected = "x" + line8 + "\n";
    for (int i = 0; i < 70001; ++i) expected += "\xC3\xA9";
    expected += "\n";
    for (int i = 0; i < 40; ++i) expected += line8 + "\xF0\x9D\x84\x86";
    EXPECT_TRUE(seen == expected);
    EXPECT_LT(most, 8 * read_block);
    EXPECT_TRUE(close_in(f));
    std::remove(path.c_str());
}

TEST(Decoder, LinesOfEveryLengthAcrossBlockEdges) {
    // Lines from none to a few thousand bytes long, some of them
    // Windows-1252 and some ending in CR LF, over many blocks: every line
    // cut by a block's end is put together again whatever its length,
    // whether it is held over in front of the next block or the block is
    // put after it, and a Windows-1252 line leaves the next block read as
    // well as ever. The same in a print shorter than a block, which is
    // read in short blocks; its first line, longer than one of those,
    // is still decided whole (a UTF-8 letter at its start and a
    // Windows-1252 one at its end make it all Windows-1252).
    for (size_t size : {5 * read_block, read_block - 9100}) {
        std::string bytes = "\xC3\xA9" + std::string(10000, 'x') + "\xE9\n";
        std::string expected = "\xC3\x83\xC2\xA9" + std::string(10000, 'x') + "\xC3\xA9\n";
        for (size_t i = 0; bytes.size() < size; ++i) {
            size_t length = (i * i * 131) % 9000;
            std::string line(length, 'a' + i % 26);
            bool cp1252 = i % 7 == 3 && length > 0;
            if (cp1252) line[length / 2] = '\xE9';
            else if (length > 2) line.replace(length / 2, 2, "\xC3\xA9");
            bool crlf = i % 3 == 0;
            bytes += line + (crlf ? "\r\n" : "\n");
            if (cp1252) line.replace(length / 2, 1, "\xC3\xA9");
            expected += line + "\n";
        }
        bytes += "last\r";
        expected += "last\r";
        for (size_t block : {0, 1000}) EXPECT_TRUE(decoded(bytes, decoding::text, block) == expected) << block;
        std::string path = temp_file("lyrafold-edges");
        ASSERT_TRUE(write_bytes(path, bytes));
        text_in f;
        ASSERT_TRUE(open_in(f, path));
        set_decoding(f, decoding::text);
        std::string seen;
        for (int c; (c = get_char(f)) != end_of_file;) seen += static_cast<char>(c);
        EXPECT_TRUE(seen == expected) << size;
        EXPECT_TRUE(close_in(f));
        std::remove(path.c_str());
    }
}

TEST(Widths, SequencesAcrossSixteenByteEdgesCountOnce) {
    std::string korean;
    for (int i = 0; i < 6; ++i) korean += "\xEC\xA3\xBC";
    const std::pair<std::string, size_t> cases[] = {
        {"", 0},
        {"Jos\xC3\xA9", 4},
        {std::string(15, 'a') + "\xC3\xA9" + "b", 17},
        {korean, 6},
        {std::string(30, 'a') + "\xF0\x9D\x84\x86" + korean, 37},
    };
    for (const auto& [text, chars] : cases) EXPECT_EQ(count_chars(text), chars) << text;
}

// The well-formed start of text, one sequence after another.
size_t plain_valid_prefix(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        size_t len = sequence_at(p + i, text.size() - i);
        if (len == 0) return i;
        i += len;
    }
    return text.size();
}

TEST(LineFeeds, FoundWhereverTheyLie) {
    // The first line feed at every place of texts shorter and longer than
    // the sixty-four bytes the vector form looks at whole, with another
    // after it, or none.
    for (size_t n : {0, 1, 15, 63, 64, 65, 127, 128, 200}) {
        for (size_t at = 0; at <= n; ++at) {
            for (size_t second : {size_t(0), size_t(1), size_t(64)}) {
                std::string text(n, 'a');
                if (at < n) text[at] = '\n';
                if (at + 1 + second < n) text[at + 1 + second] = '\n';
                ASSERT_EQ(first_line_feed(text.data(), n), at) << n << " " << at << " " << second;
            }
        }
    }
}

TEST(LookedAtBits, FirstBytesOfCharactersAmongThem) {
    // Every byte value at every place of the sixty-four: a bit for each
    // byte rtf mode looks at, but for those that continue a UTF-8 sequence.
    for (int b = 0; b < 256; ++b) {
        for (size_t at = 0; at < 64; ++at) {
            std::string text(64, 'a');
            text[at] = static_cast<char>(b);
            text[63 - at] = '\\';
            bool looked = b >= 0x80 || (b < 0x20 && b != '\n') || b == '\\' || b == '{' || b == '}';
            bool lead = looked && (b & 0xC0) != 0x80;
            std::uint64_t want = (std::uint64_t(lead) << at) | (std::uint64_t(1) << (63 - at));
            ASSERT_EQ((lead_looked_at_bits<'\\', '{', '}'>(text.data())), want) << b << " at " << at;
            ASSERT_EQ((lead_looked_at_bits<'\\', '{', '}'>(text.data()) & ~looked_at_bits<'\\', '{', '}'>(text.data())), 0u);
        }
    }
}

TEST(LookedAtBits, ManySixtyFoursAtOnce) {
    // Words of random bytes, and of mostly plain ones, taken many at once
    // give the bits each one gives alone.
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 40; ++round) {
        size_t words = round % 9;
        std::string text(64 * words, 'a');
        for (char& c : text)
            if (round % 2 || next() % 16 == 0) c = static_cast<char>(next() >> 16);
        std::uint64_t bits[8] = {}, any = 0;
        for (size_t w = 0; w < words; ++w) any |= lead_looked_at_bits<'\\', '{', '}'>(text.data() + 64 * w);
        std::uint64_t got = lead_looked_at_words<'\\', '{', '}'>(text.data(), words, bits);
        ASSERT_EQ(got, any) << round;
        for (size_t w = 0; w < words; ++w)
            ASSERT_EQ(bits[w], (lead_looked_at_bits<'\\', '{', '}'>(text.data() + 64 * w))) << round << " " << w;
    }
}

TEST(LineFeeds, WrittenAsCrLfInEveryPlace) {
    // Lines of every length about the sixty-four bytes a short line is
    // copied as, texts ending with and without a line feed, and one longer
    // than the block put_out writes at a time.
    std::string text;
    for (size_t n = 0; n < 140; ++n) text += std::string(n, static_cast<char>('a' + n % 26)) + "\n";
    std::string big;
    while (big.size() < 3 * read_block) big += std::string(big.size() % 97, 'x') + "\n\n";
    const std::string cases[] = {"", "\n", "\n\n", "x", text, text + "tail", "\r\n\r", big, big + "z"};
    for (const std::string& t : cases) {
        std::string result;
        text_out out;
        open_out_memory(out, &result);
        put_run(out, "<");
        put_out(out, t);
        put_out(out, t);
        ASSERT_TRUE(close_out(out));
        std::string expected = "<";
        add_out_bytes(expected, t);
        add_out_bytes(expected, t);
        EXPECT_TRUE(result == expected) << t.size();
    }
}

TEST(Utf8Check, FindsTheFirstIllFormedByteWhereverItLies) {
    // Each piece at every place in and across blocks of sixteen, thirty-two
    // and sixty-four (the widths the vector forms take), after accented
    // letters that end at every place too.
    const std::string pieces[] = {
        "\xC3\xA9", "\xE2\x80\x99", "\xF0\x9D\x84\x86", "\xC3\xA9\xC3\xB1\xC3\xBC",
        "\x80", "\xC3", "\xC3" "a", "\xC3\xA9\xA9", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80",
        "\xFF", "\xDF\xBF\xE0\xA0\x80",
    };
    for (const std::string& piece : pieces) {
        for (size_t before = 0; before < 20; ++before) {
            for (size_t at = 0; at < 136; ++at) {
                std::string text(before, 'a');
                if (before > 2) text.replace(before - 2, 2, "\xC3\xA9");
                text += std::string(at, 'b') + piece;
                for (size_t tail : {size_t(0), size_t(1), size_t(17), size_t(40)}) {
                    std::string t = text + std::string(tail, 'c');
                    ASSERT_EQ(valid_utf8_prefix(t), plain_valid_prefix(t)) << before << " " << at << " " << tail;
                }
            }
        }
    }
}

TEST(Utf8Check, RandomMixesOfSequencesAgreeWithAPlainWalk) {
    const std::string pieces[] = {
        "a", "bcdefgh", "\xC3\xA9", "\xD0\xB6", "\xE2\x80\x99", "\xED\x95\x9C", "\xEA\xB8\x80", "\xF0\x9D\x84\x86",
        "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF", "\xE0\xA0\x80", "\n",
    };
    const std::string flaws[] = {"\x80", "\xC3", "\xE2\x80", "\xC0\x80", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xFF",
                                 "\xF0\x80\x80\x80", "\xE0\x9F\xBF", "\xF4\x90\x80\x80", "\xF0\x9D\x84", "\xED\x9F"};
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 4000; ++round) {
        std::string t;
        size_t want = 1 + next() % 330;
        while (t.size() < want) t += pieces[next() % std::size(pieces)];
        // A flaw inside, at the end (where the last block is read where it
        // ends), or none.
        if (round % 4 == 1) t.insert(next() % t.size(), flaws[next() % std::size(flaws)]);
        if (round % 4 == 3) t += flaws[next() % std::size(flaws)];
        ASSERT_EQ(valid_utf8_prefix(t), plain_valid_prefix(t)) << round;
    }
}

std::string escaped(std::string_view text, text_mode mode, bool* dropped = nullptr) {
    std::string out;
    bool d = add_encoded(out, text, mode);
    if (dropped) *dropped = d;
    return out;
}

TEST(Escapers, Rtf) {
    const std::pair<std::string, std::string> cases[] = {
        {"this\\that {x2} Repeat {last", "this\\\\that \\{x2\\} Repeat \\{last"},
        {"a\tb", "a\\tab b"},
        {"100% <&>\"'\x7F", "100% <&>\"'\x7F"},
        // The edges: the last character of ASCII and the first beyond it,
        // the last positive and the first negative number, the last
        // character of 16 bits and the first that takes a surrogate pair.
        {"\xC2\x80", "\\u128 ?"},
        {"\xE7\xBF\xBF", "\\u32767 ?"},
        {"\xE8\x80\x80", "\\u-32768 ?"},
        {"\xEF\xBF\xBF", "\\u-1 ?"},
        {"\xF0\x90\x80\x80", "\\u-10240 ?\\u-9216 ?"},
        {"\xF0\x9D\x84\x86", "\\u-10188 ?\\u-8954 ?"},
        // Windows-1252 fallbacks, and a character without one.
        {"\xE2\x80\x99Tis Se\xC3\xB1or \xE2\x82\xAC", "\\u8217 \\'92Tis Se\\u241 \\'f1or \\u8364 \\'80"},
        {"\xC3\xBF", "\\u255 \\'ff"},
        {"\xEC\xA3\xBC", "\\u-14084 ?"},
        // A byte that is not UTF-8.
        {"a\xFF" "b", "a\\u-3 ?b"},
        // The ends of the two-byte range, a Windows-1252 byte from its
        // upper half there, and a first byte whose second is missing.
        {"\xDF\xBF", "\\u2047 ?"},
        {"\xC5\x92", "\\u338 \\'8c"},
        {"\xC3" "A\xC3", "\\u-3 ?A\\u-3 ?"},
        {"\xC3\xC3\xA9", "\\u-3 ?\\u233 \\'e9"},
    };
    for (const auto& [text, rtf] : cases) {
        bool dropped = true;
        EXPECT_EQ(escaped(text, text_mode::rtf, &dropped), rtf) << text;
        EXPECT_FALSE(dropped) << text;
    }
}

TEST(Escapers, RtfOfEveryTwoByteCharacterAtABlockEdge) {
    // Each character of U+0080 to U+07FF, as the number and fallback say,
    // with its first byte last in a block of sixteen and at the text's end.
    for (char32_t c = 0x80; c < 0x800; ++c) {
        std::string utf8;
        add_utf8(utf8, c);
        unsigned char fallback = cp1252_byte(c);
        static const char hex[] = "0123456789abcdef";
        std::string rtf = "\\u" + std::to_string(c) + " " +
                          (fallback ? std::string("\\'") + hex[fallback >> 4] + hex[fallback & 15] : "?");
        EXPECT_EQ(escaped(std::string(15, 'a') + utf8 + std::string(20, 'b'), text_mode::rtf),
                  std::string(15, 'a') + rtf + std::string(20, 'b'));
        EXPECT_EQ(escaped(std::string(40, 'a') + utf8, text_mode::rtf), std::string(40, 'a') + rtf);
    }
}

TEST(Escapers, HtmlAndXml) {
    for (text_mode mode : {text_mode::html, text_mode::xml}) {
        EXPECT_EQ(escaped("Faith & hope, x < y > z, \"Holy\" 'Tis", mode),
                  "Faith &amp; hope, x &lt; y &gt; z, &quot;Holy&quot; &#39;Tis");
        EXPECT_EQ(escaped("Se\xC3\xB1or \xEA\xB0\x80 \xF0\x9D\x84\x86 {x}\\ 100%\t", mode),
                  "Se\xC3\xB1or \xEA\xB0\x80 \xF0\x9D\x84\x86 {x}\\ 100%\t");
        EXPECT_EQ(escaped("a\xFF" "b\xC3", mode), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    }
}

TEST(Escapers, ChordPro) {
    // A field stands in a directive's argument, a stanza body's lines are
    // lyric lines.
    struct row {
        std::string text, field, lyrics;
    };
    const row rows[] = {
        {"choir\\congregation: Repeat {last line", "choir\\\\congregation: Repeat \\{last line",
         "choir\\\\congregation: Repeat \\{last line"},
        {"{x2} [Am] # 100% %{title} | ]", "\\{x2\\} [Am] # 100% %\\{title\\} | ]",
         "\\{x2} \\[Am] \\# 100% %\\{title} | ]"},
        {"#one\n{start_of_verse}\n[x\nend\\", "#one\n\\{start_of_verse\\}\n[x\nend\\\\",
         "\\#one\n\\{start_of_verse}\n\\[x\nend\\\\"},
        {"Se\xC3\xB1or \xE2\x80\x9Cx < y\xE2\x80\x9D & \"q\" 'Tis\t\xF0\x9D\x84\x86",
         "Se\xC3\xB1or \xE2\x80\x9Cx < y\xE2\x80\x9D & \"q\" 'Tis\t\xF0\x9D\x84\x86",
         "Se\xC3\xB1or \xE2\x80\x9Cx < y\xE2\x80\x9D & \"q\" 'Tis\t\xF0\x9D\x84\x86"},
        {"a\xFF" "b\xC3", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(escaped(r.text, text_mode::chordpro), r.field) << r.text;
        std::string lines;
        EXPECT_FALSE(add_encoded_lines(lines, r.text, text_mode::chordpro));
        EXPECT_EQ(lines, r.lyrics) << r.text;
    }
    // In the other modes the lines are escaped as any text.
    std::string lines;
    add_encoded_lines(lines, "[#{x}&", text_mode::html);
    EXPECT_EQ(lines, "[#{x}&amp;");
}

TEST(Escapers, ControlCharactersAreLeftOutButInText) {
    const std::string text = "a\x01" "b\rc\0d\fe\x1A\x1F\n"s;
    for (text_mode mode : {text_mode::rtf, text_mode::html, text_mode::xml, text_mode::chordpro}) {
        bool dropped = false;
        EXPECT_EQ(escaped(text, mode, &dropped), "abcde\n");
        EXPECT_TRUE(dropped);
    }
    for (text_mode mode : {text_mode::text, text_mode::raw}) {
        bool dropped = true;
        EXPECT_EQ(escaped(text + "{%}<&>\xFF", mode, &dropped), text + "{%}<&>\xFF");
        EXPECT_FALSE(dropped);
    }
}

TEST(Escapers, LongTextsFindEveryByteWhereverItLies) {
    // Long texts are looked through eight bytes at a time: a byte to escape
    // or leave out is found at every offset, next to a line feed too.
    const std::string pieces[] = {"\\", "{", "}", "&", "<", ">", "\"", "'", "\t", "\x01", "\x1F", "\x7F",
                                  "\xC3\xA9", "\xF0\x9D\x84\x86", "\n\x0B", " \x0B", "\n\n\x01", "\r\n", "\0"s};
    for (text_mode mode : {text_mode::rtf, text_mode::html}) {
        for (const std::string& piece : pieces) {
            for (size_t at = 0; at < 18; ++at) {
                std::string text = std::string(at, 'a') + piece + std::string(20, 'b');
                EXPECT_EQ(escaped(text, mode), std::string(at, 'a') + escaped(piece, mode) + std::string(20, 'b'))
                    << testing::PrintToString(piece) << " at " << at;
            }
        }
    }
}

TEST(Escapers, RtfAgreesWithAPlainEncoderAroundEveryEdge) {
    // The encoder takes a text in chunks of 1 kB (one of up to 384 bytes in
    // smaller blocks), copies runs sixty-four bytes at a time and finds the
    // bytes to encode 64 at a time: every kind
    // of character at every place around those edges, in texts whose
    // lengths cross them, must come out as the plain encoder writes it.
    const std::string kinds[] = {"\\", "{", "}", "\t", "\x01", "\x1F", "\n", "\x7F", "\xC3\xA9", "\xE2\x82\xAC",
                                 "\xEA\xB0\x80", "\xF0\x9D\x84\x86", "\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80",
                                 "\xC3\xA9\xC3\xB1", "\0"s};
    for (size_t edge : {16, 64, 128, 384, 1024, 2048}) {
        for (size_t length = edge - 3; length <= edge + 3; ++length) {
            for (size_t at = edge - 4; at <= edge + 3 && at < length; ++at) {
                for (const std::string& kind : kinds) {
                    std::string text(length, 'a');
                    text.replace(at, std::min(kind.size(), length - at), kind);
                    // The same kind again in the first chunk's last bytes.
                    if (length > 1030) text.replace(1020, kind.size(), kind);
                    std::string want;
                    bool want_dropped = test::add_plain_rtf(want, text);
                    bool dropped = false;
                    ASSERT_EQ(escaped(text, text_mode::rtf, &dropped), want)
                        << testing::PrintToString(kind) << " at " << at << " of " << length;
                    ASSERT_EQ(dropped, want_dropped);
                    // A stanza body takes the escaper's other way in; a
                    // text known to be well-formed is not checked.
                    for (bool well_formed : {false, true}) {
                        if (well_formed && !is_utf8(text)) continue;
                        std::string lines;
                        ASSERT_EQ(add_encoded_lines(lines, text, text_mode::rtf, well_formed), want_dropped);
                        ASSERT_EQ(lines, want) << testing::PrintToString(kind) << " at " << at << " of " << length
                                               << (well_formed ? " well-formed" : "");
                    }
                }
            }
        }
    }
}

TEST(Escapers, RtfOfChunksAllEscapes) {
    // The densest chunks: every byte escaped, with the most RTF a byte can
    // have ("\\tab ", a letter of two bytes with its fallback), a letter of
    // four bytes begun in a chunk's last byte, escapes that write nothing
    // ending an output of whole sixty-fours, and runs between letters.
    auto times = [](std::string_view piece, size_t n) {
        std::string s;
        for (size_t k = 0; k < n; ++k) s += piece;
        return s;
    };
    const std::string four = "\xF0\x9D\x84\x86";
    const std::string texts[] = {
        times("\t", 1024) + "\xC3\xA9",
        times("\xC3\xA9", 512) + four,
        times("\t", 1023) + four + "a",
        times("\xC3\xA9", 511) + "a" + four + times("\t", 1030),
        times("\xEA\xB0\x80", 341) + "\xEA\xB0\x80" + times("\\", 700),
        std::string(64, 'a') + "\x01",
        times("\x01", 1024) + std::string(64, 'a') + times("\x01", 3),
        times("\xC3\xA9" + std::string(70, 'b') + "{", 40),
        // The same in a short text, taken in the short text's blocks.
        times("\t", 384),
        times("\xC3\xA9", 192),
        times("\t", 380) + four,
        times("\xC3\xA9", 190) + "a" + four,
    };
    for (const std::string& text : texts) {
        std::string want;
        bool want_dropped = test::add_plain_rtf(want, text);
        for (bool well_formed : {true, false}) {
            std::string got = "x";
            ASSERT_EQ(add_encoded_lines(got, text, text_mode::rtf, well_formed), want_dropped);
            ASSERT_EQ(got, "x" + want) << text.size() << (well_formed ? " well-formed" : "");
        }
    }
}

TEST(Escapers, RtfOfManyKindsOfCharacterMetAgain) {
    // The RTF of each letter met is kept, one for each of 4096 hashes: a
    // text of every character of 16 bits (far more kinds than that, so
    // most find their places taken), then of a few met again and
    // again among them, must come out as the plain encoder writes it, the
    // first time and every time after, however the text is cut.
    std::string every;
    for (char32_t c = 0x80; c < 0x10000; c += 7) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        add_utf8(every, c);
        if (c % 5 == 0) every += "\\ {a}\t";
    }
    std::string again;
    for (int k = 0; k < 3000; ++k) {
        static const char* const few[] = {"\xC3\xA9", "\xE2\x80\x99", "\xEC\xA3\xBC", "\xF0\x9D\x84\x86", "{", "\x01"};
        again += few[k % 6];
        again.append(static_cast<size_t>(k % 70), 'x');
    }
    for (const std::string& text : {every, again, every + again, again + every}) {
        std::string want;
        bool want_dropped = test::add_plain_rtf(want, text);
        for (bool well_formed : {true, false}) {
            for (int round = 0; round < 2; ++round) {
                std::string got;
                ASSERT_EQ(add_encoded_lines(got, text, text_mode::rtf, well_formed), want_dropped);
                ASSERT_EQ(got, want) << well_formed << " round " << round;
            }
        }
    }
}

// html, xml and chordpro escaped one character at a time: the form the
// escapers' sixteen-byte search and stretch-by-stretch UTF-8 check must
// agree with.
std::string escaped_by_character(std::string_view text, text_mode mode, bool lyrics, bool& dropped) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    dropped = false;
    for (size_t i = 0; i < text.size();) {
        size_t len = sequence_at(p + i, text.size() - i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (len > 1) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        char c = text[i++];
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
            dropped = true;
        } else if (mode == text_mode::chordpro) {
            if (c == '\\' || c == '{' || (lyrics ? c == '[' || c == '#' : c == '}')) out += '\\';
            out += c;
        } else {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
            }
        }
    }
    return out;
}

void expect_as_by_character(const std::string& text, const std::string& what) {
    for (text_mode mode : {text_mode::html, text_mode::xml, text_mode::chordpro}) {
        for (bool lyrics : {false, true}) {
            if (lyrics && mode != text_mode::chordpro) continue;
            bool want_dropped = false;
            std::string want = escaped_by_character(text, mode, lyrics, want_dropped);
            std::string got;
            bool dropped = lyrics ? add_encoded_lines(got, text, mode) : add_encoded(got, text, mode);
            ASSERT_EQ(got, want) << static_cast<int>(mode) << (lyrics ? " lines " : " ") << what;
            ASSERT_EQ(dropped, want_dropped) << static_cast<int>(mode) << (lyrics ? " lines " : " ") << what;
            // A text a decoded print gives, known to be well-formed, is
            // encoded the same without the check.
            if (valid_utf8_prefix(text) != text.size()) continue;
            got.clear();
            dropped = lyrics ? add_encoded_lines(got, text, mode, true) : add_encoded(got, text, mode, true);
            ASSERT_EQ(got, want) << static_cast<int>(mode) << (lyrics ? " lines, well-formed " : " well-formed ") << what;
            ASSERT_EQ(dropped, want_dropped) << static_cast<int>(mode) << " well-formed " << what;
        }
    }
}

const std::string every_kind[] = {
    "&", "<", ">", "\"", "'", "\\", "{", "}", "[", "#", "%", "\t", "\n", "\x01", "\x1F", "\r", "\0"s, "\x7F",
    // well-formed: two, three and four bytes, the edges of their ranges
    "\xC3\xA9", "\xC2\x80", "\xDF\xBF", "\xE2\x80\x99", "\xED\x95\x9C", "\xE0\xA0\x80", "\xED\x9F\xBF",
    "\xEF\xBF\xBD", "\xF0\x90\x80\x80", "\xF0\x9D\x84\x86", "\xF4\x8F\xBF\xBF",
    // ill-formed: a lone continuation, cut short, overlong, a surrogate,
    // beyond U+10FFFF, bytes that begin nothing
    "\x80", "\xBF", "\xC3", "\xE2\x80", "\xF0\x9D\x84", "\xC0\xAF", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80",
    "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF5\x80", "\xFE\xBF", "\xFF", "\xC3\xC3\xA9",
    "\xE2\x80" "a",
};

TEST(Escapers, MarkupAndChordProAgreeWithEscapingCharacterByCharacter) {
    // Each kind of character at every place across the first blocks of
    // sixteen and sixty-four, after an accented letter or not, with tails
    // that end the text in and just past a block.
    for (const std::string& piece : every_kind) {
        for (size_t at = 0; at < 70; ++at) {
            for (bool accent : {false, true}) {
                std::string head(at, 'a');
                if (accent && at >= 2) head.replace(at - 2, 2, "\xC3\xA9");
                for (size_t tail : {0, 1, 2, 3, 15, 16, 17, 40}) {
                    std::string text = head + piece + std::string(tail, 'b');
                    ASSERT_NO_FATAL_FAILURE(expect_as_by_character(text, testing::PrintToString(text)));
                }
            }
        }
    }
    // Random mixes of every kind, of up to 300 bytes.
    std::uint32_t seed = 2024;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    const std::string plain[] = {"a", "bcdefghijklmno", " ", "\xC3\xA9", "\xEC\xA3\xBC"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        size_t want = next() % 300;
        while (text.size() < want) {
            if (next() % 4 == 0) text += every_kind[next() % std::size(every_kind)];
            else text += plain[next() % std::size(plain)];
        }
        ASSERT_NO_FATAL_FAILURE(expect_as_by_character(text, "round " + std::to_string(round)));
    }
}

TEST(Escapers, ModeNames) {
    const std::pair<std::string_view, std::string_view> names[] = {
        {"raw", ".rtf"}, {"rtf", ".rtf"}, {"HTML", ".html"}, {"xml", ".xml"}, {"Text", ".txt"}, {"ChordPro", ".cho"},
    };
    for (const auto& [name, extension] : names) {
        text_mode mode = text_mode::raw;
        ASSERT_TRUE(find_mode(name, mode)) << name;
        EXPECT_EQ(mode_extension(mode), extension);
    }
    text_mode mode = text_mode::html;
    EXPECT_FALSE(find_mode("markdown", mode));
    EXPECT_FALSE(find_mode("", mode));
    EXPECT_FALSE(find_mode("rtf ", mode));
}

TEST(TextModes, TheTemplateSaysItsMode) {
    struct mode_case {
        std::string file;
        text_mode mode;
        std::string warnings = "";
    };
    const mode_case cases[] = {
        {"%Schedule\nx\n%\\\n", text_mode::raw},
        {"%!text rtf\n%Schedule\nx\n%\\\n", text_mode::rtf},
        {"a comment\n%!TEXT Html  \r\n", text_mode::html},
        {"%!text\txml\n", text_mode::xml},
        {"%!text rtf\n%!text text\n", text_mode::text},
        {"%!text raw\n", text_mode::raw},
        // Other "%!" lines are ignored, as before.
        {"%!textile rtf\n%!other\n", text_mode::raw},
        // Inside a section the line is the section's text.
        {"%Schedule\n%!text rtf\n%\\\n", text_mode::raw},
        {"%!text markdown\n", text_mode::raw, "Warning: unknown text mode \"markdown\" in the template, read as raw\n"},
        {"%!text rtf\n%!text\n", text_mode::raw, "Warning: unknown text mode \"\" in the template, read as raw\n"},
    };
    for (const mode_case& c : cases) {
        testing::internal::CaptureStderr();
        auto r = loaded(c.file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.file;
        EXPECT_EQ(r->mode, c.mode) << c.file;
    }
    // The lines after it are comments, as after any ignored header.
    EXPECT_EQ(loaded("%!text html\n%Schedule\nx\n%\\\n")->escape.text(slot_schedule), "x");
}

// A template that shows every field of the print, in a mode; the Line text
// holds a code of its own.
std::string every_field(std::string_view mode) {
    return "%!text " + std::string(mode) +
           "\n%Schedule\n<%S>%C\n%\\\n%Song\n[%T|%A|%L|%c]%s\n%\\\n%Stanza\n{%t|%n|%z}\n%\\\n%Line\n/%t/\n%\\\n";
}

TEST(TextModes, ThePrintsTextsAreData) {
    // Codes in every field of the print, loops and cycles among them: in a
    // text mode each is its characters, and only the template's own codes
    // (the Line text's "%t" too) are expanded.
    const std::string print =
        "Schedule Detail for Service on 100% %C Day.\n\n"
        "     Title %C 100%\n"
        "     Verse 1 %s\n"
        "     a %T line 100%\n"
        "     %z %: %;\n\n"
        "     By Someone %A  Licence %L\n"
        "     Field %c 50%        Song 1 of 1\n";
    const std::string expected =
        "<100% %C Day>[Title %C 100%|By Someone %A|Licence %L|Field %c 50%]{Verse|1 %s|a %T line 100%/Verse/%z %: %;}";
    for (std::string_view mode : {"rtf", "html", "xml", "text"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(convert_lf(every_field(mode), print), expected) << mode;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title %C 100%\n") << mode;
    }
}

TEST(TextModes, EscapedForTheMode) {
    const std::string print = "Schedule Detail for Service on \xE2\x80\x99Tis & <y>.\n\n"
                              "     {x} & <y> \\ \"q\"\n     line\n";
    const std::pair<std::string_view, std::string> cases[] = {
        {"rtf", "<\\u8217 \\'92Tis & <y>>[\\{x\\} & <y> \\\\ \"q\"|||]{||line}"},
        {"html", "<\xE2\x80\x99Tis &amp; &lt;y&gt;>[{x} &amp; &lt;y&gt; \\ &quot;q&quot;|||]{||line}"},
        {"text", "<\xE2\x80\x99Tis & <y>>[{x} & <y> \\ \"q\"|||]{||line}"},
    };
    for (const auto& [mode, expected] : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(convert_lf(every_field(mode), print), expected) << mode;
        testing::internal::GetCapturedStderr();
    }
}

TEST(TextModes, WidthsCountCharacters) {
    // A footer whose field holds letters of two bytes still has "Page" at
    // the 63rd character; a credit line of 17 characters (23 bytes) is a
    // short one; the three characters before the header are characters. The
    // song cut by the footer ends with its last lyric line, no Line text
    // after it.
    std::string footer = "     Iglesia San Jos\xC3\xA9";
    footer += std::string(67 - 21, ' ') + "Page 1 of 2\f";
    const std::string print = "Schedule Detail for Service \xC3\xA9l Domingo.\n\n"
                              "     Canci\xC3\xB3n\n     line\n"
                              "     Author Name Here  Licence\n" + footer + "\n\n"
                              "     Two\n     two\n\n"
                              "     \xC3\x91" "and\xC3\xBA \xC3\x91" "and\xC3\xBA \xC3\x91" "and\xC3\xBA\n"
                              "     Words and music 1900           Song 2 of 2\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(convert_lf(every_field("text"), print),
              "<Domingo>[Canci\xC3\xB3n|Author Name Here|Licence|Iglesia San Jos\xC3\xA9]{||line}"
              "[Two||\xC3\x91" "and\xC3\xBA \xC3\x91" "and\xC3\xBA \xC3\x91" "and\xC3\xBA|Words and music 1900]{||two}");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Canci\xC3\xB3n\nTwo\n");
}

TEST(TextModes, TheHeaderKeepsItsInnerPeriods) {
    const std::pair<std::string, std::string> cases[] = {
        {"Schedule Detail for Service on Sunday, St. Mary's Morning Worship.\n", "Sunday, St. Mary's Morning Worship"},
        {"Schedule Detail for Service on Sunday. Rest\n", "Sunday"},
        {"Schedule Detail for Service on Sunday, 3 Jan.\n\n     Song. One.\n", "Sunday, 3 Jan"},
        {"Schedule Detail for Service on two\nlines. a. b\n", "two\nlines. a"},
        {"Schedule Detail for Service on no period\n", "no period\n"},
    };
    for (const auto& [print, header] : cases) {
        EXPECT_EQ(convert_lf("%!text text\n%Schedule\n%S\n%\\\n", print), header) << print;
    }
}

TEST(TextModes, AChorusGivenAgainIsWrittenTheSame) {
    // A chorus that comes again, then one that differs from it by a letter
    // and a control character, which comes again in the next song, and the
    // first again at the end: each in the mode of its run, the control
    // character left out and reported for each song.
    const std::string print = "Schedule Detail for Service on Sunday.\n\n"
                              "     One\n     Chorus\n     a & {b}\n     Verse 1\n     v\n"
                              "     Chorus\n     a & {b}\n     Chorus\n     a & {c}\x01\n\n     -\n     -\n\n"
                              "     Two\n     Chorus\n     a & {c}\x01\n     Chorus\n     a & {b}\n";
    const std::string rtf = "<Sunday>[One|||]{Chorus||a & \\{b\\}}{Verse|1|v}{Chorus||a & \\{b\\}}{Chorus||a & \\{c\\}}"
                            "[Two|||]{Chorus||a & \\{c\\}}{Chorus||a & \\{b\\}}";
    const std::pair<std::string_view, std::string> runs[] = {
        {"rtf", rtf},
        {"html", "<Sunday>[One|||]{Chorus||a &amp; {b}}{Verse|1|v}{Chorus||a &amp; {b}}{Chorus||a &amp; {c}}"
                 "[Two|||]{Chorus||a &amp; {c}}{Chorus||a &amp; {b}}"},
        {"rtf", rtf},
    };
    for (const auto& [mode, expected] : runs) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(convert_lf(every_field(mode), print), expected) << mode;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "One\nWarning: control characters in \"One\" left out\n"
                  "Two\nWarning: control characters in \"Two\" left out\n")
            << mode;
    }
}

TEST(TextModes, ABodyIsWrittenWithTheLineTextBetweenItsLines) {
    // Lyric lines of every length about the sixty-four bytes a short line
    // is copied as, in stanzas of one to twelve lines and then one long
    // enough to fill the output block several times over: each body written
    // at once with each kind of Line text (none, a line feed alone, markup
    // and a line feed, two lines, one longer than a fixed move) and, for
    // one that holds a code, line by line; the same bytes either way.
    std::string print = "Schedule Detail for Service on Sunday.\n\n     Song\n";
    std::vector<std::vector<std::string>> stanzas;
    for (size_t n = 1; n < 4000; ++n) {
        if (stanzas.empty() || (n < 2000 && stanzas.back().size() == stanzas.size() % 12 + 1)) {
            stanzas.emplace_back();
            print += "     Verse\n";
        }
        stanzas.back().push_back(std::string(n % 150 + 1, static_cast<char>('a' + n % 26)));
        print += "     " + stanzas.back().back() + "\n";
    }
    const std::string long_line(40, '-');
    const std::pair<std::string, std::string> line_texts[] = {
        {"", ""},           {"\n", "\r\n"},     {"<br>\n", "<br>\r\n"},
        {"a\nb", "a\r\nb"}, {"%n/%t", "/Verse"}, {long_line + "\n", long_line + "\r\n"},
    };
    for (const auto& [line, between] : line_texts) {
        for (std::string_view mode : {"text", "chordpro"}) {
            std::string file = "%!text " + std::string(mode) +
                               "\n%Schedule\n%C\n%\\\n%Song\n%s\n%\\\n%Stanza\n%z\n%\\\n%Line\n" + line + "\n%\\\n";
            std::string expected;
            for (const auto& lines : stanzas)
                for (size_t i = 0; i < lines.size(); ++i) expected += (i ? between : "") + lines[i];
            testing::internal::CaptureStderr();
            std::string out = convert(file, print);
            testing::internal::GetCapturedStderr();
            EXPECT_TRUE(out == expected) << mode << " " << line << ": " << out.size() << " against " << expected.size();
        }
    }
}

TEST(TextModes, ControlCharactersAreLeftOutAndReported) {
    // A title and a stanza body of control characters alone are still a
    // song and a stanza: the loops go on after them.
    const std::string print = "Schedule Detail for Service on Sunday.\n\n"
                              "     \x01\n     Verse 1\n     \x1A\n     Verse 2\n     b\x02" "b\n\n     -\n     -\n\n"
                              "     Two\n     two\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(convert_lf(every_field("rtf"), print), "<Sunday>[|||]{Verse|1|}{Verse|2|bb}[Two|||]{||two}");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\x01\nWarning: control characters in \"\x01\" left out\nTwo\n");
    // Plain text holds them.
    testing::internal::CaptureStderr();
    EXPECT_EQ(convert_lf(every_field("text"), print), "<Sunday>[\x01|||]{Verse|1|\x1A}{Verse|2|b\x02" "b}[Two|||]{||two}");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\x01\nTwo\n");
}

TEST(TextModes, APrintWithoutSongsIsReported) {
    for (std::string_view mode : {"raw", "rtf"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(convert_lf(every_field(mode), "This is a README.\nIt has no songs.\n"), "<has no songs>") << mode;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Warning: this doesn't look like a Schedule print.\n"
                  "Warning: this doesn't look like a Schedule Detail print.\n"
                  "Warning: the print holds no song\n");
    }
}

} // namespace
} // namespace lyrafold::test
