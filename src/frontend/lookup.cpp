// Where the template file is found: beside the program as it was started,
// in the program's real folder, and in the install's data folder; and the
// guide that --help writes, which says so.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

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

bool open_config(text_in& file, const std::string& program, const std::string& name, bool given) {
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
    put_err("Fatal: Configuration file " + config + " failed to open\n");
    put_error_text("Fatal", first_err);
    for (const auto& [path, err] : tried) put_err("Fatal: Also tried " + path + ": " + std::strerror(err) + "\n");
    return false;
}

void help(const std::string& program) {
    std::string text = usage_line() +
                       "\n"
                       "Makes a document from the Schedule Detail print of a service's songs by\n"
                       "expanding a template file.\n"
                       "\n"
                       "  -c FILE     the template file, or a template by its name (-c html)\n"
                       "  -o FILE     the output file; by default the print's name with .rtf\n"
                       "              (.html, .xml, .txt or .cho for a template in that text mode;\n"
                       "              NAME-TEMPLATE.txt where that would be the print itself)\n"
                       "  -h, -?      the usage line\n"
                       "  --help      this guide\n"
                       "  --version   the program's version\n"
                       "  --check TEMPLATE...\n"
                       "              check templates: each finding as FILE:LINE:COLUMN, then a\n"
                       "              summary; exit code 0 with nothing to report, 1 otherwise\n"
                       "\n"
                       "Without -c the template is lyrafold.dat, looked for in the folder of the\n"
                       "program's path as typed (the current folder when it has none), then in the\n"
                       "program's own folder, then in ../share/lyrafold beside its bin folder.\n"
                       "-c NAME, a name without folder or dot, is NAME.dat from the same places\n"
                       "when no file NAME is in the current folder. Templates found:\n";
    bool any = false;
    for (const std::string& folder : distinct_folders(program)) {
        std::vector<std::string> names;
        std::error_code ec;
        std::filesystem::directory_iterator it(std::filesystem::u8path(as_folder(folder)), ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::string file = it->path().filename().u8string();
            if (file.size() > 4 && same_nocase(file.substr(file.size() - 4), ".dat") &&
                is_template_name(file.substr(0, file.size() - 4)) && it->is_regular_file(ec))
                names.push_back(file.substr(0, file.size() - 4));
        }
        if (names.empty()) continue;
        std::sort(names.begin(), names.end());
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
