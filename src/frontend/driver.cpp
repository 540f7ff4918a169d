// The run driver: options, default paths, opening the files in order, and
// the exit code.
#include <cerrno>
#include <cstdio>
#include <new>

#include "frontend/frontend.h"
#include "lyrafold.h"
#include "platform/textfile.h"
#include "run.h"
#include "templates/textmode.h"

namespace lyrafold {

std::string output;
std::string config;
asked_for asked = asked_nothing;

namespace {

// The longest input path and program path the run accepts.
constexpr size_t input_path_max = 127;
constexpr size_t program_path_max = 126;

void fatal(const std::string& message) {
    put_err("Fatal: " + message + "\n");
}

// A file problem: the message, then the system's reason.
int fatal_file(const std::string& message, int err) {
    fatal(message);
    put_error_text("Fatal", err);
    return exit_fatal;
}

// Whether an argument is an option. On hosts whose absolute paths begin with
// a slash, a slash opens an option only in a word of at most two characters.
bool is_option(const std::string& arg) {
    if (arg.empty()) return false;
    if (arg[0] == '-') return true;
    if (arg[0] != '/') return false;
#ifdef _WIN32
    return true;
#else
    return arg.size() <= 2;
#endif
}

// A file's name without its folder, up to its first dot. Either slash ends
// a folder (as splitpath takes them on POSIX hosts; on Windows, where the
// system takes both, a drive's colon too).
std::string file_stem(const std::string& path) {
#ifdef _WIN32
    size_t from = path.find_last_of("/\\:");
#else
    size_t from = path.find_last_of("/\\");
#endif
    from = from == std::string::npos ? 0 : from + 1;
    return path.substr(from, path.find('.', from) - from);
}

int run(const std::vector<std::string>& argv) {
    output.clear();
    config.clear();
    if (argv.size() < 2) {
        usage();
        return exit_no_args;
    }
    size_t input_index = options(argv);
    if (input_index == 0) {
        if (asked == asked_version) {
            std::string line = std::string("lyrafold ") + version + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
            return exit_done;
        }
        if (asked == asked_help) help(argv[0]);
        else usage();
        return exit_usage;
    }
    const std::string& input = argv[input_index];
    if (input.size() > input_path_max) {
        fatal("File path too long, move it closer to the root of the disk");
        return exit_fatal;
    }
    std::string dir, name, ext;
    char sep;
    // The default output name follows the template's text mode: it is made
    // once the template is read.
    bool output_given = !output.empty();
    // The template's name, when it may be looked for in other places too.
    std::string template_name;
    bool given = !config.empty();
    if (given) {
        if (is_template_name(config)) template_name = config;
    } else {
        template_name = "lyrafold";
        const std::string& program = argv[0];
        if (program.size() > program_path_max) {
            fatal("Program path too long, move it closer to the root of the disk");
            return exit_fatal;
        }
        // The template is looked for beside the program, whatever the
        // program's own name.
        splitpath(program, dir, name, ext, sep);
        config = makepath(dir, "lyrafold", "dat", sep);
    }

    run_state conversion;
    text_mode mode;
    {
        text_in file;
        if (!open_config(file, argv[0], template_name, given)) return exit_fatal;
        mode = load_template(conversion, file);
        if (!close_in(file)) return fatal_file("Configuration file " + config + " could not be read", file.err);
    }
    if (!output_given) {
        splitpath(input, dir, name, ext, sep);
        std::string out_ext(mode_extension(mode).substr(1));
        output = makepath(dir, name, out_ext, sep);
        // A text from a .txt print would be named as the print: it is
        // named after the print and the template instead. Should that name
        // too be a file read, the refusal below stands.
        if (same_file(output, input)) {
            std::string beside = makepath(dir, name + "-" + file_stem(config), out_ext, sep);
            if (!same_file(beside, input) && !same_file(beside, config)) output = beside;
        }
    }

    text_in in;
    if (!open_in(in, input)) return fatal_file("Input file " + input + " failed to open", errno);
    // Opening the output empties it: never when it is one of the files read.
    if (same_file(output, input)) {
        fatal("Output file " + output + " would overwrite the input file");
        return exit_fatal;
    }
    if (same_file(output, config)) {
        fatal("Output file " + output + " would overwrite the template file");
        return exit_fatal;
    }
    text_out out;
    if (!open_out(out, output)) return fatal_file("Output file " + output + " failed to open", errno);

    bool expanded = convert(conversion, in, out);

    bool written = close_out(out);
    bool read = close_in(in);
    if (!written) return fatal_file("Output file " + output + " could not be written", out.err);
    if (!read) return fatal_file("Input file " + input + " could not be read", in.err);
    if (!expanded) return exit_fatal;
    return exit_done;
}

} // namespace

std::string usage_line() {
    return std::string("Usage (v") + version + "): lyrafold [-c config.dat] [-o output.rtf] <filename.txt> -[h|?]\n";
}

void usage() { put_err(usage_line()); }

size_t options(const std::vector<std::string>& argv) {
    asked = asked_nothing;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (!is_option(arg)) return i;
        // The two long options people type; any other word is read by its
        // second character, as always.
        if (arg == "--help" || arg == "--version") {
            asked = arg == "--help" ? asked_help : asked_version;
            return 0;
        }
        // Only the second character decides; the rest is ignored.
        char letter = arg.size() > 1 ? static_cast<char>(fold(static_cast<unsigned char>(arg[1]))) : '\0';
        switch (letter) {
        case 'C':
        case 'O':
            // A value is needed; nothing is read past the last argument.
            if (i + 1 >= argv.size()) return 0;
            (letter == 'C' ? config : output) = argv[++i];
            break;
        case 'H':
        case '?':
            return 0;
        default:
            put_err("Unknown option " + arg + "\n");
            break;
        }
    }
    return 0;
}

bool is_separator(char c) {
#ifdef _WIN32
    return c == '\\';
#else
    return c == '\\' || c == '/';
#endif
}

void splitpath(const std::string& path, std::string& dir, std::string& name, std::string& ext, char& sep) {
    dir = path;
    name.clear();
    ext.clear();
    sep = '\\';
    size_t last = std::string::npos;
    for (size_t i = 0; i < dir.size(); ++i)
        if (is_separator(dir[i])) last = i;
    if (last != std::string::npos) {
        sep = dir[last];
        name = dir.substr(last + 1);
        dir.resize(last);
    } else {
        name.swap(dir);
    }
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        ext = name.substr(dot + 1);
        name.resize(dot);
    }
}

std::string makepath(const std::string& dir, const std::string& name, const std::string& ext, char sep) {
    std::string path;
    if (!dir.empty()) {
        path = dir;
        path += sep;
    }
    path += name;
    path += '.';
    path += ext;
    return path;
}

int _main(const std::vector<std::string>& argv) {
    try {
        return run(argv);
    } catch (const std::bad_alloc&) {
        put_err("Fatal: Out of memory\n");
        return exit_fatal;
    }
}

} // namespace lyrafold
