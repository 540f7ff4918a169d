#include "support.h"

namespace lyrafold::test {
namespace {

TEST(Template, SectionNamesSelectSlots) {
    const std::pair<const char*, int> cases[] = {
        {"Schedule", 10}, {"sCHEDULE", 10}, {"Song", 11}, {"LINE", 12}, {"stanza", 0},
        {"Verse", 1},     {"chorus", 2},    {"Bridge", 3}, {"intro", 4}, {"End", 5},
        {"Slide", 6},     {"TAG", 7},       {"Title", 36}, {"title", 68}, {"Verse 1", 38},
        {"Song ", 35},    {"Ending", 21},   {"A", 17},     {"z", 74},     {"[x", 43},
        {"\\", 44},       {"`", 48},        {"", -1},      {"1st", -1},   {"-x", -1},
        {" Song", -1},    {"{", -1},        {"\xc3\xa9t\xc3\xa9", -1},
    };
    for (const auto& [name, slot] : cases) EXPECT_EQ(select_slot(name), slot) << '"' << name << '"';
}

// Each case: a template file and what one slot holds after reading it.
struct body_case {
    const char* what;
    std::string file;
    int slot;
    std::string text;
};

TEST(Template, SectionBodies) {
    const body_case cases[] = {
        {"one line", "%Song\nhello\n%\\\n", 11, "hello"},
        {"lines kept, inner line feeds too", "%Song\na\n\nb\n%\\\n", 11, "a\n\nb"},
        {"terminator right after header", "%Song\n%\\\n", 11, ""},
        {"header on the last line", "%Song", 11, ""},
        {"header then end of file", "%Song\n", 11, ""},
        {"cut off by end of file", "%Song\nabc\ndef\n", 11, "abc\ndef"},
        {"cut off without final line feed", "%Song\nabc", 11, "ab"},
        {"percent codes kept", "%Song\n%T and %%\n%z\n%\\\n", 11, "%T and %%\n%z"},
        {"terminator only at line start", "%Song\na %\\ b\n%\\\n", 11, "a %\\ b"},
        {"lone percent line", "%Song\n%\n%\\\n", 11, "%"},
        {"lone percent before end of file", "%Song\nx\n%", 11, "x\n%"},
        {"terminator line opens the next section", "%Song\na\n%\\%Title\nt\n%\\\n", 36, "t"},
        {"terminator line rest is a comment", "%Song\na\n%\\ comment %Title\n", 11, "a"},
        {"later section wins", "%Song\na\n%\\\n%song\nb\n%\\\n", 11, "b"},
        {"comments never reach a slot", "note\n%Song\na\n%\\\nmore %Song\n", 11, "a"},
        {"CR LF read as LF", "%Song\r\na\r\nb\r\n%\\\r\n", 11, "a\nb"},
        {"lone CR kept", "%Song\na\rb\n%\\\n", 11, "a\rb"},
        // Lines longer than a search's sixty-four bytes, a carriage return
        // far into one.
        {"long lines, CRs far in", std::string(70, 'x') + "\r\n%Song\n" + std::string(80, 'a') + "\rb\r\n" +
                                       std::string(100, 'c') + "\n%\\\n",
         11, std::string(80, 'a') + "\rb\n" + std::string(100, 'c')},
        {"long comment with a lone CR", std::string(90, 'n') + "\r%Song\n%Song\ns\n%\\\n", 11, "s"},
        {"NUL and 0xFF are ordinary", "%Song\na\0b\xff\x1a\n%\\\n"s, 11, "a\0b\xff\x1a"s},
        {"Line replaces its default", "%Line\n<br>\n%\\\n", 12, "<br>"},
        {"Line keeps its default", "%Song\nx\n%\\\n", 12, "\\line\n"},
        {"name keeps its spaces", "%Title \nt\n%\\\n", 36, "t"},
        // An ignored header: its body lines are comments, and its terminator
        // line is a header named by a backslash, which swallows the next section.
        {"ignored header", "%1st\nbody\n%\\\n%Song\ns\n%\\\n", 44, "%Song\ns"},
        {"ignored header, swallowed section", "%1st\nbody\n%\\\n%Song\ns\n%\\\n", 11, ""},
        {"ignored header with a header inside", "%-x\n%Title\nt\n%\\\n", 36, "t"},
        {"missing terminator runs on", "%Song\na\n%Title\nt\n%\\\n", 11, "a\n%Title\nt"},
    };
    for (const body_case& c : cases) {
        EXPECT_EQ(loaded(c.file)->escape.text(c.slot), c.text) << c.what;
    }
}

TEST(Template, AFileReadsAsTheSameTextInMemoryAcrossItsBlocks) {
    // A file is read a block of 64 kB at a time: a line's end, a header, a
    // comment and a body's lines cut at every place around the block's
    // edge read as the same text read at once.
    const std::string parts[] = {"%Song\r\na\rb\r\nc\n%\\\r\n", "note\r\n%Title\nt t\r\n%\\\n",
                                 "%Song\n%T x\n%%\n%\\\n"};
    const std::string path = temp_file("template-blocks");
    for (const std::string& part : parts) {
        for (size_t before = 65536 - 16; before <= 65536 + 2; ++before) {
            std::string file = std::string(before - 1, 'c') + "\n" + part;
            ASSERT_TRUE(write_bytes(path, file));
            run_state from_file;
            text_in f;
            ASSERT_TRUE(open_in(f, path));
            load_template(from_file, f);
            auto from_memory = loaded(file);
            for (int slot : {int(slot_song), 36})
                ASSERT_EQ(from_file.escape.text(slot), from_memory->escape.text(slot)) << before << " " << slot;
        }
    }
    std::remove(path.c_str());
}

TEST(Template, NoSectionLeavesOnlyTheLineDefault) {
    auto r = loaded("just a comment\n\n");
    for (int i = 0; i < slot_count; ++i) EXPECT_EQ(r->escape.text(i), i == slot_line ? "\\line\n" : "") << i;
}

TEST(Template, StoreReplacesAndMayReadTheOldText) {
    escape_table t;
    store_escape(t, 20, "abcdef");
    store_escape(t, 20, std::string_view(t.text(20)).substr(2, 3));
    EXPECT_EQ(t.text(20), "cde");
}

TEST(Template, AHeldContentOutlivesTheStoresOfItsSlot) {
    // A slot's first content (made with the table) and a later one, each
    // held while its slot is given new texts, each ended once let go.
    escape_table t;
    store_escape(t, 20, "first");
    slot_content& first = hold_content(t, 20);
    store_escape(t, 20, "second");
    store_escape(t, 20, "third");
    EXPECT_EQ(first.text, "first");
    EXPECT_EQ(t.text(20), "third");
    slot_content& later = hold_content(t, 20);
    store_escape(t, 20, "fourth");
    let_go(t, first);
    EXPECT_EQ(later.text, "third");
    let_go(t, later);
    EXPECT_TRUE(t.replaced.empty());
    EXPECT_EQ(t.text(20), "fourth");
}

} // namespace
} // namespace lyrafold::test
