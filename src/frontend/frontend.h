// The command front end: options, default file names, the run itself, and
// the prompt that asks for a command line when none was given.
#ifndef LYRAFOLD_FRONTEND_H
#define LYRAFOLD_FRONTEND_H

#include <functional>
#include <string>
#include <vector>

namespace lyrafold {

struct text_in;

// The output file and the template file of the run.
extern std::string output;
extern std::string config;

// Exit codes.
enum exit_code { exit_done = 0, exit_no_args = 1, exit_usage = 2, exit_fatal = 12 };

// Runs one conversion; argv[0] is the program's path (may be empty).
int _main(const std::vector<std::string>& argv);
// What a long option asked for in place of a run.
enum asked_for { asked_nothing, asked_help, asked_version };
extern asked_for asked;
// The index of the argument that names the input file, or 0 when there is
// none or help or the version was asked for. Fills config, output and asked.
size_t options(const std::vector<std::string>& argv);
// The usage line, with its line feed; usage() writes it to the error stream.
std::string usage_line();
void usage();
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
// Opens config for reading. When it does not open and name is not empty,
// name.dat is tried in the folders above, for this program path (a -c value,
// given, only when nothing of that name exists). config is left naming the
// file that opened. False after the fatal messages, which name config and
// then every other place tried.
bool open_config(text_in& file, const std::string& program, const std::string& name, bool given);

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
// True for the program's own name as people type it before the arguments:
// lyrafold or lyrafold.exe, in any letter case.
bool is_program_name(const std::string& word);
// Started without arguments: asks for the command line and runs it.
int prompt(int argc, char** argv);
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
