// The song reader: one song of the print per call, its lyric lines kept as
// the song text and its title and credit fields put into their slots.
#include "lyrafold.h"
#include "platform/unicode.h"
#include "reader/reader.h"
#include "templates/slots.h"

namespace lyrafold {

std::string songbuf(1, '\0');
size_t sbp = 1;
std::vector<size_t> song_ends;

void reset_song() {
    songbuf.assign(1, '\0');
    sbp = 1;
    song_ends.clear();
}

namespace {

// Whether a line opens a page-break block: its first characters are spaces.
bool is_page_break(std::string_view line) {
    if (line.size() < page_break_indent) return false;
    for (size_t i = 0; i < page_break_indent; ++i)
        if (line[i] != ' ') return false;
    return true;
}

// A line's width in the print's terms: its bytes in raw mode, its
// characters in a text mode (a byte is a character in a print of bytes).
size_t width(std::string_view line) { return tmode == text_mode::raw ? line.size() : count_chars(line); }

// Whether a line is a page footer: it has the footer word at its place.
bool is_page_footer(std::string_view line) {
    if (line.size() < footer_word_at + footer_word.size()) return false;
    // In a text mode the place counts characters.
    size_t at = tmode == text_mode::raw ? footer_word_at : char_offset(line, footer_word_at);
    return line.compare(at, footer_word.size(), footer_word) == 0;
}

// The title of the song read last, as the print has it.
std::string title;

// Where a field is cut: its first run of two spaces (npos when it has none).
size_t field_cut(const std::string& line) {
    return line.find("  ");
}

// The credit line: two fields separated by a wide gap.
void put_credit(const std::string& line) {
    if (width(line) <= short_line_most) {
        store_field(slot_author, {});
        size_t first = line.find_first_not_of(' ');
        store_field(slot_licence, first == std::string::npos ? std::string_view()
                                                             : std::string_view(line).substr(first));
        return;
    }
    size_t cut = field_cut(line);
    if (cut == std::string::npos) {
        // No gap: the whole line is the first field.
        store_field(slot_author, line);
        store_field(slot_licence, {});
        return;
    }
    store_field(slot_author, std::string_view(line).substr(0, cut));
    size_t rest = line.find_first_not_of(' ', cut);
    store_field(slot_licence, rest == std::string::npos ? std::string_view()
                                                        : std::string_view(line).substr(rest));
}

// The line after the credit line: its left part is one more field.
void put_field(const std::string& line) {
    if (width(line) <= short_line_most) store_field(slot_copyright, {});
    else store_field(slot_copyright, std::string_view(line).substr(0, field_cut(line)));
    if (slot_of(slot_copyright).empty()) store_field(slot_licence, {});
}

} // namespace

const std::string& get_song(text_in& file) {
    // The title: the first line that is not empty.
    while (get_line(file, temp) != ended_by_eof && temp.empty()) {
    }
    title = temp;
    left_out = false; // the song loop reports what this song's stores leave out
    store_field(slot_title, temp);
    if (title.empty()) return title;
    std::string progress = title;
    progress += '\n';
    // In a text mode the title is the decoded text, shown as such on a
    // console too.
    if (tmode == text_mode::raw) put_err(progress);
    else put_err_text(progress);

    reset_song();
    size_t last_line = std::string::npos; // where the last appended line starts
    std::string footer;
    bool have_footer = false;
    bool credit_taken_back = false;

    // The lyrics run up to the first empty line or page footer. Each line
    // is read straight onto the end of the song text (from at on) and taken
    // off again when it is not a lyric line.
    size_t at = songbuf.size();
    add_line(file, songbuf);
    while (songbuf.size() > at) {
        std::string_view line(songbuf.data() + at, songbuf.size() - at);
        if (is_page_break(line)) {
            // The block: this line, the next one, any empty lines, and the
            // first line that is not empty.
            songbuf.resize(at);
            get_line(file, temp);
            while (get_line(file, temp) != ended_by_eof && temp.empty()) {
            }
            add_line(file, songbuf);
            continue;
        }
        if (is_page_footer(line)) {
            // The last lyric line was the credit line; the footer serves as
            // the field line.
            footer = line;
            have_footer = true;
            songbuf.resize(at);
            if (last_line == std::string::npos) {
                temp.clear();
            } else {
                temp.assign(songbuf, last_line, songbuf.size() - last_line - 1);
                songbuf.resize(last_line);
                song_ends.pop_back();
            }
            credit_taken_back = true;
            break;
        }
        last_line = at;
        song_ends.push_back(songbuf.size());
        songbuf += '\n';
        at = songbuf.size();
        add_line(file, songbuf);
    }
    if (!credit_taken_back) {
        temp.clear(); // the empty line that ended the lyrics
        if (songbuf.size() > 1) songbuf.pop_back(); // the line feed after the last line
        while (temp.empty() && get_line(file, temp) != ended_by_eof && temp.empty()) {
        }
    }
    sbp = 1;
    // The last line ends with the song text: where the line feed just
    // dropped was, or after the one that a credit line taken back leaves.
    if (songbuf.size() > 1 && song_ends.back() != songbuf.size()) song_ends.push_back(songbuf.size());

    put_credit(temp);
    if (have_footer) put_field(footer);
    else {
        get_line(file, temp);
        put_field(temp);
    }
    return title;
}

} // namespace lyrafold
