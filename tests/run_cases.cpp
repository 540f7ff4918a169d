// Runs the command-line cases: for each case, a fresh folder with the case's
// files, one run of the program there, and a byte-for-byte comparison of the
// exit code, the standard output, the error stream and the files the case
// names. The format of a case file is described in cases/README.md.
//
//   run_cases PROGRAM WORKDIR FILE.case...
//
// Ends with "N passed, N failed" and exit code 0 only when none failed.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// One "--- " block of a case, before the run an input to set up and after it an expectation to
// check; kind decides which, and which of name and target are filled. content is filled when the
// block closes, not when its heading is read.
struct section {
    std::string kind;   // file, dir, link, hardlink, stdin, stdout, stderr, out, absent
    std::string name;   // file name (file, dir, out, absent), link name
    std::string target; // link target
    std::string content;
};

// One "=== " block. The defaults are what a case gets when it leaves a line out: no arguments,
// exit code 0, any platform, the program run from where it is.
struct test_case {
    std::string name;
    // Line of the "=== " heading, printed with a failure so that the case can be found.
    int line = 0;
    std::string args;
    std::string argv0 = "lyrafold";
    bool has_argv0 = false;
    // "windows" or "posix" limits the case to that platform; empty runs it on both.
    std::string only;
    std::string program; // where a copy of the program is put and run from, "" for none
    int exit_code = 0;
    // In seconds, for the one run of the program.
    int timeout = 20;
    std::vector<section> sections;
};

// {text*N} stands for text repeated N times.
std::string expand_macros(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '{') {
            // For "{ab*3}" star is 3 and close is 5, so the count is "3", the text "ab" and the
            // result "ababab". A brace that does not fit this form, such as "{dir}" or "{a*}", is
            // copied as it stands. A count of 0 gives nothing.
            size_t star = s.find('*', i);
            size_t close = s.find('}', i);
            if (star != std::string::npos && close != std::string::npos && star < close) {
                std::string count = s.substr(star + 1, close - star - 1);
                if (!count.empty() && count.find_first_not_of("0123456789") == std::string::npos) {
                    std::string text = s.substr(i + 1, star - i - 1);
                    for (long n = std::stol(count); n > 0; --n) out += text;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += s[i++];
    }
    return out;
}

// The value of a hex digit, or -1, by which unescape tells that "\x" is not followed by two
// digits.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns backslash escapes into bytes. An escape it does not know keeps its backslash, and so does
// a lone backslash at the end of the text.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char e = s[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'f': out += '\f'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x':
            // i stands on the "x", so both digits must lie within the text: "\x41" gives 4 * 16 +
            // 1 = 65, an "A". With fewer than two hex digits it falls through and the "\x" stays
            // as written.
            if (i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
                out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
                i += 2;
                break;
            }
            [[fallthrough]];
        default: out += '\\'; out += e; break;
        }
    }
    return out;
}

// Splits an argument line: spaces separate, double quotes group (and "" is
// an empty argument).
std::vector<std::string> split_args(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        std::string arg;
        // A quoted part joins what touches it, so a"b c"d is the one argument "ab cd". Since
        // entering this loop at all yields an argument, "" gives an empty one. There is no escape
        // for a quote inside quotes.
        while (i < line.size() && line[i] != ' ') {
            if (line[i] == '"') {
                size_t close = line.find('"', i + 1);
                // An unclosed quote runs to the end of the line; i then passes the size by one,
                // which the loop conditions allow for.
                if (close == std::string::npos) close = line.size();
                arg += line.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                arg += line[i++];
            }
        }
        // Macros are expanded after the split, so spaces they produce do not split an argument
        // again, but a macro whose own text holds a space has to be quoted.
        args.push_back(expand_macros(arg));
    }
    return args;
}

bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Joins a section's lines, each with a line feed, then applies its flags in a fixed order,
// whatever order they were written in. An unknown flag throws, which makes main count the whole
// case file as one failure.
std::string finish_section(const std::vector<std::string>& lines, const std::vector<std::string>& flags) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    bool noeol = false, crlf = false, escaped = false, macros = false;
    for (const std::string& f : flags) {
        if (f == "noeol") noeol = true;
        else if (f == "crlf") crlf = true;
        else if (f == "escaped") escaped = true;
        else if (f == "macros") macros = true;
        else throw std::runtime_error("unknown flag " + f);
    }
    // Done before the escapes, so it takes off the last line's own line feed and leaves one
    // written as "\n" in place. A section without lines has nothing to take off.
    if (noeol && !text.empty()) text.pop_back();
    // Macros come before escapes: the text in a macro may hold escapes, which are repeated and
    // then decoded, while a brace written as "\x7b" does not start a macro.
    if (macros) text = expand_macros(text);
    if (escaped) text = unescape(text);
    // Last, so that line feeds made by escapes also get their carriage return.
    if (crlf) {
        std::string c;
        for (char ch : text) {
            if (ch == '\n') c += '\r';
            c += ch;
        }
        text = c;
    }
    return text;
}

// Reads a case file line by line. "=== " starts a case and "--- " a section, even inside a
// section's content; a content line that has to begin that way needs an escape, such as "\x3d=="
// with the escaped flag. Outside a section come the "key: value" lines. Throws on a file it cannot
// open, an unknown key or an unknown flag.
std::vector<test_case> parse(const std::string& path) {
    // Binary, so that content bytes arrive unchanged; a carriage return at the end of a line stays
    // part of it.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<test_case> cases;
    std::string line;
    int number = 0;
    // The section that content lines go to, or null. It points into the current case's sections
    // vector, which may move its elements when it grows, so close_section has to run before
    // another section is added.
    section* open = nullptr;
    std::vector<std::string> lines, flags;
    // Stores the gathered lines in the open section and clears lines and flags for the next. With
    // no section open it just clears them.
    auto close_section = [&] {
        if (open) open->content = finish_section(lines, flags);
        open = nullptr;
        lines.clear();
        flags.clear();
    };
    while (std::getline(in, line)) {
        ++number;
        if (starts_with(line, "=== ")) {
            close_section();
            cases.emplace_back();
            cases.back().name = line.substr(4);
            cases.back().line = number;
            continue;
        }
        // Text before the first "=== " belongs to no case.
        if (cases.empty()) continue; // the file's own comments
        test_case& c = cases.back();
        if (starts_with(line, "--- ")) {
            close_section();
            // Names may be quoted and may use {text*N}.
            std::vector<std::string> words = split_args(line.substr(4));
            section s;
            size_t w = 0;
            if (w < words.size()) s.kind = words[w++];
            bool linked = s.kind == "link" || s.kind == "hardlink";
            if ((s.kind == "file" || s.kind == "dir" || s.kind == "out" || s.kind == "absent" || linked) &&
                w < words.size())
                s.name = words[w++];
            if (linked && w < words.size()) s.target = words[w++];
            // What is left after the kind, name and target are flags, kept until the section
            // closes.
            for (; w < words.size(); ++w) flags.push_back(words[w]);
            c.sections.push_back(s);
            open = &c.sections.back();
            continue;
        }
        // Empty lines and lines with "#" are content here, so a blank line before the next heading
        // counts as part of the section.
        if (open) {
            lines.push_back(line);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first ": ", so a value may itself contain colons.
        size_t colon = line.find(": ");
        std::string key = line.substr(0, colon);
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
        // Without a space after the colon no ": " is found; this lets a bare "args:" mean no
        // arguments.
        if (line == "args:") value.clear(), key = "args";
        if (key == "args") c.args = value;
        else if (key == "argv0") c.argv0 = expand_macros(value), c.has_argv0 = true;
        else if (key == "exit") c.exit_code = std::stoi(value);
        else if (key == "only") c.only = value;
        else if (key == "program") c.program = value;
        else if (key == "timeout") c.timeout = std::stoi(value);
        else throw std::runtime_error(path + ":" + std::to_string(number) + ": unknown line: " + line);
    }
    // The last section has no heading after it to close it.
    close_section();
    return cases;
}

// The bytes of a file. exists tells a file that could not be opened from an empty one, as both
// give an empty text.
std::string read_file(const fs::path& p, bool& exists) {
    std::ifstream in(p, std::ios::binary);
    exists = static_cast<bool>(in);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    return s.str();
}

// Creates the folders above the file too, so a case can name "a/b.txt" without a dir section for
// "a".
void write_file(const fs::path& p, const std::string& content) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

// Shows a text with its unprintable bytes escaped.
std::string show(const std::string& s) {
    std::string out;
    // Unsigned, so that bytes from 0x80 up compare as 128 to 255: the UTF-8 bytes of "é" show as
    // "\xc3\xa9". Backslashes are doubled, so a real backslash is not taken for an escape.
    for (unsigned char c : s) {
        if (c == '\n') out += "\\n\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c < 32 || c >= 127) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else out += static_cast<char>(c);
    }
    return out;
}

struct result {
    // Stays -1 when no process could be started.
    int exit_code = -1;
    bool timed_out = false;
};

#ifdef _WIN32
// The cases are UTF-8; Windows takes names and command lines as UTF-16.
std::wstring wide(const std::string& s) {
    // The conversion call treats a length of 0 as an error, so an empty text is answered here.
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

// Quotes an argument so that the usual Windows command line parsing gives it back unchanged.
// Backslashes are special there just before a quote, so a run of them is held back until the next
// character is known: before a quote it is doubled and one more added, and before other characters
// it is written as it is.
std::string quote_arg(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string q = "\"";
    size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') { ++backslashes; continue; }
        if (c == '"') q.append(backslashes * 2 + 1, '\\');
        else q.append(backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, '\\');
    return q + "\"";
}

// Runs the program in dir with its standard streams tied to the three files, and waits for it up
// to timeout seconds. The path to start is given apart from argv, so argv[0] can be any text a
// case wants.
result run_program(const std::string& program, const std::vector<std::string>& argv, const fs::path& dir,
                   const fs::path& in, const fs::path& out, const fs::path& err, int timeout) {
    result r;
    std::string cmd;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) cmd += ' ';
        cmd += quote_arg(argv[i]);
    }
    // TRUE makes the handles inheritable; together with the TRUE passed to CreateProcessW it lets
    // the child use them as its standard streams.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE hin = CreateFileW(in.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, nullptr);
    HANDLE hout = CreateFileW(out.wstring().c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, 0, nullptr);
    HANDLE herr = CreateFileW(err.wstring().c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hin;
    si.hStdOutput = hout;
    si.hStdError = herr;
    PROCESS_INFORMATION pi{};
    std::wstring line = wide(cmd);
    // CreateProcessW may write into the command line, so it gets a modifiable, terminated buffer.
    line.push_back(L'\0');
    std::wstring cwd = dir.wstring();
    if (CreateProcessW(wide(program).c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &si,
                       &pi)) {
        if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout) * 1000) == WAIT_TIMEOUT) {
            TerminateProcess(pi.hProcess, 99);
            // Termination is not immediate; waiting makes sure the process has ended before its
            // files are touched.
            WaitForSingleObject(pi.hProcess, INFINITE);
            r.timed_out = true;
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.exit_code = static_cast<int>(code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    // The output files were opened without sharing, so run_case can read them only after these
    // handles are closed.
    CloseHandle(hin);
    CloseHandle(hout);
    CloseHandle(herr);
    return r;
}
#else
// The same by fork and exec. Exit codes from the child's own setup are 98 when a stream or the
// folder cannot be opened and 97 when the program cannot be executed; a program ended by a signal
// gives 128 plus its number, such as 139 for signal 11.
result run_program(const std::string& program, const std::vector<std::string>& argv, const fs::path& dir,
                   const fs::path& in, const fs::path& out, const fs::path& err, int timeout) {
    result r;
    pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        int fi = open(in.c_str(), O_RDONLY);
        int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit rather than exit, so that the child does not flush output the runner had buffered
        // before the fork and print it twice.
        if (fi < 0 || fo < 0 || fe < 0 || chdir(dir.c_str()) != 0) _exit(98);
        dup2(fi, 0);
        dup2(fo, 1);
        dup2(fe, 2);
        std::vector<char*> v;
        for (const std::string& a : argv) v.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        v.push_back(nullptr);
        execv(program.c_str(), v.data());
        _exit(97);
    }
    // A steady clock, so that setting the system time does not shorten or stretch the limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    int status = 0;
    for (;;) {
        // Polls without blocking, since a plain waitpid could not give up at the deadline.
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(pid, &status, 0);
            r.timed_out = true;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.exit_code = 128 + WTERMSIG(status);
    return r;
}
#endif

bool platform_matches(const std::string& only) {
    if (only.empty()) return true;
#ifdef _WIN32
    return only == "windows";
#else
    return only == "posix";
#endif
}

// Runs one case; returns the failures found (empty when it passed).
std::string run_case(const std::string& program, const fs::path& work, const test_case& c) {
    // The program runs in "run", while its stream files lie beside that folder in work, out of
    // reach of the search for leftover files.
    fs::path dir = work / "run";
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(dir);
    std::string stdin_text;
    // Set up in the order of the case, so a hardlink has to come after the file it names. The
    // target of a link is stored as written, and a relative one is resolved from the link's own
    // folder; that of a hardlink is taken from the case's folder.
    for (const section& s : c.sections) {
        if (s.kind == "file") write_file(dir / fs::u8path(s.name), s.content);
        else if (s.kind == "dir") fs::create_directories(dir / fs::u8path(s.name));
        else if (s.kind == "link") fs::create_symlink(fs::u8path(s.target), dir / fs::u8path(s.name));
        else if (s.kind == "hardlink") fs::create_hard_link(dir / fs::u8path(s.target), dir / fs::u8path(s.name));
        else if (s.kind == "stdin") stdin_text = s.content;
    }
    write_file(work / "stdin", stdin_text);
    std::vector<std::string> argv{c.argv0};
    for (const std::string& a : split_args(c.args)) argv.push_back(a);

    // The program in a folder of the case, so that the folder it finds
    // itself in is known. On Windows a copy: a file that a running program
    // was loaded from cannot be removed, and every name of the file counts.
    // Elsewhere another name of the file where one can be made.
    std::string run = program;
    if (!c.program.empty()) {
        fs::path copy = (dir / fs::u8path(c.program)).make_preferred();
        // A name without an extension gets the program's own: with "lyrafold.exe", "bin/tool"
        // becomes "bin/tool.exe".
        if (!copy.has_extension()) copy += fs::path(program).extension();
        fs::create_directories(copy.parent_path());
#ifdef _WIN32
        // Stands for a failed hard link, which sends Windows on to the copy below.
        ec = std::make_error_code(std::errc::not_supported);
#else
        fs::create_hard_link(program, copy, ec);
#endif
        // Also reached elsewhere when the link fails, for instance because the program is on
        // another file system.
        if (ec) fs::copy_file(program, copy, fs::copy_options::overwrite_existing, ec);
        if (ec) return "  cannot put the program at " + copy.string() + ": " + ec.message() + "\n";
        run = copy.string();
    }

    result r = run_program(run, argv, dir, work / "stdin", work / "stdout", work / "stderr", c.timeout);

    std::string failures;
    // A run that was cut short has unfinished output, so nothing else is compared.
    if (r.timed_out) return "  did not end within " + std::to_string(c.timeout) + " s\n";
    if (r.exit_code != c.exit_code)
        failures += "  exit code " + std::to_string(r.exit_code) + ", expected " + std::to_string(c.exit_code) + "\n";
    // The program writes its output into a new file beside it: whatever
    // the run's end, none of those is left behind.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().u8string().find(".lyrafold-") != std::string::npos)
            failures += "  left behind: " + it->path().lexically_relative(dir).u8string() + "\n";
    // console: the standard output or the error stream, which a Windows
    // program writes in text mode (each line feed as CR LF); files are
    // compared as they are on every host.
    auto compare = [&](const std::string& what, const std::string& expected, const fs::path& p, bool console) {
        bool exists;
        std::string actual = read_file(p, exists);
        if (!exists) {
            failures += "  " + what + ": missing\n";
            return;
        }
        // Messages that name a file by its full path name the case's own
        // folder as {dir}.
        if (console) {
            // The folder may be spelled in two ways, as given or with symbolic links resolved, and
            // a message may use either.
            for (const fs::path& here : {fs::absolute(dir), fs::weakly_canonical(dir)}) {
                std::string name = here.string();
                // Each search starts from the beginning again; it comes to an end because "{dir}"
                // does not contain the absolute path it replaces.
                for (size_t at; !name.empty() && (at = actual.find(name)) != std::string::npos;)
                    actual.replace(at, name.size(), "{dir}");
            }
        }
#ifdef _WIN32
        // Folds CR LF into a line feed, so that cases hold one expected text for all platforms: at
        // the line feed of "a\r\n" the carriage return already copied is overwritten, giving
        // "a\n". A line feed without one is reported as a failure of its own.
        if (console) {
            std::string lf;
            for (size_t i = 0; i < actual.size(); ++i) {
                if (actual[i] != '\n') {
                    lf += actual[i];
                } else if (!lf.empty() && lf.back() == '\r') {
                    lf.back() = '\n';
                } else {
                    failures += "  " + what + ": a line feed without a carriage return at byte " + std::to_string(i) +
                                "\n  --- actual:\n" + show(actual) + "\n";
                    return;
                }
            }
            actual = lf;
        }
#else
        (void)console;
#endif
        if (actual == expected) return;
        // Counted from 0 in the text after the replacements above. When one text is the beginning
        // of the other, this is the length of the shorter.
        size_t at = 0;
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
        failures += "  " + what + " differs at byte " + std::to_string(at) + "\n  --- expected:\n" + show(expected) +
                    "\n  --- actual:\n" + show(actual) + "\n";
    };
    bool want_stdout = false, want_stderr = false;
    for (const section& s : c.sections) {
        if (s.kind == "stdout") compare("stdout", s.content, work / "stdout", true), want_stdout = true;
        else if (s.kind == "stderr") compare("stderr", s.content, work / "stderr", true), want_stderr = true;
        else if (s.kind == "out") compare("file " + s.name, s.content, dir / fs::u8path(s.name), false);
        else if (s.kind == "absent" && fs::exists(dir / fs::u8path(s.name))) failures += "  file " + s.name + " exists\n";
    }
    // A stream the case does not mention has to be empty, so unexpected messages fail the case.
    if (!want_stdout) compare("stdout", "", work / "stdout", true);
    if (!want_stderr) compare("stderr", "", work / "stderr", true);
    return failures;
}

} // namespace

// Exit code 2 is for wrong usage, 1 for failures, 0 otherwise; skipped cases do not affect it.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: run_cases PROGRAM WORKDIR FILE.case...\n";
        return 2;
    }
    // Made absolute because the program is started with the case's folder as its current one,
    // where a relative path would lead elsewhere.
    std::string program = fs::absolute(argv[1]).string();
    fs::path work = fs::absolute(argv[2]);
    int passed = 0, failed = 0, skipped = 0;
    for (int i = 3; i < argc; ++i) {
        std::vector<test_case> cases;
        try {
            cases = parse(argv[i]);
        } catch (const std::exception& e) {
            std::cout << "error: " << e.what() << "\n";
            // A file that cannot be parsed counts as one failure, and none of its cases run.
            ++failed;
            continue;
        }
        std::string file = fs::path(argv[i]).stem().string();
        int index = 0;
        for (const test_case& c : cases) {
            // Counted before the platform check, so a case has the same folder number on every
            // platform.
            ++index;
            if (!platform_matches(c.only)) {
                ++skipped;
                continue;
            }
            // The folder is emptied before a run and not after it, so what a case left can still
            // be looked at.
            std::string failures = run_case(program, work / file / std::to_string(index), c);
            if (failures.empty()) {
                ++passed;
            } else {
                ++failed;
                std::cout << "FAIL " << argv[i] << ":" << c.line << ": " << c.name << "\n" << failures;
            }
        }
    }
    std::cout << passed << " passed, " << failed << " failed";
    if (skipped) std::cout << ", " << skipped << " skipped";
    std::cout << "\n";
    return failed == 0 ? 0 : 1;
}
