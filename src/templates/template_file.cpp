// The template file reader: sections, their names, their bodies, comments.
#include <iterator>

#include "lyrafold.h"
#include "run.h"
#include "templates/templates.h"

namespace lyrafold {

int select_slot(std::string_view name) {
    if (same_nocase(name, "Schedule")) return slot_schedule;
    if (same_nocase(name, "Song")) return slot_song;
    if (same_nocase(name, "Line")) return slot_line;
    if (same_nocase(name, "Stanza")) return slot_stanza;
    for (int k = 0; k < tag_count; ++k)
        if (same_nocase(name, tags[k])) return k + 1;
    // Any other name selects a slot by its first character, "A" to "z"
    // (slots 17 to 74): a name that begins with a digit or with most
    // punctuation selects none.
    if (name.empty()) return -1;
    int index = slot_of_code(name[0]);
    return index >= slot_of_code('A') ? index : -1;
}

void get_tname(text_in& file, std::string& buf) {
    buf.clear();
    for (;;) {
        take_line_run(file, buf);
        int c = get_char(file);
        if (c == end_of_file || c == '\n') return;
        buf += static_cast<char>(c);
    }
}

void get_escape(text_in& file, std::string& buf) {
    buf.clear();
    bool line_start = true;
    for (;;) {
        // Inside a line only a line's end means anything.
        if (!line_start) take_line_run(file, buf);
        int c = get_char(file);
        if (c == end_of_file) {
            // The body was cut off by the end of the file: its last
            // character (normally the final line feed) is not part of it.
            if (!buf.empty()) buf.pop_back();
            return;
        }
        if (c == '%' && line_start) {
            int next = get_char(file);
            if (next == '\\') {
                // The terminator: the line feed before it ends the body.
                if (!buf.empty()) buf.pop_back();
                return;
            }
            buf += '%';
            if (next == end_of_file) return; // a lone "%" ending the file stays
            buf += static_cast<char>(next);
            line_start = next == '\n';
            continue;
        }
        buf += static_cast<char>(c);
        line_start = c == '\n';
    }
}

bool header_argument(std::string_view name, std::string_view word, std::string_view skip, std::string_view& arg) {
    if (name.size() < word.size() || !same_nocase(name.substr(0, word.size()), word)) return false;
    std::string_view rest = name.substr(word.size());
    if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') return false; // "!textual" is some other name
    size_t first = rest.find_first_not_of(skip);
    size_t last = rest.find_last_not_of(" \t\r");
    arg = first == std::string_view::npos ? rest.substr(0, 0) : rest.substr(first, last + 1 - first);
    return true;
}

namespace {
// A header line "%!text MODE" (name already read: "!text MODE") sets the
// text mode. Any other header whose name begins with "!" is ignored, as
// every header that selects no slot.
void get_mode(run_state& r, std::string_view name) {
    std::string_view mode;
    if (!header_argument(name, "!text", " \t", mode)) return;
    // Only a mode it knows gives the template a name of its own for the
    // output: an unknown word is read as raw, named as raw.
    r.mode_declared = find_mode(mode, r.mode);
    if (r.mode_declared) return;
    r.mode = text_mode::raw;
    std::string warning = "Warning: unknown text mode \"";
    warning.append(mode.data(), mode.size());
    warning += "\" in the template, read as raw\n";
    r.err->alert(warning);
}

// A header line "%!song-files EXT" (name read: "!song-files EXT"): each
// song goes to a file of its own, named with the extension EXT (the text
// mode's own without one).
bool get_song_files(run_state& r, std::string_view name) {
    std::string_view ext;
    if (!header_argument(name, "!song-files", " \t.", ext)) return false;
    // An extension that no file system takes as one is no extension.
    bool safe = !ext.empty() && ext.size() <= 16;
    for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) safe = false;
    r.song_files = safe ? std::string(ext) : "-";
    return true;
}

// The first character of a template file. A UTF-8 byte-order mark, which
// some editors write at the start of every file they save, is dropped;
// bytes that only begin like one leave their line a comment, as before.
int first_char(text_in& file) {
    static constexpr int mark[] = {0xEF, 0xBB, 0xBF};
    int c = get_char(file);
    for (size_t i = 0; i < std::size(mark); ++i) {
        if (c != mark[i]) {
            if (i == 0 || c == '\n' || c == end_of_file) return c;
            return mark[0]; // any byte that opens a comment line
        }
        c = get_char(file);
    }
    return c;
}
} // namespace

void get_template(run_state& r, text_in& file) {
    std::string& temp = r.temp;
    r.mode = text_mode::raw;
    r.mode_declared = false;
    r.song_files.clear();
    for (bool first = true;; first = false) {
        int c = first ? first_char(file) : get_char(file);
        if (c == end_of_file) return;
        if (c == '\n') continue;
        if (c == '%') {
            get_tname(file, temp);
            if (!temp.empty() && temp[0] == '!' && !get_song_files(r, temp)) get_mode(r, temp);
            int index = select_slot(temp);
            if (index < 0) continue;
            get_escape(file, temp);
            store_escape(r.escape, index, temp);
            continue;
        }
        // Any other line is a comment.
        while (c != '\n' && c != end_of_file) {
            file.pos += line_run_here(file);
            c = get_char(file);
        }
        if (c == end_of_file) return;
    }
}

} // namespace lyrafold
