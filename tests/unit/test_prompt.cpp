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

} // namespace
} // namespace lyrafold::test
