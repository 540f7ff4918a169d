// The expander: writes a text, replacing every percent code by the text of
// its slot, and runs the song and stanza loops.
#include <algorithm>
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
// text is copied (unless it is being written already, when its code goes
// through the expander as any other).
inline bool copied_as_is(const run_state& r, int index) { return !r.active[index] && !r.escape[index].has_code; }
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
void put_deciding(run_state& r, text_out& out, std::string_view text, text_in& in);
bool make_steps(const std::string& text, std::vector<step>& list);
void put_steps(run_state& r, text_out& out, const slot_content& content, text_in& in);
void start_song(run_state& r);
void keep_words(run_state& r);
void start_stanza(run_state& r, const stanza& taken);
void end_stanza(run_state& r);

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
        // A code that addresses no slot is dropped, but for the song codes
        // of a text mode.
        int index = slot_of_code(code);
        if (index < 0) {
            if (r.mode != text_mode::raw) put_song_code(r, out, code, in);
            return;
        }
        if (copied_as_is(r, index)) copy_slot(r, out, r.escape[index]);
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

// The code characters of the text-mode language.
inline bool decides_code(char c) { return c && std::strchr("{|}#/*+~\"", c) != nullptr; }

// The piece of a text that begins at p: its plain run up to the next code,
// and that code (c, found by find_code).
piece piece_at(const char* begin, const char* p, const next_code& c) {
    return {static_cast<size_t>(p - begin), static_cast<size_t>(c.stop - begin), holds_lf(p, c.stop), c.ends, c.code};
}

// Takes a text apart at its codes.
void make_pieces(const std::string& text, std::vector<piece>& list) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end;) {
        next_code c = find_code(p, end);
        list.push_back(piece_at(begin, p, c));
        if (c.ends) break;
        p = c.next;
    }
}

// Gives the pieces (or steps) of text their runs as they are written,
// added to runs (a text's pieces and its steps have runs of their own
// there), with run_room bytes after the last.
template <class Piece>
void make_runs(const std::string& text, std::vector<Piece>& list, std::string& runs) {
    if (!runs.empty()) runs.resize(runs.size() - run_room);
    for (piece& x : list) {
        x.run_at = static_cast<unsigned>(runs.size());
        add_out_bytes(runs, std::string_view(text.data() + x.from, x.to - x.from));
        x.run_size = static_cast<unsigned>(runs.size() - x.run_at);
    }
    runs.append(run_room, '\0');
}

// Writes a piece's plain run, as put_plain would: a short one (most are a
// few bytes of markup) as run_room bytes in one fixed move, so that no
// copy branches on its length, nor the walk on whether there is one.
inline void put_piece_run(run_state& r, text_out& f, const slot_content& content, const piece& x) {
    earn(r, x.to - x.from);
    size_t n = x.run_size;
    if (n > run_room) {
        put_run(f, std::string_view(content.runs.data() + x.run_at, n));
        return;
    }
    if (f.used + run_room > f.buf.size()) make_room(f, run_room);
    std::memcpy(&f.buf[f.used], content.runs.data() + x.run_at, run_room);
    f.used += n;
}

// Writes a text from its pieces: the same as put_text, without searching.
void put_pieces(run_state& r, text_out& out, const slot_content& content, text_in& in) {
    for (const piece& x : content.pieces) {
        if (halted(r, out)) return;
        put_piece_run(r, out, content, x);
        if (x.ends) return;
        if (!pay(r, 1)) return;
        put_code(r, out, x.code, in);
    }
}

// The Line text with CR LF line ends, as its code would write it when it
// holds no codes; made again whenever the Line slot is written. The kept
// string has run_room bytes to spare after the text, so that a Line text of
// up to run_room bytes is copied in one fixed move.
std::string_view line_out(run_state& r, const escape_slot& line) {
    kept_line& kept = r.line_out;
    if (kept.of != line.writes) {
        kept.of = line.writes;
        kept.out.clear();
        add_out_bytes(kept.out, line.content->text);
        kept.out.append(run_room, '\0');
    }
    return std::string_view(kept.out.data(), kept.out.size() - run_room);
}

// A body longer than this is written a line at a time, each with room made
// for it, not with room made for the whole body at once.
constexpr size_t most_joined_at_once = 1 << 14;

// Writes text, whose breaks line feeds are known, with after in place of
// each, straight into the output block a line at a time as put_out writes
// (copy_line). after has run_room bytes to spare after it (line_out). A Line
// text of one line feed is put_out's own CR LF.
void put_joined(text_out& f, std::string_view text, std::string_view after, size_t breaks) {
    if (after == "\r\n") {
        put_out(f, text);
        return;
    }
    const char* p = text.data();
    const char* end = p + text.size();
    size_t total = text.size() - breaks + breaks * after.size();
    if (total <= most_joined_at_once && after.size() <= run_room) {
        // Room for the whole body, and for the sixty-four bytes a line's
        // copy may write past it: the line feeds are known, so each line
        // but the last is searched for its end and needs no check of room
        // or of the text's end, and the last is copied as it is.
        if (f.used + total + 64 > f.buf.size()) make_room(f, total + 64);
        char* to = &f.buf[f.used];
        for (size_t k = breaks; k > 0; --k) {
            size_t left = static_cast<size_t>(end - p);
            size_t run = first_line_feed(p, left);
            copy_line(to, p, left, run);
            to += run;
            std::memcpy(to, after.data(), run_room);
            to += after.size();
            p += run + 1;
        }
        size_t last = static_cast<size_t>(end - p);
        copy_bytes(to, p, last);
        f.used = static_cast<size_t>(to - f.buf.data()) + last;
        return;
    }
    for (;;) {
        size_t left = static_cast<size_t>(end - p);
        size_t run = first_line_feed(p, left);
        size_t room = (run < 64 ? 64 : run) + after.size();
        if (f.used + room > f.buf.size()) make_room(f, room);
        char* to = &f.buf[f.used];
        copy_line(to, p, left, run);
        to += run;
        if (run == left) {
            f.used = static_cast<size_t>(to - f.buf.data());
            return;
        }
        std::memcpy(to, after.data(), after.size());
        f.used = static_cast<size_t>(to - f.buf.data()) + after.size();
        p += run + 1;
    }
}

// Writes lines of data (close_lines): each line as it is, and between two
// lines the Line slot, as its code would. The usual Line text holds no
// codes: it is copied, without going through the code, the whole text at
// once with the Line text in place of each line feed. That pays the same
// credit as the line by line walk (a byte earned for every byte, one paid
// for every Line), and the walk could not run out of it on the way when
// the credit covers every Line.
void put_lines(run_state& r, text_out& out, const slot_content& content, text_in& in) {
    const std::string& text = content.text;
    const char* p = text.data();
    const char* end = p + text.size();
    const escape_slot& line = r.escape[slot_line];
    bool copied = copied_as_is(r, slot_line);
    const std::string& line_text = line.content->text;
    std::string_view after = copied ? line_out(r, line) : std::string_view();
    size_t breaks = content.breaks;
    if (copied && r.credit >= static_cast<long long>(breaks) && !halted(r, out)) {
        earn(r, text.size() - breaks + breaks * line_text.size());
        r.credit -= static_cast<long long>(breaks);
        put_joined(out, text, after, breaks);
        return;
    }
    for (;;) {
        if (halted(r, out)) return;
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        std::string_view one(p, static_cast<size_t>((lf ? lf : end) - p));
        earn(r, one.size());
        if (!lf || !pay(r, 1)) {
            put_run(out, one);
            return;
        }
        if (copied) {
            earn(r, line_text.size());
            put_runs(out, one, after);
        } else {
            put_run(out, one);
            put_code(r, out, code_of_slot(slot_line), in);
        }
        p = lf + 1;
    }
}

// A text of the text-mode language: from its steps, read when it is first
// expanded, or as it is when they could not be made. Out of line, so that
// raw mode's expansion does not carry it.
__attribute__((noinline)) void put_decided(run_state& r, text_out& out, slot_content& content, text_in& in) {
    if (!content.stepped) {
        content.stepped = true;
        if (!make_steps(content.text, content.steps)) content.steps.clear();
        else make_runs(content.text, content.steps, content.runs);
    }
    if (!content.steps.empty()) put_steps(r, out, content, in);
    else put_deciding(r, out, content.text, in);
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
        put_lines(r, out, content, in);
    } else if (content.text.size() > most_for_pieces) {
        put_text(r, out, content.text, in);
    } else {
        if (!content.cut) {
            make_pieces(content.text, content.pieces);
            make_runs(content.text, content.pieces, content.runs);
            content.cut = true;
            if (r.mode != text_mode::raw)
                for (const piece& x : content.pieces)
                    if (!x.ends && decides_code(x.code)) content.decides = true;
        }
        if (content.decides) put_decided(r, out, content, in);
        else put_pieces(r, out, content, in);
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
    const escape_slot& slot = r.escape[index];
    if (!slot.has_code) copy_slot(r, out, slot);
    // Lines of data with a Line text that is copied between them (a text
    // mode's stanza body) run no code, so nothing can store into the slot
    // while they are written: they need no hold, and are written here.
    else if (slot.content->lines && copied_as_is(r, slot_line)) put_lines(r, out, *slot.content, in);
    else expand_held(r, out, index, in);
}

// The next song of the print, for the song loop and the song files: the
// stanza's words kept out of the song text the reader replaces, the song
// read and its fields stored; false at the print's end. A song taken has
// its title shown as progress (in a text mode the decoded text, shown as
// such on a console too), is counted and earns its credit.
bool take_song(run_state& r, text_in& in) {
    keep_words(r);
    bool found = get_song(r, in);
    store_song(r);
    if (!found) return false;
    std::string progress = r.fields.title;
    progress += '\n';
    if (r.mode == text_mode::raw) r.err->put(progress);
    else r.err->put_text(progress);
    ++r.songs_found;
    r.credit += credit_per_part;
    return true;
}

// A print named by mistake (a README, a PDF, an empty file) converts to
// nothing: the run says why, once.
void say_if_no_song(run_state& r) {
    if (r.songs_found == 0 && !r.told_no_song) {
        r.told_no_song = true;
        r.err->alert("Warning: the print holds no song\n");
    }
}

// "%C": the Song template once for every song of the print that has lyrics.
void song_loop(run_state& r, text_out& out, text_in& in) {
    r.in_songs = true;
    while (take_song(r, in)) {
        const std::string& title = r.fields.title;
        if (!r.song.text.empty()) {
            start_song(r);
            expand_held(r, out, slot_song, in);
        }
        // Once for the song, after its fields and stanzas were stored.
        report_left_out(r, title, true);
        if (halted(r, out)) break;
    }
    say_if_no_song(r);
    r.count.song = 0;
    r.in_songs = false;
}

// The template of a stanza with this tag: its tag word's, or the Stanza
// template when that one is empty or the stanza has no tag. Tag word k owns
// slot k.
int template_of_tag(const run_state& r, int tag) {
    int index = tag > 0 ? tag : slot_stanza;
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
        start_stanza(r, taken);
        expand_held(r, out, template_of_tag(r, taken.tag), in);
        end_stanza(r);
    }
    r.count.stanza = 0;
    r.in_stanzas = false;
}


// The text-mode language: conditional text, the numbers of the loops, the
// stanza a Slide is set as, a field's length as a run of a character and a
// field in capitals. Only in a template that declares a text mode; a raw
// template never comes here.

constexpr int tag_slide = 6; // "Slide", tag word 6

// The loops' numbers, kept in r.count.
void start_song(run_state& r) {
    ++r.count.song;
    r.count.stanzas = -1;
    r.count.before_tag = -1;
    r.count.before_word = {};
}
void start_stanza(run_state& r, const stanza& taken) {
    counts& c = r.count;
    ++c.stanza;
    c.tag = taken.tag;
    if (r.mode == text_mode::raw) return;
    c.word = taken.word;
    c.number = taken.number;
}
// The stanza's words copied out of the song text, which the reader is
// about to replace, each into a copy of its own; one that lies elsewhere
// (in its copy already) is left alone.
void keep_words(run_state& r) {
    counts& c = r.count;
    const std::string& text = r.song.text;
    auto keep = [&](std::string_view& word, std::string& copy) {
        if (word.data() < text.data() || word.data() > text.data() + text.size()) return;
        copy.assign(word.data(), word.size());
        word = copy;
    };
    keep(c.word, c.kept[0]);
    keep(c.number, c.kept[1]);
    keep(c.before_word, c.kept[2]);
}
void end_stanza(run_state& r) {
    counts& c = r.count;
    if (c.tag == tag_slide) return;
    c.before_tag = c.tag;
    c.before_word = c.word;
}

// The song's number of stanzas: those the stanza loop takes, counted on the
// song text once, the loop's place in it kept.
long long stanzas_of_song(run_state& r) {
    counts& c = r.count;
    if (c.stanzas < 0) {
        c.stanzas = 0;
        each_stanza(r, [&](const stanza&) { ++c.stanzas; });
    }
    return c.stanzas;
}

// The tag the current stanza is set as: a Slide's is that of the nearest
// stanza before it that is not a Slide (0 when that one has none), or
// Slide's own when it opens its song.
int set_as_tag(const run_state& r) {
    const counts& c = r.count;
    return c.tag == tag_slide && c.before_tag >= 0 ? c.before_tag : c.tag;
}
std::string_view set_as_word(const run_state& r) {
    const counts& c = r.count;
    return c.tag == tag_slide && c.before_tag >= 0 ? c.before_word : c.word;
}

// A test after "%{": a slot's text not empty, the first or the last song
// or stanza, the set-as tag; "!" turns it round.
enum class test_kind { slot, first_song, last_song, first_stanza, last_stanza, set_as, verse };
struct test_read {
    bool valid = false; // false: no test, the "%{" writes nothing
    const char* next = nullptr;
    test_kind kind = test_kind::slot;
    bool negated = false;
    int arg = 0; // the slot, or the tag
};

test_read read_test(const char* p, const char* end) {
    test_read t;
    if (p < end && *p == '!') {
        t.negated = true;
        ++p;
    }
    if (p >= end) return t;
    char c = *p;
    if (c == '(' || c == ')') {
        if (p + 1 >= end || (p[1] != 'C' && p[1] != 's')) return t;
        bool first = c == '(';
        if (p[1] == 'C') t.kind = first ? test_kind::first_song : test_kind::last_song;
        else t.kind = first ? test_kind::first_stanza : test_kind::last_stanza;
        t.next = p + 2;
        t.valid = true;
    } else if (c == '~') {
        for (int k = 0; k < tag_count; ++k) {
            std::string_view word = tags[static_cast<size_t>(k)];
            if (static_cast<size_t>(end - p - 1) >= word.size() &&
                same_nocase(std::string_view(p + 1, word.size()), word)) {
                t.kind = test_kind::set_as;
                t.arg = k + 1;
                t.next = p + 1 + word.size();
                t.valid = true;
                break;
            }
        }
    } else if (is_verse_test(c)) {
        t.kind = test_kind::verse;
        t.arg = c;
        t.next = p + 1;
        t.valid = true;
    } else if (c != 'C' && c != 's' && slot_of_code(c) >= 1) {
        t.kind = test_kind::slot;
        t.arg = slot_of_code(c);
        t.next = p + 1;
        t.valid = true;
    }
    return t;
}

bool holds(run_state& r, const test_read& t) {
    const counts& c = r.count;
    bool yes = false;
    switch (t.kind) {
    case test_kind::slot: yes = !r.escape.text(t.arg).empty(); break;
    case test_kind::first_song: yes = c.song == 1; break;
    case test_kind::last_song: yes = c.song > 0 && c.song == c.songs; break;
    case test_kind::first_stanza: yes = c.stanza == 1; break;
    case test_kind::last_stanza: yes = c.stanza > 0 && c.stanza == stanzas_of_song(r); break;
    case test_kind::set_as: yes = c.stanza > 0 && set_as_tag(r) == t.arg; break;
    case test_kind::verse: yes = verse_test(r, static_cast<char>(t.arg)); break;
    }
    return yes != t.negated;
}

// The fields "%*" and "%+" take, as the print gave them.
bool is_print_field(char code) { return code && std::strchr("STALctn", code) != nullptr; }
std::string_view print_field(const run_state& r, char code) {
    const print_fields& f = r.fields;
    switch (code) {
    case 'S': return f.header;
    case 'T': return f.title;
    case 'A': return f.author;
    // A field line without its field takes the second field with it.
    case 'L': return r.escape.text(slot_copyright).empty() ? std::string_view() : f.licence;
    case 'c': return f.copyright;
    case 't': return r.count.word;
    default: return r.count.number;
    }
}

// Characters, as the mode keeps them (a control character it leaves out
// counts for nothing).
size_t characters(std::string_view text, text_mode mode) {
    bool drops = drops_controls(mode);
    size_t n = 0;
    for (char ch : text) {
        unsigned char b = static_cast<unsigned char>(ch);
        if ((b & 0xC0) == 0x80) continue;
        if (drops && is_dropped_control(b)) continue;
        ++n;
    }
    return n;
}

// After "%*" and its field: the character to repeat, one UTF-8 character
// other than a line feed; empty when there is none.
std::string_view repeated(const char* p, const char* end) {
    if (p >= end || *p == '\n') return {};
    const char* q = p + 1;
    if (static_cast<unsigned char>(*p) >= 0xC0)
        while (q < end && (static_cast<unsigned char>(*q) & 0xC0) == 0x80) ++q;
    return std::string_view(p, static_cast<size_t>(q - p));
}

// Where "%*" ends, from just after it.
const char* after_repeat(const char* p, const char* end) {
    if (p >= end || !is_print_field(*p)) return p;
    ++p;
    return p + repeated(p, end).size();
}

// Passes over a branch not taken, from just after its "%{" test or its
// "%|", without expanding it: up to the "%|" of the same "%{" (when
// want_else) or its "%}", or the end of the text.
struct skipped {
    const char* next;
    bool at_else;
};
skipped skip_branch(const char* p, const char* end, bool want_else) {
    int depth = 0;
    while (p < end) {
        next_code c = find_code(p, end);
        if (c.ends) break;
        p = c.next;
        if (c.code == '{') {
            test_read t = read_test(p, end);
            if (t.valid) {
                ++depth;
                p = t.next;
            }
        } else if (c.code == '|') {
            if (depth == 0 && want_else) return {p, true};
        } else if (c.code == '}') {
            if (depth == 0) return {p, false};
            --depth;
        } else if (c.code == '*') {
            p = after_repeat(p, end);
        }
    }
    return {end, false};
}

void put_number(run_state& r, text_out& out, long long n) {
    if (n <= 0) return;
    std::string digits = std::to_string(n);
    put_plain(r, out, digits, false);
}

// A text of the print, encoded for the mode as a store would encode it.
void put_data(run_state& r, text_out& out, std::string_view text) {
    std::string encoded;
    add_encoded(encoded, text, r.mode);
    put_plain(r, out, encoded, holds_lf(encoded.data(), encoded.data() + encoded.size()));
}

// "%\"": a Slide set with the section of the stanza it goes on from.
void put_set_as(run_state& r, text_out& out, text_in& in) {
    const counts& c = r.count;
    if (c.stanza == 0 || c.tag != tag_slide) return;
    int index = template_of_tag(r, c.before_tag < 0 ? 0 : c.before_tag);
    if (r.active[index]) {
        // The section it stands in: a loop, skipped as any code reaching itself.
        if (!pay(r, cost_of_warning)) return;
        r.err->alert("Warning: template loop at %\" skipped\n");
        return;
    }
    expand_code(r, out, index, in);
}

// Walks a text: its plain runs written, each code paid for and handed to
// on_code with the place after it (which on_code may move on, past what
// it reads itself) and the text's end.
template <class F>
void each_code(run_state& r, text_out& out, std::string_view text, F on_code) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && !halted(r, out)) {
        next_code c = find_code(p, end);
        if (c.stop > p) put_plain(r, out, std::string_view(p, static_cast<size_t>(c.stop - p)), holds_lf(p, c.stop));
        if (c.ends) return;
        p = c.next;
        if (!pay(r, 1)) return;
        on_code(c.code, p, end);
    }
}

// One code of a text-mode text read from p on (step in slots.h), without
// its jump: the code, its test and fields read as the expander takes them.
step read_step(const char* begin, const char* p, const char* end) {
    next_code c = find_code(p, end);
    step s{};
    static_cast<piece&>(s) = piece_at(begin, p, c);
    const char* q = c.next;
    if (!c.ends) {
        switch (c.code) {
        case '{': {
            test_read t = read_test(q, end);
            if (!t.valid) break;
            s.test = static_cast<unsigned char>(static_cast<int>(t.kind) + 1);
            s.negated = t.negated;
            s.arg = t.arg;
            q = t.next;
            break;
        }
        case '#':
        case '/':
            if (q < end && (*q == 'C' || *q == 's')) s.field = *q++;
            break;
        case '*':
            if (q < end && is_print_field(*q)) {
                s.field = *q++;
                std::string_view one = repeated(q, end);
                s.repeat = static_cast<size_t>(q - begin);
                s.repeat_size = one.size();
                q += one.size();
            }
            break;
        case '+':
            if (q < end && is_print_field(*q)) s.field = *q++;
            break;
        default: break;
        }
    }
    s.next = static_cast<size_t>(q - begin);
    return s;
}

// What the walk of a text does after a code: go on after it, or skip the
// branch it closes or that its test turned down.
enum class after_code { go_on, skip_to_else, skip_to_close };

// The codes that choose what is written: "%{", "%|" and "%}". open_base
// is where the text's own "%{"s begin in r.open.
inline bool chooses(char code) { return code == '{' || code == '|' || code == '}'; }
inline after_code choose(run_state& r, const step& s, size_t open_base) {
    std::vector<char>& open = r.open;
    if (s.code == '{') {
        if (!s.test) return after_code::go_on;
        test_kind kind = static_cast<test_kind>(s.test - 1);
        bool yes;
        // The usual test, whether a field is there, asked here at once.
        if (kind == test_kind::slot) {
            yes = r.escape.text(s.arg).empty() == s.negated;
        } else {
            test_read t;
            t.kind = kind;
            t.negated = s.negated;
            t.arg = s.arg;
            yes = holds(r, t);
        }
        if (!yes) return after_code::skip_to_else;
        open.push_back(false);
    } else if (open.size() > open_base) {
        // A second "%|" of the same "%{" writes nothing.
        if (s.code == '}') open.pop_back();
        else if (!open.back()) {
            open.pop_back();
            return after_code::skip_to_close;
        }
    }
    return after_code::go_on;
}

// Expands any other code of a text-mode text, paid for already.
void decide(run_state& r, text_out& out, std::string_view text, const step& s, text_in& in) {
    switch (s.code) {
    case '#':
    case '/': {
        if (!s.field) break;
        const counts& n = r.count;
        if (s.field == 'C') put_number(r, out, s.code == '#' ? n.song : n.songs);
        else if (s.code == '#') put_number(r, out, n.stanza);
        else if (n.song > 0) put_number(r, out, stanzas_of_song(r));
        break;
    }
    case '*': {
        if (!s.field || s.repeat_size == 0) break;
        std::string_view one = text.substr(s.repeat, s.repeat_size);
        size_t n = characters(print_field(r, s.field), r.mode);
        std::string& line = r.repeated;
        line.clear();
        if (one.size() == 1) line.append(n, one[0]);
        else
            for (size_t i = 0; i < n; ++i) line.append(one.data(), one.size());
        put_plain(r, out, line, false);
        break;
    }
    case '+': {
        if (!s.field) break;
        std::string caps(print_field(r, s.field));
        for (char& ch : caps) ch = static_cast<char>(fold(static_cast<unsigned char>(ch)));
        put_data(r, out, caps);
        break;
    }
    case '~':
        if (r.count.stanza > 0) put_data(r, out, set_as_word(r));
        break;
    case '"':
        put_set_as(r, out, in);
        break;
    default:
        put_code(r, out, s.code, in);
        break;
    }
}

// What follows a code of a text-mode text, paid for already.
inline after_code walk_code(run_state& r, text_out& out, std::string_view text, const step& s, size_t open_base,
                            text_in& in) {
    if (chooses(s.code)) return choose(r, s, open_base);
    // A code of a slot that holds no codes (a field, a free slot of the
    // template) is copied here, as put_code would copy it. No code of the
    // text-mode language addresses a slot.
    int index = slot_of_code(s.code);
    if (index >= 0 && s.code != 'C' && s.code != 's' && copied_as_is(r, index))
        copy_slot(r, out, r.escape[index]);
    else
        decide(r, out, text, s, in);
    return after_code::go_on;
}

// The "%{"s a text opened, dropped from r.open when its walk ends.
struct open_scope {
    std::vector<char>& open;
    size_t base;
    explicit open_scope(std::vector<char>& o) : open(o), base(o.size()) {}
    ~open_scope() { open.resize(base); }
    open_scope(const open_scope&) = delete;
    open_scope& operator=(const open_scope&) = delete;
};

// Expands a text of a text-mode template, read left to right in one pass.
void put_deciding(run_state& r, text_out& out, std::string_view text, text_in& in) {
    open_scope scope(r.open);
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* p = begin;
    while (p < end && !halted(r, out)) {
        step s = read_step(begin, p, end);
        if (s.to > s.from) put_plain(r, out, text.substr(s.from, s.to - s.from), s.lf);
        if (s.ends) return;
        if (!pay(r, 1)) return;
        p = begin + s.next;
        switch (walk_code(r, out, text, s, scope.base, in)) {
        case after_code::go_on: break;
        case after_code::skip_to_else: {
            skipped k = skip_branch(p, end, true);
            p = k.next;
            if (k.at_else) r.open.push_back(true);
            break;
        }
        case after_code::skip_to_close: p = skip_branch(p, end, false).next; break;
        }
    }
}

// Reads a text-mode text into its steps, each skip's landing found once.
// False when a landing is not where a step begins (the text is then walked
// as it is).
bool make_steps(const std::string& text, std::vector<step>& list) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end;) {
        list.push_back(read_step(begin, p, end));
        if (list.back().ends) break;
        p = begin + list.back().next;
    }
    auto index_at = [&](const char* at, size_t& index) {
        size_t offset = static_cast<size_t>(at - begin);
        auto it = std::lower_bound(list.begin(), list.end(), offset,
                                   [](const step& x, size_t o) { return x.from < o; });
        index = static_cast<size_t>(it - list.begin());
        return it == list.end() ? offset == text.size() : it->from == offset;
    };
    for (step& s : list) {
        if (s.ends) continue;
        if (s.code == '{' && s.test) {
            skipped k = skip_branch(begin + s.next, end, true);
            s.to_else = k.at_else;
            if (!index_at(k.next, s.jump)) return false;
        } else if (s.code == '|') {
            if (!index_at(skip_branch(begin + s.next, end, false).next, s.jump)) return false;
        }
    }
    return true;
}

// Expands a text from its steps: the same as put_deciding, without reading
// the text again.
void put_steps(run_state& r, text_out& out, const slot_content& content, text_in& in) {
    open_scope scope(r.open);
    const std::string& text = content.text;
    const std::vector<step>& list = content.steps;
    for (size_t i = 0; i < list.size() && !halted(r, out);) {
        const step& s = list[i];
        put_piece_run(r, out, content, s);
        if (s.ends) return;
        if (!pay(r, 1)) return;
        switch (walk_code(r, out, text, s, scope.base, in)) {
        case after_code::go_on: ++i; break;
        case after_code::skip_to_else:
            if (s.to_else) r.open.push_back(true);
            i = s.jump;
            break;
        case after_code::skip_to_close: i = s.jump; break;
        }
    }
}

} // namespace

void put_text(run_state& r, text_out& out, std::string_view text, text_in& in) {
    if (r.mode != text_mode::raw) {
        put_deciding(r, out, text, in);
        return;
    }
    each_code(r, out, text, [&](char code, const char*&, const char*) { put_code(r, out, code, in); });
}

bool put_song_files(run_state& r, text_in& in, std::vector<song_file>& files, size_t& songs) {
    r.in_songs = true;
    songs = 0;
    while (take_song(r, in)) {
        ++songs;
        const std::string& title = r.fields.title;
        // A file's last stanza ends where its lyrics end: the line feed
        // that the song text keeps after them goes.
        while (!r.song.text.empty() && r.song.text.back() == '\n') r.song.text.pop_back();
        if (!r.song.text.empty()) {
            // Numbered and counted as the song loop numbers its songs.
            start_song(r);
            files.push_back({songs, title, {}});
            text_out out;
            open_out_memory(out, &files.back().text);
            expand_held(r, out, slot_song, in);
            close_out(out);
        }
        report_left_out(r, title, true);
        if (r.stopped) break;
    }
    say_if_no_song(r);
    r.count.song = 0;
    r.in_songs = false;
    return !r.stopped;
}

bool put_schedule(run_state& r, text_out& out, text_in& in) {
    expand_code(r, out, slot_schedule, in);
    return !r.stopped;
}

} // namespace lyrafold
