// The run driver: options, default paths, opening the files in order, and
// the exit code.
#include <cerrno>
#include <cstdio>
#include <new>

#include "frontend/check_run.h"
#include "frontend/frontend.h"
#include "lyrafold.h"
#include "platform/filename.h"
#include "platform/textfile.h"
#include "platform/zip.h"
#include "run.h"
#include "templates/textmode.h"

namespace lyrafold {

namespace {

void fatal(err_stream& err, const std::string& message) { err.alert("Fatal: " + message + "\n"); }

// A file problem: the message, then the system's reason.
int fatal_file(err_stream& err, const std::string& message, int reason) {
    fatal(err, message);
    put_error_text(err, "Fatal", reason);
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

// The template a run converts with, once loaded: the file it was read from
// and what its load said of its text mode.
struct loaded_template {
    std::string path;
    text_mode mode = text_mode::raw;
    bool declared = false; // a %!text line named the mode
    std::string song_files; // the extension of a file a song ("%!song-files"), or ""
};

// Finds the template the request names (lyrafold.dat beside the program
// without -c), reads it and writes its findings for a text mode. An exit
// code other than exit_done after the fatal messages.
int find_template(run_state& conversion, const request& req, const std::string& program, loaded_template& tpl,
                  err_stream& err) {
    // The template's name, when it may be looked for in other places too.
    std::string template_name;
    bool given = !req.config.empty();
    if (given) {
        tpl.path = req.config;
        template_name = template_name_of(req.config);
    } else {
        template_name = "lyrafold";
        // The template is looked for beside the program, whatever the
        // program's own name.
        std::string dir, name, ext;
        char sep;
        splitpath(program, dir, name, ext, sep);
        tpl.path = makepath(dir, "lyrafold", "dat", sep);
    }
    text_in file;
    if (!open_config(file, tpl.path, program, template_name, given, err)) return exit_fatal;
    // Read once, for the reader and then the checker.
    std::string bytes;
    bool whole = read_whole(file, bytes);
    if (!close_in(file) || !whole)
        return fatal_file(err, "Configuration file " + tpl.path + " could not be read", file.err);
    text_in text;
    take_in_memory(text, std::move(bytes));
    tpl.mode = load_template(conversion, text);
    tpl.declared = conversion.mode_declared;
    tpl.song_files = conversion.song_files;
    if (tpl.song_files == "-") tpl.song_files = std::string(mode_extension(tpl.mode).substr(1));
    warn_template(tpl.path, text.buf, tpl.mode, err);
    return exit_done;
}

// The output's name when -o gave none, which follows the template's text
// mode.
std::string name_output(const std::string& input, const loaded_template& tpl) {
    std::string dir, name, ext;
    char sep;
    splitpath(input, dir, name, ext, sep);
    std::string out_ext(mode_extension(tpl.mode).substr(1));
    // A template written for a text mode names its output after the print
    // and itself (service-slides.html), so that the documents of one print
    // from several templates lie side by side. lyrafold.dat and a raw
    // template name it after the print alone, as always.
    bool own_name = tpl.declared && !default_template(tpl.path);
    // A template that writes a file a song names the folder of them, after
    // the print and itself (service-openlyrics).
    if (!tpl.song_files.empty()) return (dir.empty() ? "" : dir + sep) + name + "-" + file_stem(tpl.path);
    std::string output = makepath(dir, own_name ? name + "-" + file_stem(tpl.path) : name, out_ext, sep);
    // The print's name alone may be the print itself (an .rtf print, or a
    // .txt print and lyrafold.dat in text mode): the template's name is
    // added then too. Should that name also be a file read, the refusal
    // of the conversion stands, as it does for an own name that a link
    // makes one of the files read.
    if (!own_name && same_file(output, input)) {
        std::string beside = makepath(dir, name + "-" + file_stem(tpl.path), out_ext, sep);
        if (!same_file(beside, input) && !same_file(beside, tpl.path)) output = beside;
    }
    return output;
}

// Opens the print: false after the fatal message, for a print that does not
// open or is a document picked in its place.
bool open_print(text_in& in, const std::string& input, err_stream& err) {
    if (!open_in(in, input)) {
        fatal_file(err, "Input file " + input + " failed to open", errno);
        return false;
    }
    // A document picked in place of the print is refused before anything
    // is written.
    if (const char* kind = document_kind(peek_start(in, document_kind_bytes))) {
        fatal(err, input + " is " + kind + ", not a Schedule Detail print: print the schedule to a text file");
        return false;
    }
    return true;
}

// Whether output is the print or the template read (after the fatal
// message then): an output never replaces one of the files read.
bool overwrites_read(const std::string& output, const std::string& input, const std::string& config,
                     err_stream& err) {
    int read = same_file_among(output, {&input, &config});
    if (read < 0) return false;
    fatal(err, "Output file " + output + " would overwrite the " + (read == 0 ? "input" : "template") + " file");
    return true;
}

// Whether a path ends in ".zip", in any letter case.
bool zip_path(const std::string& path) {
    return path.size() > 4 && same_nocase(std::string_view(path).substr(path.size() - 4), ".zip");
}

// Writes one whole file of bytes made already (line ends and all); false
// after the fatal messages.
bool write_whole(const std::string& path, std::string_view bytes, err_stream& err) {
    text_out out;
    if (!open_out(out, path)) {
        fatal_file(err, "Output file " + path + " failed to open", errno);
        return false;
    }
    put_run(out, bytes);
    if (!close_out(out)) {
        fatal_file(err, "Output file " + path + " could not be written", out.err);
        return false;
    }
    return true;
}

// Converts the print input with a template that writes a file a song: into
// the folder output (made when missing), or into one ZIP archive when
// output ends in ".zip". Every song is made in memory before the first file
// is written, and the files are put in place together once all are whole:
// a run that fails writes none of them. Files of the folder that the run
// does not write are left alone.
int convert_song_files(run_state& conversion, const std::string& input, std::string output,
                       const loaded_template& tpl, err_stream& err) {
    text_in in;
    if (!open_print(in, input, err)) return exit_fatal;
    std::vector<song_file> files;
    size_t songs = 0;
    bool expanded = convert_songs(conversion, in, files, songs);
    if (!close_in(in)) return fatal_file(err, "Input file " + input + " could not be read", in.err);
    if (!expanded) return exit_fatal;

    used_names used;
    std::vector<std::string> names;
    for (const song_file& f : files) names.push_back(song_file_name(f.number, songs, f.title, tpl.song_files, used));
    std::string count = std::to_string(files.size()) + (files.size() == 1 ? " song" : " songs");

    if (zip_path(output)) {
        if (overwrites_read(output, input, tpl.path, err)) return exit_fatal;
        std::string archive;
        zip_writer zip([&archive](std::string_view bytes) { archive.append(bytes.data(), bytes.size()); });
        zip_time when = run_clock();
        bool fits = true;
        for (size_t i = 0; fits && i < files.size(); ++i) fits = zip.add(names[i], files[i].text, when);
        if (!fits || !zip.finish()) {
            fatal(err, "Output file " + output + " cannot hold so many songs");
            return exit_fatal;
        }
        if (!write_whole(output, archive, err)) return exit_fatal;
        err.put_text("Wrote " + count + " to " + output + "\n");
        return exit_done;
    }

    while (output.size() > 1 && is_separator(output.back())) output.pop_back();
    if (!make_folder(output)) return fatal_file(err, "Output folder " + output + " could not be made", errno);
#ifdef _WIN32
    const char sep = '\\';
#else
    const char sep = '/';
#endif
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(output + sep + name);
        if (overwrites_read(paths.back(), input, tpl.path, err)) return exit_fatal;
    }
    // Every file into a new one, held back; all are put in place together
    // once the last is whole, and a failure before that removes them all.
    held_outputs held;
    for (size_t i = 0; i < files.size(); ++i) {
        text_out out;
        if (!open_out(out, paths[i])) return fatal_file(err, "Output file " + paths[i] + " failed to open", errno);
        put_run(out, files[i].text);
        if (!hold_out(out, held))
            return fatal_file(err, "Output file " + paths[i] + " could not be written", out.err);
    }
    std::string failed;
    int reason = 0;
    if (!put_held(held, failed, reason))
        return fatal_file(err, "Output file " + failed + " could not be put in place", reason);
    err.put_text("Wrote " + count + " to " + output + sep + "\n");
    return exit_done;
}

// Converts the print input into output with the template loaded; the exit
// code.
int convert_print(run_state& conversion, const std::string& input, const std::string& output, const std::string& config,
                  err_stream& err) {
    text_in in;
    if (!open_print(in, input, err)) return exit_fatal;
    // The output replaces the file of its name: never one of the files read.
    if (overwrites_read(output, input, config, err)) return exit_fatal;
    text_out out;
    if (!open_out(out, output)) {
        int reason = errno;
        if (out.folder.empty()) return fatal_file(err, "Output file " + output + " failed to open", reason);
        fatal(err, "Output file " + output + " failed to open");
        put_error_text(err, ("Fatal: no new file can be made in the folder " + out.folder).c_str(), reason);
        return exit_fatal;
    }

    bool expanded = convert(conversion, in, out);

    // The output takes the place of the old file only after a whole run.
    bool read = close_in(in);
    bool written = expanded && read ? close_out(out) : discard_out(out);
    if (!written) return fatal_file(err, "Output file " + output + " could not be written", out.err);
    if (!read) return fatal_file(err, "Input file " + input + " could not be read", in.err);
    if (!expanded) return exit_fatal;
    // The last line of a run says where the document went. A device, a
    // pipe or a standard stream named as the output is for a script, which
    // knows where it sent it. A new file put in place under the very name
    // given (no link followed) is a regular file that no stream has open.
    if (out.target == output || regular_file(output)) err.put_text("Wrote " + output + "\n");
    return exit_done;
}

// A conversion asked for: the template found, the output named, the print
// converted.
int run_conversion(const request& req, const std::string& program, result& res, err_stream& err) {
    // The run's whole state: the template loaded into it, the print
    // converted with it.
    run_state conversion;
    conversion.err = &err;
    loaded_template tpl;
    if (int code = find_template(conversion, req, program, tpl, err)) return code;
    if (req.output.empty()) res.output = name_output(req.print, tpl);
    if (!tpl.song_files.empty()) return convert_song_files(conversion, req.print, res.output, tpl, err);
    return convert_print(conversion, req.print, res.output, tpl.path, err);
}

int run(const std::vector<std::string>& argv, result& res, err_stream& err) {
    request req = options(argv, err);
    res.output = req.output;
    switch (req.asked) {
    case asked_for::no_arguments: usage(err); return exit_no_args;
    case asked_for::usage: usage(err); return exit_usage;
    case asked_for::check: return check_command(argv, err);
    case asked_for::version: {
        std::string line = std::string("lyrafold ") + version + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        return exit_done;
    }
    case asked_for::help: help(argv[0]); return exit_done;
    case asked_for::run: break;
    }
    return run_conversion(req, argv[0], res, err);
}

} // namespace

std::string usage_line() {
    return std::string("Usage (v") + version + "): lyrafold [-c config.dat] [-o output.rtf] <filename.txt> -[h|?]\n";
}

void usage(err_stream& err) { err.put(usage_line()); }

request options(const std::vector<std::string>& argv, err_stream& err) {
    request req;
    if (argv.size() < 2) {
        req.asked = asked_for::no_arguments;
        return req;
    }
    if (argv[1] == "--check") {
        req.asked = asked_for::check;
        return req;
    }
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (!is_option(arg)) {
            if (req.asked != asked_for::run) {
                req.print = arg;
                req.asked = asked_for::run;
            } else {
                err.alert("Warning: " + arg + " ignored: one print at a time\n");
            }
            continue;
        }
        // The two long options people type; any other word is read by its
        // second character, as always.
        if (arg == "--help" || arg == "--version") {
            req.asked = arg == "--help" ? asked_for::help : asked_for::version;
            return req;
        }
        // Only the second character decides; the rest is ignored.
        char letter = arg.size() > 1 ? static_cast<char>(fold(static_cast<unsigned char>(arg[1]))) : '\0';
        switch (letter) {
        case 'C':
        case 'O':
            // A value is needed; nothing is read past the last argument.
            if (i + 1 >= argv.size()) {
                req.asked = asked_for::usage;
                return req;
            }
            (letter == 'C' ? req.config : req.output) = argv[++i];
            break;
        case 'H':
        case '?': req.asked = asked_for::usage; return req;
        default: err.put("Unknown option " + arg + "\n"); break;
        }
    }
    return req;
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

result _main(const std::vector<std::string>& argv, err_stream& err) {
    result res;
    try {
        res.code = run(argv, res, err);
    } catch (const std::bad_alloc&) {
        err.alert("Fatal: Out of memory\n");
        res.code = exit_fatal;
    }
    res.alerted = err.alerted;
    return res;
}

result _main(const std::vector<std::string>& argv) {
    err_stream err;
    return _main(argv, err);
}

} // namespace lyrafold
