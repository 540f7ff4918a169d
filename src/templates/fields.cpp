// What the print readers found, put into the slots: the one place where the
// print's fields become slot texts and where the Line text goes between the
// lines of a stanza body.
#include <cstring>

#include "platform/textfile.h"
#include "run.h"

namespace lyrafold {

namespace {
// Where what the print readers found is stored (a title, the credit
// fields, the rest of a tag line: each a part of one line): in raw mode a
// field is kept as template text, expanded like any other; in a text mode
// it is data (store_data_line).
inline const std::string& store_field(run_state& r, int index, std::string_view text) {
    return r.mode == text_mode::raw ? store_escape(r.escape, index, text) : store_data_line(r, index, text);
}
} // namespace

void report_left_out(run_state& r, std::string_view what, bool quoted) {
    if (r.left_out && drops_controls(r.mode)) {
        std::string warning = "Warning: control characters in ";
        if (quoted) warning += '"';
        warning.append(what.data(), what.size());
        if (quoted) warning += '"';
        warning += " left out\n";
        // A title is the decoded text, shown as such on a console too.
        r.err->alert_text(warning);
    }
    r.left_out = false;
}

void store_header(run_state& r) {
    r.left_out = false;
    // The header text may run over several lines.
    if (r.mode == text_mode::raw) store_escape(r.escape, slot_header, r.fields.header);
    else store_data(r, slot_header, r.fields.header);
}

void store_song(run_state& r) {
    const print_fields& f = r.fields;
    r.left_out = false; // the song loop reports what this song's stores leave out
    store_field(r, slot_title, f.title);
    if (f.title.empty()) return;
    store_field(r, slot_author, f.author);
    store_field(r, slot_licence, f.licence);
    // A field line without its field (or whose every character was left
    // out) takes the credit line's second field with it.
    if (store_field(r, slot_copyright, f.copyright).empty()) store_field(r, slot_licence, {});
}

namespace {
// The rest of a tag line as it usually is, a number ("Verse 2") or
// nothing: digits, which every mode gives as they are, so that a text mode
// stores them without searching them for bytes to encode.
inline bool is_number(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c - '0') > 9) return false;
    return true;
}

// A text of the print held control characters that a text mode leaves out.
bool holds_controls(const run_state& r, std::string_view text) {
    if (!drops_controls(r.mode)) return false;
    for (char c : text)
        if (is_dropped_control(static_cast<unsigned char>(c))) return true;
    return false;
}

// The body in raw mode: template text, its lines joined by the Line text
// as it is, written straight into its slot at its full length.
void store_raw_body(run_state& r, const stanza& taken) {
    const std::string& line_text = r.escape.text(slot_line);
    const std::vector<size_t>& ends = r.song.ends;
    size_t from = static_cast<size_t>(taken.lines.data() - r.song.text.data());
    size_t breaks = taken.last - taken.first - 1;
    size_t length = taken.lines.size() - breaks + breaks * line_text.size();
    std::string& body = open_escape(r.escape, slot_body, length);
    char* to = &body[0];
    for (size_t i = taken.first; i < taken.last; ++i) {
        if (i > taken.first) {
            copy_bytes(to, line_text.data(), line_text.size());
            to += line_text.size();
        }
        std::memcpy(to, r.song.text.data() + from, ends[i] - from);
        to += ends[i] - from;
        from = ends[i] + 1;
    }
    close_escape(r.escape, slot_body);
}

// The body in a text mode: data, its lines encoded with a line feed between
// them where the Line slot goes (close_lines, put_lines in expand.cpp). The
// lines lie in the song text with a line feed between them, as the body
// wants them; no encoding changes a line feed.
constexpr size_t chorus_most = 1 << 12;
void store_data_body(run_state& r, const stanza& taken) {
    std::string_view lines = taken.lines;
    std::string& body = open_escape(r.escape, slot_body, 0);
    bool is_chorus = taken.tag == tag_chorus;
    kept_chorus& chorus = r.chorus;
    bool dropped;
    if (is_chorus && chorus.lines == lines) {
        body.append(chorus.body);
        dropped = chorus.dropped;
    } else {
        dropped = add_encoded_lines(body, lines, r.mode, r.decoded);
        if (is_chorus && lines.size() <= chorus_most) {
            chorus.lines.assign(lines.data(), lines.size());
            chorus.body.assign(body);
            chorus.dropped = dropped;
        }
    }
    if (dropped) r.left_out = true;
    close_lines(r.escape, slot_body, taken.last > taken.first ? taken.last - taken.first - 1 : 0);
}
} // namespace

void store_stanza(run_state& r, const stanza& taken) {
    // Tag lines in a row before the stanza's own were stored and replaced
    // at once: what they left out counts all the same.
    if (holds_controls(r, taken.earlier)) r.left_out = true;
    // The tag word is letters, as the splitter matched them: data that no
    // mode encodes, and no code in raw mode.
    store_letters(r.escape, slot_tag, taken.word);
    if (r.mode != text_mode::raw && is_number(taken.number)) store_letters(r.escape, slot_number, taken.number);
    else store_field(r, slot_number, taken.number);
    // Tag lines that end the song text leave the body empty.
    if (r.mode == text_mode::raw) store_raw_body(r, taken);
    else store_data_body(r, taken);
}

} // namespace lyrafold
