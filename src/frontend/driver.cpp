// The run driver: options, default paths, opening the files in order, and
// the exit code.
#include <cerrno>
#include <cstdio>
#include <new>

#include "frontend/check_run.h"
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

// Where a file's name begins after its folder. Either slash ends a folder
// (as splitpath takes them on POSIX hosts; on Windows, where the system
// takes both, a drive's colon too).
size_t name_start(const std::string& path) {
#ifdef _WIN32
    size_t from = path.find_last_of("/\\:");
#else
    size_t from = path.find_last_of("/\\");
#endif
    return from == std::string::npos ? 0 : from + 1;
}

// A file's name without its folder, up to its first dot.
std::string file_stem(const std::string& path) {
    size_t from = name_start(path);
    return path.substr(from, path.find('.', from) - from);
}

// Whether a template file is named lyrafold.dat, in any folder (in any
// letter case where the host's names have none).
bool default_template(const std::string& path) {
    std::string name = path.substr(name_start(path));
#ifdef _WIN32
    return same_nocase(name, "lyrafold.dat");
#else
    return name == "lyrafold.dat";
#endif
}

int run(const std::vector<std::string>& argv) {
    output.clear();
    config.clear();
    if (argv.size() < 2) {
        usage();
        return exit_no_args;
    }
    if (argv[1] == "--check") return check_command(argv);
    size_t input_index = options(argv);
    if (input_index == 0) {
        if (asked == asked_version) {
            std::string line = std::string("lyrafold ") + version + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
            return exit_done;
        }
        if (asked == asked_help) {
            help(argv[0]);
            return exit_done;
        }
        usage();
        return exit_usage;
    }
    const std::string& input = argv[input_index];
    std::string dir, name, ext;
    char sep;
    // The default output name follows the template's text mode: it is made
    // once the template is read.
    bool output_given = !output.empty();
    // The template's name, when it may be looked for in other places too.
    std::string template_name;
    bool given = !config.empty();
    if (given) {
        template_name = template_name_of(config);
    } else {
        template_name = "lyrafold";
        const std::string& program = argv[0];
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
        warn_template(config, mode);
    }
    if (!output_given) {
        splitpath(input, dir, name, ext, sep);
        std::string out_ext(mode_extension(mode).substr(1));
        // A template written for a text mode names its output after the
        // print and itself (service-slides.html), so that the documents of
        // one print from several templates lie side by side. lyrafold.dat
        // and a raw template name it after the print alone, as always.
        bool own_name = conversion.mode_declared && !default_template(config);
        output = makepath(dir, own_name ? name + "-" + file_stem(config) : name, out_ext, sep);
        // The print's name alone may be the print itself (an .rtf print,
        // or a .txt print and lyrafold.dat in text mode): the template's
        // name is added then too. Should that name also be a file read, the
        // refusal below stands, as it does for an own name that a link
        // makes one of the files read.
        if (!own_name && same_file(output, input)) {
            std::string beside = makepath(dir, name + "-" + file_stem(config), out_ext, sep);
            if (!same_file(beside, input) && !same_file(beside, config)) output = beside;
        }
    }

    text_in in;
    if (!open_in(in, input)) return fatal_file("Input file " + input + " failed to open", errno);
    // A document picked in place of the print is refused before anything
    // is written.
    if (const char* kind = document_kind(peek_start(in, document_kind_bytes))) {
        fatal(input + " is " + kind + ", not a Schedule Detail print: print the schedule to a text file");
        return exit_fatal;
    }
    // The output replaces the file of its name: never one of the files read.
    if (same_file(output, input)) {
        fatal("Output file " + output + " would overwrite the input file");
        return exit_fatal;
    }
    if (same_file(output, config)) {
        fatal("Output file " + output + " would overwrite the template file");
        return exit_fatal;
    }
    text_out out;
    if (!open_out(out, output)) {
        int err = errno;
        if (out.folder.empty()) return fatal_file("Output file " + output + " failed to open", err);
        fatal("Output file " + output + " failed to open");
        put_error_text(("Fatal: no new file can be made in the folder " + out.folder).c_str(), err);
        return exit_fatal;
    }

    bool expanded = convert(conversion, in, out);

    // The output takes the place of the old file only after a whole run.
    bool read = close_in(in);
    bool written = expanded && read ? close_out(out) : discard_out(out);
    if (!written) return fatal_file("Output file " + output + " could not be written", out.err);
    if (!read) return fatal_file("Input file " + input + " could not be read", in.err);
    if (!expanded) return exit_fatal;
    // The last line of a run says where the document went. A device, a
    // pipe or a standard stream named as the output is for a script, which
    // knows where it sent it.
    if (regular_file(output)) put_err_text("Wrote " + output + "\n");
    return exit_done;
}

} // namespace

std::string usage_line() {
    return std::string("Usage (v") + version + "): lyrafold [-c config.dat] [-o output.rtf] <filename.txt> -[h|?]\n";
}

void usage() { put_err(usage_line()); }

size_t options(const std::vector<std::string>& argv) {
    asked = asked_nothing;
    size_t input = 0;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (!is_option(arg)) {
            if (input == 0) input = i;
            else put_err("Warning: " + arg + " ignored: one print at a time\n");
            continue;
        }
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
    return input;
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
