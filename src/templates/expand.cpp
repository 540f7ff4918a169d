// The expander: writes a text, replacing every percent code by the text of
// its slot, and runs the song and stanza loops.
#include <array>
#include <cstring>

#include "lyrafold.h"
#include "reader/reader.h"
#include "run.h"
#include "templates/templates.h"

namespace lyrafold {

namespace {

// Expansion is paid for: every code costs one (a skipped template loop
// more, as its warning is written), every byte written and every song or
// stanza taken earns some back, and a run that has nothing left stops
// (credit_start in templates.h).
constexpr long long credit_per_byte = 4;
constexpr long long credit_per_part = 4096;
constexpr long long cost_of_warning = 64;

// True once nothing more is to be written: the output failed, or the
// expansion was stopped.
bool halted(const run_state& r, const text_out& out) { return out.failed || r.stopped; }

// Spends credit; false, and the expansion stopped, when none is left.
bool pay(run_state& r, long long cost) {
    r.credit -= cost;
    if (r.credit >= 0) return true;
    if (!r.stopped) r.err->alert("Fatal: Template codes multiply without end\n");
    r.stopped = true;
    return false;
}

void earn(run_state& r, size_t bytes) { r.credit += credit_per_byte * static_cast<long long>(bytes); }

// A slot whose text holds no codes runs no loop and reaches no slot: its
// text is copied.
inline void copy_slot(run_state& r, text_out& out, const escape_slot& slot) {
    const std::string& text = slot.content->text;
    earn(r, text.size());
    if (slot.has_lf) put_out(out, text);
    else put_run(out, text);
}

// Writes a run of plain text; lf tells whether it holds a line feed.
inline void put_plain(run_state& r, text_out& out, std::string_view plain, bool lf) {
    earn(r, plain.size());
    if (lf) put_out(out, plain);
    else put_run(out, plain);
}

void expand_code(run_state& r, text_out& out, int index, text_in& in);
void song_loop(run_state& r, text_out& out, text_in& in);
void stanza_loop(run_state& r, text_out& out, text_in& in);

// One code, paid for already. A slot that holds no codes is copied here
// at once, as expand_code would copy it.
inline void put_code(run_state& r, text_out& out, char code, text_in& in) {
    if (code == '%') {
        earn(r, 1);
        put_out_char(out, '%');
    } else if (code == 'C' && !r.in_songs) {
        song_loop(r, out, in);
    } else if (code == 's' && !r.in_stanzas) {
        stanza_loop(r, out, in);
    } else {
        // A code that addresses no slot is dropped.
        int index = slot_of_code(code);
        if (index < 0) return;
        if (!r.active[index] && !r.escape[index].has_code) copy_slot(r, out, r.escape[index]);
        else expand_code(r, out, index, in);
    }
}

// The syntax of a code, in the one place that reads it: a percent sign and
// the character after it; a percent sign that is a text's last character
// ends the text.
struct next_code {
    const char* stop; // the plain text before the code runs up to here
    const char* next; // where the text goes on after the code
    bool ends;        // no code follows: the text ends at stop
    char code;
};

// Walks the text from p to end up to its next code.
inline next_code find_code(const char* p, const char* end) {
    const char* pct = static_cast<const char*>(std::memchr(p, '%', static_cast<size_t>(end - p)));
    if (!pct) return {end, end, true, '\0'};
    if (pct + 1 >= end) return {pct, end, true, '\0'};
    return {pct, pct + 2, false, pct[1]};
}

// Whether text[p, stop) holds a line feed.
inline bool holds_lf(const char* p, const char* stop) {
    return stop > p && std::memchr(p, '\n', static_cast<size_t>(stop - p)) != nullptr;
}

// A text longer than this is expanded by searching it as it is written:
// its pieces could take many times its own size. Template sections are far
// shorter.
constexpr size_t most_for_pieces = 1 << 12;

// Takes a text apart at its codes.
void make_pieces(const std::string& text, std::vector<piece>& list) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end;) {
        next_code c = find_code(p, end);
        list.push_back({static_cast<size_t>(p - begin), static_cast<size_t>(c.stop - begin), holds_lf(p, c.stop),
                        c.ends, c.code});
        if (c.ends) break;
        p = c.next;
    }
}

// Writes a text from its pieces: the same as put_text, without searching.
void put_pieces(run_state& r, text_out& out, const std::string& text, const std::vector<piece>& list, text_in& in) {
    for (const piece& x : list) {
        if (halted(r, out)) return;
        if (x.to > x.from) put_plain(r, out, std::string_view(text.data() + x.from, x.to - x.from), x.lf);
        if (x.ends) return;
        if (!pay(r, 1)) return;
        put_code(r, out, x.code, in);
    }
}

// The Line text with CR LF line ends, as its code would write it when it
// holds no codes; made again whenever the Line text changes.
const std::string& line_out(run_state& r, const std::string& line_text) {
    kept_line& kept = r.line_out;
    if (kept.out.empty() || kept.from != line_text) {
        kept.from = line_text;
        kept.out.clear();
        add_out_bytes(kept.out, line_text);
    }
    return kept.out;
}

// Writes lines of data (close_lines): each line as it is, and between two
// lines the Line slot, as its code would. The usual Line text holds no
// codes: it is copied, without going through the code, each line going
// into the output with the Line text after it in one move.
void put_lines(run_state& r, text_out& out, const std::string& text, text_in& in) {
    const char* p = text.data();
    const char* end = p + text.size();
    const escape_slot& line = r.escape[slot_line];
    bool copied = !line.has_code && !r.active[slot_line];
    const std::string& line_text = line.content->text;
    const std::string* after = copied ? &line_out(r, line_text) : nullptr;
    for (;;) {
        if (halted(r, out)) return;
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        std::string_view one(p, static_cast<size_t>((lf ? lf : end) - p));
        earn(r, one.size());
        if (!lf || !pay(r, 1)) {
            put_run(out, one);
            return;
        }
        if (after) {
            earn(r, line_text.size());
            put_runs(out, one, *after);
        } else {
            put_run(out, one);
            put_code(r, out, code_of_slot(slot_line), in);
        }
        p = lf + 1;
    }
}

// A slot's content held for as long as it is written (hold_content).
struct held {
    escape_table& table;
    slot_content& content;
    held(escape_table& t, int index) : table(t), content(hold_content(t, index)) {}
    ~held() { let_go(table, content); }
    held(const held&) = delete;
    held& operator=(const held&) = delete;
};

// Expands one slot. Its content, the text with its pieces, is held for as
// long as it is written, so whatever runs from inside it (a loop that
// stores new fields) may store a new text in the same slot safely.
void expand_held(run_state& r, text_out& out, int index, text_in& in) {
    bool was = r.active[index];
    r.active[index] = true;
    held hold(r.escape, index);
    slot_content& content = hold.content;
    if (content.lines) {
        put_lines(r, out, content.text, in);
    } else if (content.text.size() > most_for_pieces) {
        put_text(r, out, content.text, in);
    } else {
        if (!content.cut) {
            make_pieces(content.text, content.pieces);
            content.cut = true;
        }
        put_pieces(r, out, content.text, content.pieces, in);
    }
    r.active[index] = was;
}

void expand_code(run_state& r, text_out& out, int index, text_in& in) {
    if (r.active[index]) {
        if (!pay(r, cost_of_warning)) return;
        std::string warning = "Warning: template loop at %";
        warning += code_of_slot(index);
        warning += " skipped\n";
        r.err->alert(warning);
        return;
    }
    if (!r.escape[index].has_code) copy_slot(r, out, r.escape[index]);
    else expand_held(r, out, index, in);
}

// "%C": the Song template once for every song of the print that has lyrics.
void song_loop(run_state& r, text_out& out, text_in& in) {
    r.in_songs = true;
    for (;;) {
        bool found = get_song(r, in);
        store_song(r);
        if (!found) break;
        const std::string& title = r.fields.title;
        std::string progress = title;
        progress += '\n';
        // In a text mode the title is the decoded text, shown as such on a
        // console too.
        if (r.mode == text_mode::raw) r.err->put(progress);
        else r.err->put_text(progress);
        ++r.songs_found;
        r.credit += credit_per_part;
        if (!r.song.text.empty()) expand_held(r, out, slot_song, in);
        // Once for the song, after its fields and stanzas were stored.
        report_left_out(r, title, true);
        if (halted(r, out)) break;
    }
    // A print named by mistake (a README, a PDF, an empty file) converts
    // to nothing: the run says why.
    if (r.songs_found == 0 && !r.told_no_song) {
        r.told_no_song = true;
        r.err->alert("Warning: the print holds no song\n");
    }
    r.in_songs = false;
}

// The template of the stanza just taken: its tag word's, or the Stanza
// template when that one is empty or the stanza has no tag. Tag word k owns
// slot k.
int stanza_template(const run_state& r, const stanza& taken) {
    int index = taken.tag > 0 ? taken.tag : slot_stanza;
    if (r.escape.text(index).empty()) index = slot_stanza;
    return index;
}

// "%s": a stanza template once for every stanza of the current song.
void stanza_loop(run_state& r, text_out& out, text_in& in) {
    r.in_stanzas = true;
    stanza taken;
    while (!halted(r, out) && get_stanza(r, taken)) {
        store_stanza(r, taken);
        if (!taken.has_body) break;
        r.credit += credit_per_part;
        expand_held(r, out, stanza_template(r, taken), in);
    }
    r.in_stanzas = false;
}

} // namespace

void put_text(run_state& r, text_out& out, std::string_view text, text_in& in) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && !halted(r, out)) {
        next_code c = find_code(p, end);
        if (c.stop > p) put_plain(r, out, std::string_view(p, static_cast<size_t>(c.stop - p)), holds_lf(p, c.stop));
        if (c.ends) return;
        p = c.next;
        if (!pay(r, 1)) return;
        put_code(r, out, c.code, in);
    }
}

bool put_schedule(run_state& r, text_out& out, text_in& in) {
    expand_code(r, out, slot_schedule, in);
    return !r.stopped;
}

} // namespace lyrafold
