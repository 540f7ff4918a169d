// The expander: writes a text, replacing every percent code by the text of
// its slot, and runs the song and stanza loops.
#include <array>
#include <cstring>

#include "lyrafold.h"
#include "reader/reader.h"
#include "templates/templates.h"

namespace lyrafold {

bool inschd = false;
bool insong = false;

namespace {

// The slots whose expansion is under way further up: a code that reaches one
// of them again would never end, so it is skipped with a warning.
std::array<bool, slot_count> active{};

// Codes can multiply: a slot that names the next one twice, thirty levels
// deep, expands a thousand million times, and if none of them writes
// anything the run never visibly ends. So expansion is paid for: every
// code costs one (a skipped template loop more, as its warning is
// written), every byte written and every song or stanza taken earns some
// back, and a run that has nothing left stops.
constexpr long long credit_start = 1 << 16;
constexpr long long credit_per_byte = 4;
constexpr long long credit_per_part = 4096;
constexpr long long cost_of_warning = 64;
long long credit = credit_start;
bool stopped = false;

// Songs the song loops of this run have found, and whether the run said
// that the print holds none.
long long songs_found = 0;
bool told_no_song = false;

// True once nothing more is to be written: the output failed, or the
// expansion was stopped.
bool halted(const text_out& out) { return out.failed || stopped; }

// Spends credit; false, and the expansion stopped, when none is left.
bool pay(long long cost) {
    credit -= cost;
    if (credit >= 0) return true;
    if (!stopped) put_err("Fatal: Template codes multiply without end\n");
    stopped = true;
    return false;
}

void earn(size_t bytes) { credit += credit_per_byte * static_cast<long long>(bytes); }

// A slot whose text holds no codes runs no loop and reaches no slot: its
// text is copied.
inline void copy_slot(text_out& out, const escape_slot& slot) {
    const std::string& text = slot.content->text;
    earn(text.size());
    if (slot.has_lf) put_out(out, text);
    else put_run(out, text);
}

// Writes a run of plain text; lf tells whether it holds a line feed.
inline void put_plain(text_out& out, std::string_view plain, bool lf) {
    earn(plain.size());
    if (lf) put_out(out, plain);
    else put_run(out, plain);
}

void expand_code(text_out& out, int index, text_in& in);
void song_loop(text_out& out, text_in& in);
void stanza_loop(text_out& out, text_in& in);

// One code, paid for already. A slot that holds no codes is copied here
// at once, as expand_code would copy it.
inline void put_code(text_out& out, char code, text_in& in) {
    if (code == '%') {
        earn(1);
        put_out_char(out, '%');
    } else if (code == 'C' && !inschd) {
        song_loop(out, in);
    } else if (code == 's' && !insong) {
        stanza_loop(out, in);
    } else {
        // A code that addresses no slot is dropped.
        int index = slot_of_code(code);
        if (index < 0) return;
        if (!active[index] && !escape[index].has_code) copy_slot(out, escape[index]);
        else expand_code(out, index, in);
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
void put_pieces(text_out& out, const std::string& text, const std::vector<piece>& list, text_in& in) {
    for (const piece& x : list) {
        if (halted(out)) return;
        if (x.to > x.from) put_plain(out, std::string_view(text.data() + x.from, x.to - x.from), x.lf);
        if (x.ends) return;
        if (!pay(1)) return;
        put_code(out, x.code, in);
    }
}

// Writes lines of data (close_lines): each line as it is, and between two
// lines the Line slot, as its code would.
void put_lines(text_out& out, const std::string& text, text_in& in) {
    const char* p = text.data();
    const char* end = p + text.size();
    // The usual Line text holds no codes: it is copied, as its code would
    // copy it, without going through the code, its line feeds made CR LF
    // once for as long as the Line text stays the same; each line goes
    // into the output block with the Line text after it.
    const escape_slot& line = escape[slot_line];
    if (!line.has_code && !active[slot_line]) {
        static std::string made_from, line_out;
        const std::string& line_text = line.content->text;
        if (line_out.empty() || made_from != line_text) {
            made_from = line_text;
            line_out.clear();
            add_out_bytes(line_out, line_text);
        }
        for (;;) {
            if (halted(out)) return;
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            size_t run = static_cast<size_t>((lf ? lf : end) - p);
            earn(run);
            if (!lf || !pay(1)) {
                put_run(out, std::string_view(p, run));
                return;
            }
            earn(line_text.size());
            size_t total = run + line_out.size();
            if (out.used + total > out.buf.size()) make_room(out, total);
            char* to = &out.buf[out.used];
            copy_bytes(to, p, run);
            copy_bytes(to + run, line_out.data(), line_out.size());
            out.used += total;
            p = lf + 1;
        }
    }
    for (;;) {
        if (halted(out)) return;
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = lf ? lf : end;
        if (stop > p) put_plain(out, std::string_view(p, static_cast<size_t>(stop - p)), false);
        if (!lf) return;
        if (!pay(1)) return;
        put_code(out, code_of_slot(slot_line), in);
        p = lf + 1;
    }
}

// A slot's content held for as long as it is written (hold_content).
struct held {
    slot_content& content;
    explicit held(int index) : content(hold_content(index)) {}
    ~held() { let_go(content); }
    held(const held&) = delete;
    held& operator=(const held&) = delete;
};

// Expands one slot. Its content, the text with its pieces, is held for as
// long as it is written, so whatever runs from inside it (a loop that
// stores new fields) may store a new text in the same slot safely.
void expand_held(text_out& out, int index, text_in& in) {
    bool was = active[index];
    active[index] = true;
    held hold(index);
    slot_content& content = hold.content;
    if (content.lines) {
        put_lines(out, content.text, in);
    } else if (content.text.size() > most_for_pieces) {
        put_text(out, content.text, in);
    } else {
        if (!content.cut) {
            make_pieces(content.text, content.pieces);
            content.cut = true;
        }
        put_pieces(out, content.text, content.pieces, in);
    }
    active[index] = was;
}

void expand_code(text_out& out, int index, text_in& in) {
    if (active[index]) {
        if (!pay(cost_of_warning)) return;
        std::string warning = "Warning: template loop at %";
        warning += code_of_slot(index);
        warning += " skipped\n";
        put_err(warning);
        return;
    }
    if (!escape[index].has_code) copy_slot(out, escape[index]);
    else expand_held(out, index, in);
}

// "%C": the Song template once for every song of the print that has lyrics.
void song_loop(text_out& out, text_in& in) {
    inschd = true;
    for (;;) {
        const std::string& title = get_song(in);
        if (title.empty()) break;
        ++songs_found;
        credit += credit_per_part;
        if (!song_empty()) expand_held(out, slot_song, in);
        // Once for the song, after its fields and stanzas were stored.
        if (left_out && drops_controls(tmode))
            put_err_text("Warning: control characters in \"" + title + "\" left out\n");
        if (halted(out)) break;
    }
    // A print named by mistake (a README, a PDF, an empty file) converts
    // to nothing: the run says why.
    if (songs_found == 0 && !told_no_song) {
        told_no_song = true;
        put_err("Warning: the print holds no song\n");
    }
    inschd = false;
}

// The template of the stanza just taken: its tag word's, or the Stanza
// template when that one is empty or the stanza has no tag.
// Tag word k owns slot k; the splitter tells which word "%t" holds.
int stanza_template() {
    int index = stanza_tag > 0 ? stanza_tag : slot_stanza;
    if (slot_of(index).empty()) index = slot_stanza;
    return index;
}

// "%s": a stanza template once for every stanza of the current song.
void stanza_loop(text_out& out, text_in& in) {
    insong = true;
    while (!halted(out) && !get_stanza().empty()) {
        credit += credit_per_part;
        expand_held(out, stanza_template(), in);
    }
    insong = false;
}

} // namespace

void put_text(text_out& out, std::string_view text, text_in& in) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && !halted(out)) {
        next_code c = find_code(p, end);
        if (c.stop > p) put_plain(out, std::string_view(p, static_cast<size_t>(c.stop - p)), holds_lf(p, c.stop));
        if (c.ends) return;
        p = c.next;
        if (!pay(1)) return;
        put_code(out, c.code, in);
    }
}

void reset_expansion() {
    inschd = false;
    insong = false;
    active.fill(false);
    credit = credit_start;
    stopped = false;
    songs_found = 0;
    told_no_song = false;
}

bool put_schedule(text_out& out, text_in& in) {
    expand_code(out, slot_schedule, in);
    return !stopped;
}

} // namespace lyrafold
