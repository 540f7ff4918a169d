// The prompt: started without arguments, the program asks for its command
// line on the console and runs it between two banners.
#include <cstdio>

#include "frontend/frontend.h"
#include "lyrafold.h"

namespace lyrafold {

bool read_console_line(std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

std::vector<std::string> split_command(std::string line, const std::function<std::string()>& more) {
    std::vector<std::string> args;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        char c = line[i];
        if (c == '"' || c == '\'') {
            // Quoted: up to the same quote again, or the end of the line.
            size_t close = line.find(c, i + 1);
            if (close == std::string::npos) close = line.size();
            args.push_back(line.substr(i + 1, close - i - 1));
            i = close < line.size() ? close + 1 : close;
        } else if (c == '\\' && i + 1 == line.size()) {
            // A lone backslash at the end: the line goes on in the next one.
            line.resize(i);
            line += more();
        } else {
            size_t end = line.find_first_of(" \t", i);
            if (end == std::string::npos) end = line.size();
            args.push_back(line.substr(i, end - i));
            i = end < line.size() ? end + 1 : end;
        }
    }
    return args;
}

bool is_program_name(const std::string& word) {
    return same_nocase(word, "lyrafold") || same_nocase(word, "lyrafold.exe");
}

result prompt(int argc, char** argv) {
    std::fputs("Enter command : ", stdout);
    std::fflush(stdout);
    std::string line;
    read_console_line(line);

    std::vector<std::string> args;
    args.emplace_back(argc >= 1 && argv[0] ? argv[0] : "");
    std::vector<std::string> typed = split_command(line, [] {
        std::fputs("Continue command line: \n", stdout);
        std::fflush(stdout);
        std::string next;
        read_console_line(next);
        return next;
    });
    // People type the whole command they know, the program's name first.
    size_t first = !typed.empty() && is_program_name(typed[0]) ? 1 : 0;
    for (size_t i = first; i < typed.size(); ++i) args.push_back(std::move(typed[i]));

    std::fputs("\nProgram Starting\n\n", stdout);
    std::fflush(stdout);
    result done = _main(args);
    std::fflush(stderr);
    std::fputs("\nProgram Complete\n", stdout);
    wait_for_return();
    return done;
}

bool wait_at_end(unsigned long console_processes, bool redirected, bool alerted) {
    return console_processes == 1 && !redirected && alerted;
}

void wait_for_return() {
    std::fflush(stderr);
    std::fputs("(hit return to exit)...", stdout);
    std::fflush(stdout);
    std::getchar();
}

} // namespace lyrafold
