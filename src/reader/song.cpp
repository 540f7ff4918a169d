// The song reader: one song of the print per call, its lyric lines kept as
// the song text and its title and credit fields handed over.
#include "lyrafold.h"
#include "platform/bytescan.h"
#include "reader/reader.h"
#include "run.h"

namespace lyrafold {

namespace {

// Whether a line opens a page-break block: its first characters are spaces.
bool is_page_break(std::string_view line) {
    if (line.size() < page_break_indent) return false;
    for (size_t i = 0; i < page_break_indent; ++i)
        if (line[i] != ' ') return false;
    return true;
}

// Whether a line is more than n wide in the print's terms: its bytes in
// raw mode, its characters in a text mode (a byte is a character in a
// print of bytes), counted only as far as the one after the first n.
bool wider_than(text_mode mode, std::string_view line, size_t n) {
    if (line.size() <= n) return false;
    return mode == text_mode::raw || char_place(line, n) < line.size();
}

// Whether a line is a page footer: it has the footer word at its place.
bool is_page_footer(text_mode mode, std::string_view line) {
    if (line.size() < footer_word_at + footer_word.size()) return false;
    // In a text mode the place counts characters.
    size_t at = mode == text_mode::raw ? footer_word_at : char_place(line, footer_word_at);
    return line.compare(at, footer_word.size(), footer_word) == 0;
}

// Where a field is cut: its first run of two spaces (npos when it has none).
size_t field_cut(std::string_view line) { return line.find("  "); }

// The text from the first character that is not a space on (empty when
// there is none).
std::string_view after_spaces(std::string_view line, size_t from) {
    size_t first = line.find_first_not_of(' ', from);
    return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// The credit line (in r.fields.credit_line): two fields separated by a
// wide gap.
void take_credit(run_state& r) {
    print_fields& f = r.fields;
    std::string_view line = f.credit_line;
    size_t cut = wider_than(r.mode, line, short_line_most) ? field_cut(line) : 0;
    if (cut == std::string_view::npos) {
        // No gap: the whole line is the first field.
        f.author = line;
        f.licence = {};
        return;
    }
    // A short line is the second field alone.
    f.author = line.substr(0, cut);
    f.licence = after_spaces(line, cut);
}

// The line after the credit line (in r.fields.field_line): its left part is
// one more field.
void take_field(run_state& r) {
    std::string_view line = r.fields.field_line;
    r.fields.copyright = wider_than(r.mode, line, short_line_most) ? line.substr(0, field_cut(line)) : std::string_view();
}

} // namespace

bool get_song(run_state& r, text_in& file) {
    std::string& temp = r.temp;
    // The title: the first line that is not empty.
    while (get_line(file, temp) != ended_by_eof && temp.empty()) {
    }
    r.fields.title = temp;
    if (temp.empty()) return false;

    song_text& song = r.song;
    std::string& text = song.text;
    text.clear();
    song.cursor = 0;
    song.cursor_line = 0;
    song.ends.clear();
    size_t last_line = std::string::npos; // where the last appended line starts
    // A page footer ended the lyrics: the line before it, taken back from
    // them, is the credit line, and the footer serves as the field line.
    bool have_footer = false;

    // The lyrics run up to the first empty line or page footer. Each line
    // is read straight onto the end of the song text (from at on) with its
    // line feed, and taken off again when it is not a lyric line.
    size_t at = text.size();
    add_line_lf(file, text);
    while (text.size() > at + 1) {
        std::string_view line(text.data() + at, text.size() - at - 1);
        if (is_page_break(line)) {
            // The block: this line, the next one, any empty lines, and the
            // first line that is not empty.
            text.resize(at);
            get_line(file, temp);
            while (get_line(file, temp) != ended_by_eof && temp.empty()) {
            }
            add_line_lf(file, text);
            continue;
        }
        if (is_page_footer(r.mode, line)) {
            // The last lyric line was the credit line; the footer serves as
            // the field line.
            r.fields.field_line.assign(line.data(), line.size());
            have_footer = true;
            text.resize(at);
            if (last_line == std::string::npos) {
                temp.clear();
            } else {
                temp.assign(text, last_line, text.size() - last_line - 1);
                text.resize(last_line);
                song.ends.pop_back();
                // In a text mode the lyrics end with their last line, as they
                // do at an empty line; in raw mode they keep the line feed
                // before the credit line, as they always have.
                if (r.mode != text_mode::raw && !text.empty()) text.pop_back();
            }
            break;
        }
        last_line = at;
        song.ends.push_back(text.size() - 1);
        at = text.size();
        add_line_lf(file, text);
    }
    if (!have_footer) {
        text.resize(at); // the line feed after the empty line
        temp.clear(); // the empty line that ended the lyrics
        if (!text.empty()) text.pop_back(); // the line feed after the last line
        while (temp.empty() && get_line(file, temp) != ended_by_eof && temp.empty()) {
        }
    }
    // The last line ends with the song text: where the line feed just
    // dropped was, or after the one that a credit line taken back leaves.
    if (!text.empty() && song.ends.back() != text.size()) song.ends.push_back(text.size());

    r.fields.credit_line.swap(temp);
    take_credit(r);
    if (!have_footer) get_line(file, r.fields.field_line);
    take_field(r);
    return true;
}

} // namespace lyrafold
