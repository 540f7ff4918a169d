#include "support.h"

#include <vector>

namespace lyrafold::test {
namespace {

struct split_case {
    std::string line;
    std::vector<std::string> more; // continuation lines, in order
    std::vector<std::string> args;
};

TEST(Prompt, SplitCommandLine) {
    const split_case cases[] = {
        {"", {}, {}},
        {"   \t ", {}, {}},
        {"-c t.dat in.txt", {}, {"-c", "t.dat", "in.txt"}},
        {"a\tb \t c", {}, {"a", "b", "c"}},
        {"\"My Songs\\list one.txt\"", {}, {"My Songs\\list one.txt"}},
        {"'My Songs\\list.txt' -o x", {}, {"My Songs\\list.txt", "-o", "x"}},
        {"\"unterminated quote", {}, {"unterminated quote"}},
        {"\"a\"\"b\"", {}, {"a", "b"}},
        {"\"a\"bc d", {}, {"a", "bc", "d"}},
        {"\"\" x", {}, {"", "x"}},
        {"x \"", {}, {"x", ""}},
        {"it's a 'b'c", {}, {"it's", "a", "b", "c"}},
        {"\"it's\" 'say \"hi\"'", {}, {"it's", "say \"hi\""}},
        {"C:\\Songs\\list.txt", {}, {"C:\\Songs\\list.txt"}},
        {"dir\\", {}, {"dir\\"}},
        {"-c t.dat \\", {"in.txt"}, {"-c", "t.dat", "in.txt"}},
        {"\\", {"-o x.rtf \\", "in.txt"}, {"-o", "x.rtf", "in.txt"}},
        {"\"a\"\\", {"b"}, {"a", "b"}},
        {"a \\", {""}, {"a"}},
        {"\\x y", {}, {"\\x", "y"}},
    };
    for (const split_case& c : cases) {
        size_t next = 0;
        auto args = split_command(c.line, [&] { return next < c.more.size() ? c.more[next++] : std::string(); });
        EXPECT_EQ(args, c.args) << c.line;
        EXPECT_EQ(next, c.more.size()) << c.line;
    }
}

TEST(Prompt, WaitAtTheEndOnlyInAConsoleOfItsOwnAfterAMessage) {
    struct wait_case {
        unsigned long processes; // on the console, the program included
        bool redirected;
        bool alerted;
        bool wait;
    };
    const wait_case cases[] = {
        {1, false, true, true},   // a print dropped on the program, with a warning
        {1, false, false, false}, // the same without any message
        {2, false, true, false},  // started from a console window
        {3, false, true, false},  // from a script in a console
        {1, true, true, false},   // a stream redirected
        {0, false, true, false},  // no console at all
        {0, true, false, false},
    };
    for (const wait_case& c : cases)
        EXPECT_EQ(wait_at_end(c.processes, c.redirected, c.alerted), c.wait)
            << c.processes << " " << c.redirected << " " << c.alerted;
}

} // namespace
} // namespace lyrafold::test
