// The command front end: options, default file names, the run itself, and
// the prompt that asks for a command line when none was given.
#ifndef LYRAFOLD_FRONTEND_H
#define LYRAFOLD_FRONTEND_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lyrafold {

struct text_in;
struct err_stream;

// Exit codes.
enum exit_code { exit_done = 0, exit_no_args = 1, exit_usage = 2, exit_fatal = 12 };

// What the command line asks for.
enum class asked_for {
    run,          // a conversion of the print
    no_arguments, // nothing at all: the usage line
    usage,        // the usage line (-h, -?, no print, a value missing)
    help,         // --help
    version,      // --version
    check,        // --check TEMPLATE...
};

// The command line read: what it asks for, and for a run the print, the
// -c value and the -o value ("" when not given).
struct request {
    asked_for asked = asked_for::usage;
    std::string print;
    std::string config;
    std::string output;
};

// What a run did, for the console and the web page: the exit code, the
// output file it named ("" when it named none: the -o value as given until
// the template is read, then the one it wrote or refused to write), and
// whether a warning or a fatal message was written.
struct result {
    int code = exit_done;
    std::string output;
    bool alerted = false;
};

// Runs the command; argv[0] is the program's path (may be empty). The
// messages go to the error stream.
result _main(const std::vector<std::string>& argv);
// The same with the messages in err.
result _main(const std::vector<std::string>& argv, err_stream& err);
// Reads the command line. Options count wherever they stand; the first
// other word is the print and any later one is ignored with a warning
// (written to err, as is an unknown option).
request options(const std::vector<std::string>& argv, err_stream& err);
// The usage line, with its line feed; usage() writes it to err.
std::string usage_line();
void usage(err_stream& err);
// The usage line and a short guide, on the standard output (--help); the
// templates found are those of the places looked in for this program path.
void help(const std::string& program);

// The folders where a template is looked for by its name, in order, each a
// prefix ending in its separator ("" for the current folder): the folder of
// the program's path as started, the folder of its real file (self, when
// known) and the data folder ../share/lyrafold/ when that is a bin folder.
std::vector<std::string> template_folders(const std::string& program, const std::string& self);
// True for a -c value that may name a template by its name: no folder, no
// dot.
bool is_template_name(const std::string& value);
// The template's name a -c value may stand for: the value itself when it
// is a template's name, NAME for NAME.dat (any letter case of .dat);
// otherwise "".
std::string template_name_of(const std::string& value);
// How many letters must be put in, left out, changed or swapped with their
// neighbour to make one name the other, letter case aside.
size_t name_distance(const std::string& a, const std::string& b);
// The name among names nearest to name, when it is near enough to be a
// slip of the fingers (and not name itself); "" when none is.
std::string nearest_name(const std::string& name, const std::vector<std::string>& names);
// Opens the template file config for reading. When it does not open and
// name is not empty, name.dat is tried in the folders above, for this
// program path (a -c value, given, only when nothing of that name exists).
// config is left naming the file that opened. False after the fatal
// messages to err, which name config and then every other place tried, the
// templates found there and the nearest of them to name.
bool open_config(text_in& file, std::string& config, const std::string& program, const std::string& name, bool given,
                 err_stream& err);

// True for a character that separates directories on this host: the
// backslash everywhere, and the slash too where it is the host's own.
bool is_separator(char c);
// Splits a path into its directory, base name and extension; sep is the
// separator that ended the directory ('\\' when there is none).
void splitpath(const std::string& path, std::string& dir, std::string& name, std::string& ext, char& sep);
// Joins the parts again.
std::string makepath(const std::string& dir, const std::string& name, const std::string& ext, char sep);

// Reads a line typed on the console (false at the end of the input with
// nothing read); a line end is a line feed or CR LF and is not kept.
bool read_console_line(std::string& line);
// Splits a typed command line into arguments; more() gives the next line
// when a lone backslash at the end asks for a continuation.
std::vector<std::string> split_command(std::string line, const std::function<std::string()>& more);
// What a file that begins with start is when it is a document or a picture
// and no print ("a PDF document"), nullptr for anything else.
const char* document_kind(std::string_view start);
// How many of a file's first bytes document_kind wants to see.
inline constexpr size_t document_kind_bytes = 512;

// True for the program's own name as people type it before the arguments:
// lyrafold or lyrafold.exe, in any letter case.
bool is_program_name(const std::string& word);
// Started without arguments: asks for the command line and runs it.
result prompt(int argc, char** argv);
// Whether a run given its arguments waits for Return before it ends: a
// print dropped on the program in Explorer runs in a console of its own,
// which closes with the program and would take its messages along. Only
// when the console is the program's alone (console_processes 1), no stream
// is redirected, and a warning or a fatal message was written.
bool wait_at_end(unsigned long console_processes, bool redirected, bool alerted);
// Asks for Return, as the prompt does at its end.
void wait_for_return();

} // namespace lyrafold

#endif
