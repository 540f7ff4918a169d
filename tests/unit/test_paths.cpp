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
        {{"--version", "in.txt"}, 0, "", "", ""},
        {{"-c", "t.dat", "--help"}, 0, "t.dat", "", ""},
        {{"--Help", "--helpme", "in.txt"}, 3, "", "", "Unknown option --Help\nUnknown option --helpme\n"},
#ifndef _WIN32
        {{"/home/me/in.txt"}, 1, "", "", ""},
#else
        {{"/home/me/in.txt"}, 0, "", "", ""}, // "/h" asks for help
        {{"/x/in.txt", "in.txt"}, 2, "", "", "Unknown option /x/in.txt\n"},
#endif
    };
    for (const option_case& c : cases) {
        std::vector<std::string> argv{"lyrafold"};
        asked = asked_help;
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
        asked_for want = c.args[0] == "--version" ? asked_version
                         : c.args.back() == "--help" ? asked_help
                                                     : asked_nothing;
        EXPECT_EQ(asked, want) << shown;
    }
}

struct folders_case {
    const char* program; // argv[0]
    const char* self;    // the program's real file, "" when unknown
    std::vector<std::string> folders;
};

TEST(Paths, TemplateFolders) {
    const folders_case cases[] = {
#ifndef _WIN32
        {"lyrafold", "/usr/bin/lyrafold", {"", "/usr/bin/", "/usr/share/lyrafold/"}},
        {"/usr/local/bin/lyrafold", "/opt/lf/bin/lyrafold", {"/usr/local/bin/", "/opt/lf/bin/", "/opt/lf/share/lyrafold/"}},
        {"./lyrafold", "/home/me/lyrafold/lyrafold", {"./", "/home/me/lyrafold/"}},
        {"lyrafold", "/bin/lyrafold", {"", "/bin/", "/share/lyrafold/"}},
        {"lyrafold", "/usr/sbin/lyrafold", {"", "/usr/sbin/"}},
        {"lyrafold", "/lyrafold", {"", "/"}},
        {"", "", {""}},
#else
        {"lyrafold", "C:\\Tools\\lyrafold.exe", {"", "C:\\Tools\\"}},
        {"bin/lyrafold", "C:\\LF\\BIN\\lyrafold.exe", {"", "C:\\LF\\BIN\\", "C:\\LF\\share\\lyrafold\\"}},
        {"C:\\x\\lyrafold.exe", "", {"C:\\x\\"}},
#endif
    };
    for (const folders_case& c : cases)
        EXPECT_EQ(template_folders(c.program, c.self), c.folders) << c.program << " " << c.self;
}

TEST(Paths, NamesOfTemplatesAndOfTheProgram) {
    for (const char* name : {"html", "lyrafold", "my-slides", "Plain"}) EXPECT_TRUE(is_template_name(name)) << name;
    for (const char* name : {"", "html.dat", ".html", "sub/html", "sub\\html", "C:html"})
        EXPECT_FALSE(is_template_name(name)) << name;
    for (const char* word : {"lyrafold", "LYRAFOLD", "Lyrafold.Exe", "lyrafold.exe"})
        EXPECT_TRUE(is_program_name(word)) << word;
    for (const char* word : {"lyrafold.dat", "./lyrafold", "lyrafol", "lyrafold.exe2", "in.txt"})
        EXPECT_FALSE(is_program_name(word)) << word;
}

} // namespace
} // namespace lyrafold::test
