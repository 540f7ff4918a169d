/*
 * Covers the way from a command line to the files a run reads and writes: splitting paths,
 * scanning options, finding templates and recognising input that is no print. Most tests walk a
 * table and print the failing row's input, so a new rule usually needs just a new row. One test
 * runs the program as a whole on temporary files and removes them at the end. Rows and tests under
 * _WIN32 differ because the separators and the meaning of a leading slash differ there.
 */
#include "support.h"

namespace lyrafold::test {
namespace {

struct split_case {
    const char* path;
    const char* dir;
    const char* name;
    // Starts after the first dot of the file name, not the last, so "list.final.txt" has the
    // extension "final.txt".
    const char* ext;
    const char* rtf; // the output path derived from it
};

TEST(Paths, SplitAndJoin) {
    // A dot in a folder must not end the name: "C:\\My.Songs\\list" has no extension. Outside
    // Windows both slashes separate; on Windows only the backslash does, so "sub.d/list.txt" there
    // is the name "sub" with the extension "d/list.txt".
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
        // Filled by splitpath and handed to makepath, so the join uses the separator that was cut:
        // "a/b\\c.txt" has the folder "a/b" and comes back as "a/b\\c.rtf".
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
    asked_for asked;
    const char* print;
    const char* config;
    const char* output;
    const char* messages; // an alert when they hold a warning
};

TEST(Options, Scan) {
    using a = asked_for;
    // An option that takes a value takes the next word whatever it looks like, so "-C -x" sets the
    // config to "-x". Only the first letter counts for it: "-cfile in.txt" uses up in.txt as the
    // config and leaves no print, hence usage. A request for help ends the scan, so words after it
    // are neither stored nor warned about. Single-letter options ignore case, while "--Help" is
    // unknown.
    const option_case cases[] = {
        {{}, a::no_arguments, "", "", "", ""},
        {{"in.txt"}, a::run, "in.txt", "", "", ""},
        {{"-c", "t.dat", "-o", "o.rtf", "in.txt"}, a::run, "in.txt", "t.dat", "o.rtf", ""},
        {{"-C", "-x", "-O", "/y", "in.txt"}, a::run, "in.txt", "-x", "/y", ""},
        {{"-config", "t.dat", "in.txt"}, a::run, "in.txt", "t.dat", "", ""},
        {{"-cfile", "in.txt"}, a::usage, "", "in.txt", "", ""},
        {{"-c", "a", "-c", "b", "in.txt"}, a::run, "in.txt", "b", "", ""},
        {{"-c", "", "in.txt"}, a::run, "in.txt", "", "", ""},
        {{"-x", "-", "in.txt"}, a::run, "in.txt", "", "", "Unknown option -x\nUnknown option -\n"},
        {{"-h", "in.txt"}, a::usage, "", "", "", ""},
        {{"-?"}, a::usage, "", "", "", ""},
        {{"/H"}, a::usage, "", "", "", ""},
        {{"/?", "-x"}, a::usage, "", "", "", ""},
        {{"in.txt", "-h"}, a::usage, "in.txt", "", "", ""},
        {{"in.txt", "-c", "html", "-o", "out.html"}, a::run, "in.txt", "html", "out.html", ""},
        {{"a.txt", "-x", "b.txt", "-o", "o.rtf", "c.txt"}, a::run, "a.txt", "", "o.rtf",
         "Unknown option -x\nWarning: b.txt ignored: one print at a time\n"
         "Warning: c.txt ignored: one print at a time\n"},
        {{"a.txt", "b.txt", "-h", "c.txt"}, a::usage, "a.txt", "", "", "Warning: b.txt ignored: one print at a time\n"},
        {{"in.txt", "-o"}, a::usage, "in.txt", "", "", ""},
        {{"in.txt", "--version"}, a::version, "in.txt", "", "", ""},
        {{"-c"}, a::usage, "", "", "", ""},
        {{"-o", "x.rtf", "-c"}, a::usage, "", "", "x.rtf", ""},
        {{"-c", "t.dat"}, a::usage, "", "t.dat", "", ""},
        {{"/c", "t.dat", "in.txt"}, a::run, "in.txt", "t.dat", "", ""},
        {{"/", "in.txt"}, a::run, "in.txt", "", "", "Unknown option /\n"},
        {{"--version", "in.txt"}, a::version, "", "", "", ""},
        {{"-c", "t.dat", "--help"}, a::help, "", "t.dat", "", ""},
        {{"--Help", "--helpme", "in.txt"}, a::run, "in.txt", "", "", "Unknown option --Help\nUnknown option --helpme\n"},
        // --check counts only in the first place, where nothing else is read.
        {{"--check", "-x", "t.dat"}, a::check, "", "", "", ""},
        {{"in.txt", "--check"}, a::run, "in.txt", "", "", "Unknown option --check\n"},
#ifndef _WIN32
        {{"/home/me/in.txt"}, a::run, "/home/me/in.txt", "", "", ""},
#else
        {{"/home/me/in.txt"}, a::usage, "", "", "", ""}, // "/h" asks for help
        {{"/x/in.txt", "in.txt"}, a::run, "in.txt", "", "", "Unknown option /x/in.txt\n"},
#endif
    };
    for (const option_case& c : cases) {
        // The first word stands for the program name; the row without arguments shows that it is
        // not taken for a print.
        std::vector<std::string> argv{"lyrafold"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string messages;
        // A new stream for each row, since the alert flag would otherwise carry over from an
        // earlier warning.
        err_stream err;
        err.mem = &messages;
        request req = options(argv, err);
        std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(req.asked, c.asked) << shown;
        EXPECT_EQ(req.print, c.print) << shown;
        EXPECT_EQ(req.config, c.config) << shown;
        EXPECT_EQ(req.output, c.output) << shown;
        EXPECT_EQ(messages, c.messages) << shown;
        // An unknown option is reported but raises no alert; a message with "Warning" does.
        EXPECT_EQ(err.alerted, messages.find("Warning") != std::string::npos) << shown;
    }
}

// What a run tells its caller: the exit code, the output it named and
// whether a warning or a fatal message was written, the reader's and the
// expander's among them. Each run starts with nothing noted from the one
// before.
TEST(Run, ResultNamesTheOutputAndTheAlert) {
    // The file behind "missing" is not created, so it can stand for a template or a print that
    // fails to open.
    const std::string tpl = temp_file("front-tpl"), good = temp_file("front-good"), odd = temp_file("front-odd");
    const std::string named = temp_file("front-named"), missing = temp_file("front-missing");
    ASSERT_TRUE(write_bytes(tpl, "%!text html\n%Schedule\n<p>%S</p>\n%\\\n"));
    ASSERT_TRUE(write_bytes(good, "Schedule Detail for Service on Sunday.\n"));
    // Readable text that is no Schedule print: the run still finishes with exit_done, but alerts.
    ASSERT_TRUE(write_bytes(odd, "Hello\n"));
    // The default name: the print's, a hyphen, the template's up to its dot.
    const std::string stem = tpl.substr(tpl.rfind("front-tpl"), std::string::npos);
    // Cutting four characters is right only for a print whose name ends in a dot and three
    // letters. A print "good.txt" with a template "tpl.txt" would give "good-tpl.html", the ending
    // coming from the template's "html" mode.
    auto beside = [&](const std::string& print) {
        return print.substr(0, print.size() - 4) + "-" + stem.substr(0, stem.find('.')) + ".html";
    };
    struct result_case {
        std::vector<std::string> args;
        int code;
        std::string output;
        bool alerted;
        const char* message; // a line the messages hold
    };
    // The output is named even when the run fails or just shows usage, as long as it could be
    // worked out: "-o" before "-h" still reports its path. With no arguments or with "--check" it
    // stays empty.
    const result_case cases[] = {
        {{"-c", tpl, odd}, exit_done, beside(odd), true, "doesn't look like a Schedule print"},
        {{"-c", tpl, good}, exit_done, beside(good), false, "Wrote "},
        {{"-c", tpl, "-o", named, good}, exit_done, named, false, "Wrote "},
        {{"-c", tpl, good, odd}, exit_done, beside(good), true, "ignored: one print at a time"},
        {{"-o", named, "-c", missing, good}, exit_fatal, named, true, "failed to open"},
        {{"-c", tpl, missing}, exit_fatal, beside(missing), true, "Input file"},
        {{"-o", named, "-h"}, exit_usage, named, false, "Usage"},
        {{}, exit_no_args, "", false, "Usage"},
        {{"--check"}, exit_usage, "", false, "Usage: lyrafold --check"},
    };
    for (const result_case& c : cases) {
        std::vector<std::string> argv{"lyrafold"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string messages;
        err_stream err;
        err.mem = &messages;
        // This is a real run that writes its output file, so rows sharing a print and template
        // overwrite each other's result.
        result done = _main(argv, err);
        std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(done.code, c.code) << shown << "\n" << messages;
        EXPECT_EQ(done.output, c.output) << shown;
        EXPECT_EQ(done.alerted, c.alerted) << shown << "\n" << messages;
        EXPECT_NE(messages.find(c.message), std::string::npos) << shown << "\n" << messages;
    }
    // The checks in the loop are EXPECTs, which go on after a failure, so this cleanup is still
    // reached.
    for (const std::string& path : {tpl, good, odd, named, beside(good), beside(odd)}) std::remove(path.c_str());
}

struct folders_case {
    const char* program; // argv[0]
    const char* self;    // the program's real file, "" when unknown
    // In the order of search, each either empty or ending in a separator, so a file name can be
    // appended directly.
    std::vector<std::string> folders;
};

TEST(Paths, TemplateFolders) {
    // The folder of argv[0] comes first, then that of the real file, then a share folder beside it
    // if the real file's folder is called bin: "/opt/lf/bin/" adds "/opt/lf/share/lyrafold/", but
    // "/usr/sbin/" adds nothing. Windows compares that name without regard to case. An unknown
    // real file adds no folder.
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
    // A dot, a separator or a colon makes the value a path rather than a template's name.
    for (const char* name : {"", "html.dat", ".html", "sub/html", "sub\\html", "C:html"})
        EXPECT_FALSE(is_template_name(name)) << name;
    // The whole word must match in any letter case, with ".exe" as the one ending allowed.
    for (const char* word : {"lyrafold", "LYRAFOLD", "Lyrafold.Exe", "lyrafold.exe"})
        EXPECT_TRUE(is_program_name(word)) << word;
    for (const char* word : {"lyrafold.dat", "./lyrafold", "lyrafol", "lyrafold.exe2", "in.txt"})
        EXPECT_FALSE(is_program_name(word)) << word;
}

TEST(Paths, TemplateNameOfAValue) {
    // One ".dat" is taken off in any letter case and the rest must be a plain name. "html.dat.dat"
    // leaves "html.dat", which still has a dot, so the result is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"html", "html"}, {"html.dat", "html"}, {"Slides.DAT", "Slides"}, {"html.dat.dat", ""},
        {".dat", ""},     {"sub/html.dat", ""}, {"html.txt", ""},         {"", ""},
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(template_name_of(value), name) << value;
}

TEST(Paths, NearestTemplateName) {
    const std::vector<std::string> found{"chordpro", "handout", "html", "large", "lyrafold", "plain", "slides"};
    // The number of edits allowed grows with the length of the name: "cordpr" lacks two letters of
    // "chordpro" and is accepted, while "hmm" is also two edits from "html" and is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"sildes", "slides"},    // two letters swapped
        {"slide", "slides"},     // one left out
        {"htm", "html"},         // a short name: one edit
        {"HTML", "html"},        // letter case only
        {"lyrafolder", "lyrafold"},
        {"cordpr", "chordpro"},  // two edits in a long name
        {"hmm", ""},             // two edits are too many for three letters
        {"x", ""},
        {"hymnbook", ""},
        {"html", ""},            // the name itself is no suggestion
    };
    for (const auto& [name, nearest] : cases) EXPECT_EQ(nearest_name(name, found), nearest) << name;
    // Swapping two neighbours costs one edit; counted as two replacements it would be 2, and
    // "sildes" would be further from "slides".
    EXPECT_EQ(name_distance("ab", "ba"), 1u);
    EXPECT_EQ(name_distance("", "abc"), 3u);
    // Two letters replaced and one added.
    EXPECT_EQ(name_distance("kitten", "sitting"), 3u);
}

TEST(Paths, DocumentsThatAreNoPrint) {
    // The s suffix keeps the NUL bytes inside these literals; built from a plain char pointer, a
    // string would end at the first one. Most signatures must stand at the very start, so "
    // %PDF-1.4" is none, while an HTML page may follow a byte order mark and white space. Its tag
    // must also end after "html": "<htmlish>" fails, but text that stops at "<html" passes.
    const std::pair<std::string, const char*> cases[] = {
        {"%PDF-1.7\n%\xE2\xE3"s, "a PDF document"},
        {"PK\x03\x04\x14\0\x06\0"s, "a Word, OpenDocument or other ZIP file"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0"s, "an old Word document"},
        {"{\\rtf1\\ansi"s, "an RTF document"},
        {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "a PNG picture"},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "a JPEG picture"},
        {"GIF89a\x01\0"s, "a GIF picture"},
        {"GIF87a"s, "a GIF picture"},
        {"<!DOCTYPE html>\n<html>"s, "an HTML page"},
        {"\xEF\xBB\xBF\r\n  \t<!doctype\tHTML PUBLIC"s, "an HTML page"},
        {"<HTML lang=\"en\">"s, "an HTML page"},
        {"<html>"s, "an HTML page"},
        {"<html"s, "an HTML page"},
        {"\xFF\xFE<\0h\0t\0m\0l\0>\0"s, "an HTML page"},
        {"\xFE\xFF\0\n\0<\0!\0D\0O\0C\0T\0Y\0P\0E\0 \0h\0t\0m\0l\0"s, "an HTML page"},
        // Prints, and texts that only begin like a document.
        {""s, nullptr},
        {"Schedule Detail for the service"s, nullptr},
        {"\xEF\xBB\xBFSchedule Detail"s, nullptr},
        {"\xFF\xFES\0c\0h\0"s, nullptr},
        {"\xFE\xFF\0S\0c\0h"s, nullptr},
        {"PK songs\n"s, nullptr},
        {"PK\x03"s, nullptr},
        {"%PDF\n"s, nullptr},
        {" %PDF-1.4"s, nullptr},
        {"{\\rt"s, nullptr},
        {"GIF89"s, nullptr},
        {"<htmlish>"s, nullptr},
        {"<!DOCTYPE htmlx>"s, nullptr},
        {"<!DOCTYPEhtml>"s, nullptr},
        {"<p>html</p>"s, nullptr},
        {"\xFF\xFE<\0\x01\x01h\0t\0m\0l\0"s, nullptr},
    };
    for (const auto& [start, kind] : cases) {
        const char* found = document_kind(start);
        // EXPECT_STREQ accepts null pointers and holds two of them equal, so the same check serves
        // the rows that expect no document.
        EXPECT_STREQ(found, kind) << testing::PrintToString(start);
    }
}

TEST(Paths, PeekLeavesTheFileToBeRead) {
    // The first bytes are seen and then read again, a UTF-16 print decoded
    // as it would be without the look.
    std::string path = temp_file("peek.txt");
    // The length is given because the text holds NULs: two bytes of byte order mark and four
    // UTF-16 units of two bytes make 10.
    std::string utf16("\xFF\xFEP\0K\0\x03\0\n\0", 10);
    ASSERT_TRUE(write_bytes(path, utf16));
    text_in in;
    ASSERT_TRUE(open_in(in, path));
    EXPECT_EQ(peek_start(in, 4), utf16.substr(0, 4));
    // Asking for more than the file has returns what is there, and it starts from the first byte
    // again, not after the four already seen.
    EXPECT_EQ(peek_start(in, 100), utf16);
    set_decoding(in, decoding::text);
    std::string line;
    // get_run returns the character that ended the line and leaves it out of the text.
    EXPECT_EQ(get_run(in, line), '\n');
    EXPECT_EQ(line, "PK\x03");
    EXPECT_TRUE(close_in(in));
    std::remove(path.c_str());
}

#ifndef _WIN32
TEST(Paths, PeekAtAPipeShowsNothingAndTakesNothing) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string bytes = "%PDF-1.4 a pipe's bytes\n";
    // The few bytes fit into the pipe's buffer, so writing before anyone reads does not block.
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // With the write end closed, the reader meets the end of the data instead of waiting for more.
    close(fds[1]);
    text_in in;
    in.fp = fdopen(fds[0], "rb");
    ASSERT_NE(in.fp, nullptr);
    // Without a buffer, a byte read by the look would be gone from the pipe and missing from the
    // line below. It has to be set before the stream is first used.
    std::setvbuf(in.fp, nullptr, _IONBF, 0);
    EXPECT_EQ(peek_start(in, 4), "");
    std::string line;
    EXPECT_EQ(get_run(in, line), '\n');
    // The line feed is put back before comparing, as get_run reports it separately.
    EXPECT_EQ(line + '\n', bytes);
    EXPECT_TRUE(close_in(in));
}
#endif

#ifdef _WIN32
TEST(Paths, LongPathsForTheSystem) {
    // Real Windows refuses a path of MAX_PATH or more in the usual form
    // (wine takes it): a long path must reach the system in the \\?\ form,
    // absolute, with backslashes only and no "." or "..".
    std::string folder(120, 'd'), name(150, 'a');
    EXPECT_EQ(system_path("C:\\x\\in.txt"), L"C:\\x\\in.txt");
    // A short path is passed on unchanged, even with its forward slash.
    EXPECT_EQ(system_path("sub/in.txt"), L"sub/in.txt");
    // Copying char by char into a wide string is correct here because both names are plain ASCII.
    std::wstring wfolder(folder.begin(), folder.end()), wname(name.begin(), name.end());
    // The two names alone are 270 characters, past MAX_PATH, which is 260. "\\.\\" disappears and
    // "y\\.." cancels out, since the system does not resolve either in the long form.
    EXPECT_EQ(system_path("C:\\x/" + folder + "\\.\\y\\..\\" + name + ".txt"),
              L"\\\\?\\C:\\x\\" + wfolder + L"\\" + wname + L".txt");
    // For a network path the two leading backslashes give way to the UNC prefix.
    EXPECT_EQ(system_path("\\\\server\\share\\" + folder + "\\" + name),
              L"\\\\?\\UNC\\server\\share\\" + wfolder + L"\\" + wname);
    std::wstring already = L"\\\\?\\C:\\" + wfolder + L"\\" + wname;
    // A path already in the long form must not get a second prefix.
    EXPECT_EQ(system_path(from_wide(already.c_str())), already);
    // A relative path is made absolute from the current folder.
    std::wstring relative = system_path(folder + "\\" + name);
    // The current folder is not known to the test, so only the prefix and the tail are compared.
    EXPECT_EQ(relative.substr(0, 4), L"\\\\?\\");
    // The extra 1 is for the backslash between the folder and the name.
    EXPECT_EQ(relative.substr(relative.size() - wname.size() - wfolder.size() - 1), wfolder + L"\\" + wname);
}
#endif

} // namespace
} // namespace lyrafold::test
