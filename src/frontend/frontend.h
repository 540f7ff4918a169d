// The command front end: options, default file names, the run itself, and
// the prompt that asks for a command line when none was given.
#ifndef LYRAFOLD_FRONTEND_H
#define LYRAFOLD_FRONTEND_H

#include <functional>
#include <string>
#include <vector>

namespace lyrafold {

// The output file and the template file of the run.
extern std::string output;
extern std::string config;

// Exit codes.
enum exit_code { exit_done = 0, exit_no_args = 1, exit_usage = 2, exit_fatal = 12 };

// Runs one conversion; argv[0] is the program's path (may be empty).
int _main(const std::vector<std::string>& argv);
// The index of the argument that names the input file, or 0 when there is
// none or help was asked for. Fills config and output.
size_t options(const std::vector<std::string>& argv);
void usage();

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
// Started without arguments: asks for the command line and runs it.
int prompt(int argc, char** argv);

} // namespace lyrafold

#endif
