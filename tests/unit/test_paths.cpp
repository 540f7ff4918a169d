#include "support.h"

namespace lyrafold::test {
namespace {

struct split_case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
    const char* rtf; // the output path derived from it
};

TEST(Paths, SplitAndJoin) {
    const split_case cases[] = {
        {"list.txt", "", "list", "txt", "list.rtf"},
        {"list", "", "list", "", "list.rtf"},
        {"C:\\Songs\\list.final.txt", "C:\\Songs", "list", "final.txt", "C:\\Songs\\list.rtf"},
        {"C:\\My.Songs\\list", "C:\\My.Songs", "list", "", "C:\\My.Songs\\list.rtf"},
        {"\\list.txt", "", "list", "txt", "list.rtf"},
        {"a\\b\\", "a\\b", "", "", "a\\b\\.rtf"},
        {".txt", "", "", "txt", ".rtf"},
        {"", "", "", "", ".rtf"},
#ifndef _WIN32
        {"sub.d/list.txt", "sub.d", "list", "txt", "sub.d/list.rtf"},
        {"/home/me/print.txt", "/home/me", "print", "txt", "/home/me/print.rtf"},
        {"a\\b/c.txt", "a\\b", "c", "txt", "a\\b/c.rtf"},
        {"a/b\\c.txt", "a/b", "c", "txt", "a/b\\c.rtf"},
#else
        {"sub.d/list.txt", "", "sub", "d/list.txt", "sub.rtf"},
#endif
    };
    for (const split_case& c : cases) {
        std::string dir, name, ext;
        char sep;
        splitpath(c.path, dir, name, ext, sep);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
        EXPECT_EQ(makepath(dir, name, "rtf", sep), c.rtf) << c.path;
    }
}

struct option_case {
    std::vector<std::string> args; // after the program name
    size_t input;                  // index of the input argument, 0 for none
    const char* config;
    const char* output;
    const char* messages;
};

TEST(Options, Scan) {
    const option_case cases[] = {
        {{"in.txt"}, 1, "", "", ""},
        {{"-c", "t.dat", "-o", "o.rtf", "in.txt"}, 5, "t.dat", "o.rtf", ""},
        {{"-C", "-x", "-O", "/y", "in.txt"}, 5, "-x", "/y", ""},
        {{"-config", "t.dat", "in.txt"}, 3, "t.dat", "", ""},
        {{"-cfile", "in.txt"}, 0, "in.txt", "", ""},
        {{"-c", "a", "-c", "b", "in.txt"}, 5, "b", "", ""},
        {{"-c", "", "in.txt"}, 3, "", "", ""},
        {{"-x", "-", "in.txt"}, 3, "", "", "Unknown option -x\nUnknown option -\n"},
        {{"-h", "in.txt"}, 0, "", "", ""},
        {{"-?"}, 0, "", "", ""},
        {{"/H"}, 0, "", "", ""},
        {{"/?", "-x"}, 0, "", "", ""},
        {{"in.txt", "-h"}, 1, "", "", ""},
        {{"-c"}, 0, "", "", ""},
        {{"-o", "x.rtf", "-c"}, 0, "", "x.rtf", ""},
        {{"-c", "t.dat"}, 0, "t.dat", "", ""},
        {{"/c", "t.dat", "in.txt"}, 3, "t.dat", "", ""},
        {{"/", "in.txt"}, 2, "", "", "Unknown option /\n"},
#ifndef _WIN32
        {{"/home/me/in.txt"}, 1, "", "", ""},
#else
        {{"/home/me/in.txt"}, 0, "", "", ""}, // "/h" asks for help
        {{"/x/in.txt", "in.txt"}, 2, "", "", "Unknown option /x/in.txt\n"},
#endif
    };
    for (const option_case& c : cases) {
        std::vector<std::string> argv{"lyrafold"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        output.clear();
        config.clear();
        testing::internal::CaptureStderr();
        size_t input = options(argv);
        std::string messages = testing::internal::GetCapturedStderr();
        std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(input, c.input) << shown;
        EXPECT_EQ(config, c.config) << shown;
        EXPECT_EQ(output, c.output) << shown;
        EXPECT_EQ(messages, c.messages) << shown;
    }
}

} // namespace
} // namespace lyrafold::test
