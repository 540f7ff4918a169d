// Where the template file is found: beside the program as it was started,
// in the program's real folder, and in the install's data folder; and the
// guide that --help writes, which says so.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontend/frontend.h"
#include "lyrafold.h"
#include "platform/self.h"
#include "platform/textfile.h"

namespace lyrafold {

namespace {

// The folder part of a path with the separator that ends it, "" when the
// path holds no folder.
std::string folder_of(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i)
        if (is_separator(path[i - 1])) return path.substr(0, i);
    return {};
}

// The folder of a folder prefix as a path of its own, for asking the system
// whether two prefixes name one folder.
std::string as_folder(const std::string& prefix) {
    if (prefix.empty()) return ".";
    if (prefix.size() == 1) return prefix; // the root
    return prefix.substr(0, prefix.size() - 1);
}

bool same_folder(const std::string& a, const std::string& b) {
    return a == b || same_file(as_folder(a), as_folder(b));
}

// The data folder of an install whose programs lie in a folder named bin.
std::string data_folder(const std::string& prefix) {
    if (prefix.size() < 4) return {};
    char sep = prefix.back();
    std::string last = prefix.substr(prefix.size() - 4, 3);
    bool bin_folder = prefix.size() == 4 ? false : is_separator(prefix[prefix.size() - 5]);
#ifdef _WIN32
    bin_folder = bin_folder && same_nocase(last, "bin");
#else
    bin_folder = bin_folder && last == "bin";
#endif
    if (!bin_folder) return {};
    return prefix.substr(0, prefix.size() - 4) + "share" + sep + "lyrafold" + sep;
}

// The places to look, each tried only once: folders naming one folder
// another way are left out.
std::vector<std::string> distinct_folders(const std::string& program) {
    std::vector<std::string> places;
    for (const std::string& folder : template_folders(program, program_file())) {
        bool known = false;
        for (const std::string& place : places) known = known || same_folder(place, folder);
        if (!known) places.push_back(folder);
    }
    return places;
}

// The templates of a folder by their names, sorted. Every file listed ends
// in .dat, so a name is never the file's own.
std::vector<std::string> templates_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& file : folder_files(folder, ".dat")) {
        std::string name = template_name_of(file);
        if (!name.empty()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> template_folders(const std::string& program, const std::string& self) {
    std::vector<std::string> folders{folder_of(program)};
    if (!self.empty()) {
        std::string real = folder_of(self);
        folders.push_back(real);
        std::string data = data_folder(real);
        if (!data.empty()) folders.push_back(data);
    }
    return folders;
}

bool is_template_name(const std::string& value) {
    return !value.empty() && value.find_first_of("./\\:") == std::string::npos;
}

std::string template_name_of(const std::string& value) {
    if (is_template_name(value)) return value;
    size_t stem = value.size() - 4;
    if (value.size() > 4 && same_nocase(value.substr(stem), ".dat") && is_template_name(value.substr(0, stem)))
        return value.substr(0, stem);
    return {};
}

size_t name_distance(const std::string& a, const std::string& b) {
    // The edits that turn one into the other: a letter put in, left out,
    // changed, or two side by side swapped; letter case aside.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            bool same = fold(static_cast<unsigned char>(a[i - 1])) == fold(static_cast<unsigned char>(b[j - 1]));
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && fold(static_cast<unsigned char>(a[i - 1])) == fold(static_cast<unsigned char>(b[j - 2])) &&
                fold(static_cast<unsigned char>(a[i - 2])) == fold(static_cast<unsigned char>(b[j - 1])))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string nearest_name(const std::string& name, const std::vector<std::string>& names) {
    // Close enough to be a slip of the fingers: one edit in a short name,
    // two in one of six letters or more.
    size_t most = std::max<size_t>(1, std::min<size_t>(2, name.size() / 3));
    std::string best;
    size_t best_distance = most + 1;
    for (const std::string& candidate : names) {
        if (candidate == name) continue;
        size_t distance = name_distance(name, candidate);
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

bool open_config(text_in& file, std::string& config, const std::string& program, const std::string& name, bool given,
                 err_stream& err) {
    if (open_in(file, config)) return true;
    int first_err = errno;
    std::vector<std::pair<std::string, int>> tried;
    // A -c value that names nothing at all may be a template's name; one
    // that names a folder or an unreadable file is reported as it is.
    if (!name.empty() && (!given || first_err == ENOENT)) {
        for (const std::string& folder : distinct_folders(program)) {
            std::string path = folder + name + ".dat";
            if (path == config) continue;
            if (open_in(file, path)) {
                config = path;
                return true;
            }
            tried.emplace_back(path, errno);
        }
    }
    std::string text = "Fatal: Configuration file " + config + " failed to open\nFatal: " + std::strerror(first_err) + "\n";
    for (const auto& [path, err] : tried) text += "  also tried " + path + ": " + std::strerror(err) + "\n";
    if (!tried.empty()) {
        // What could have been meant.
        std::vector<std::string> found;
        for (const std::string& folder : distinct_folders(program)) {
            std::vector<std::string> names = templates_in(as_folder(folder));
            found.insert(found.end(), names.begin(), names.end());
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        text += "  templates found:";
        for (const std::string& n : found) text += " " + n;
        if (found.empty()) text += " none";
        text += "\n";
        std::string nearest = nearest_name(name, found);
        if (!nearest.empty()) text += "  did you mean " + nearest + "?\n";
    }
    err.alert(text);
    return false;
}

void help(const std::string& program) {
    std::string text = usage_line() +
                       "\n"
                       "Makes a document from the Schedule Detail print of a service's songs by\n"
                       "expanding a template file.\n"
                       "\n"
                       "  -c FILE     the template file, or a template by its name (-c html)\n"
                       "  -o FILE     the output file; by default the print's name, a hyphen, the\n"
                       "              template's name and its text mode's extension (.rtf, .html,\n"
                       "              .xml, .txt or .cho): service-slides.html; the print's name\n"
                       "              and the extension alone for lyrafold.dat and for a template\n"
                       "              without a %!text line: service.rtf\n"
                       "  -h, -?      the usage line\n"
                       "  --help      this guide\n"
                       "  --version   the program's version\n"
                       "  --check TEMPLATE...\n"
                       "              check templates: each finding as FILE:LINE:COLUMN, then a\n"
                       "              summary; exit code 0 with nothing to report, 1 otherwise\n"
                       "Options may come before or after the print's name; one print at a time.\n"
                       "\n"
                       "Without -c the template is lyrafold.dat, looked for in the folder of the\n"
                       "program's path as typed (the current folder when it has none), then in the\n"
                       "program's own folder, then in ../share/lyrafold beside its bin folder.\n"
                       "-c NAME or -c NAME.dat, without a folder, is NAME.dat from the same places\n"
                       "when no file of that name is in the current folder. Templates found:\n";
    bool any = false;
    for (const std::string& folder : distinct_folders(program)) {
        std::vector<std::string> names = templates_in(as_folder(folder));
        if (names.empty()) continue;
        text += "  " + (folder.empty() ? std::string("the current folder") : folder) + ":";
        for (const std::string& n : names) text += " " + n;
        text += "\n";
        any = true;
    }
    if (!any) text += "  none\n";
    text += "\n"
            "The manual page: man lyrafold. The template guide, templates.md, lies in\n"
            "share/doc/lyrafold (beside the program on Windows).\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace lyrafold
