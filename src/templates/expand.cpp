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
inline void copy_slot(text_out& out, int index) {
    earn(escape[index]->size());
    if (has_lf[index]) put_out(out, *escape[index]);
    else put_run(out, *escape[index]);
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
        // Codes "1" to "z" address slots 1 to 74; anything else (a code
        // up to "0", or above "z", bytes 128 to 255 included) is dropped.
        signed char value = static_cast<signed char>(code);
        if (value <= 48 || value > 122) return;
        int index = value - 48;
        if (!active[index] && !has_code[index]) copy_slot(out, index);
        else expand_code(out, index, in);
    }
}

// A text longer than this is expanded by searching it as it is written:
// its pieces could take many times its own size. Template sections are far
// shorter.
constexpr size_t most_for_pieces = 1 << 12;

// Takes a text apart at its codes, the way put_text walks through it.
slot_pieces make_pieces(const std::string& text) {
    auto list = std::make_shared<std::vector<piece>>();
    const char* begin = text.data();
    const char* p = begin;
    const char* end = p + text.size();
    while (p < end) {
        const char* pct = static_cast<const char*>(std::memchr(p, '%', static_cast<size_t>(end - p)));
        const char* stop = pct ? pct : end;
        piece x;
        x.from = static_cast<size_t>(p - begin);
        x.to = static_cast<size_t>(stop - begin);
        x.lf = stop > p && std::memchr(p, '\n', static_cast<size_t>(stop - p)) != nullptr;
        x.ends = !pct || pct + 1 >= end; // a lone percent sign ends the text
        x.code = x.ends ? '\0' : pct[1];
        list->push_back(x);
        if (x.ends) break;
        p = pct + 2;
    }
    return list;
}

// Writes a text from its pieces: the same as put_text, without searching.
void put_pieces(text_out& out, const std::string& text, const std::vector<piece>& list, text_in& in) {
    for (const piece& x : list) {
        if (halted(out)) return;
        if (x.to > x.from) {
            std::string_view plain(text.data() + x.from, x.to - x.from);
            earn(plain.size());
            if (x.lf) put_out(out, plain);
            else put_run(out, plain);
        }
        if (x.ends) return;
        if (!pay(1)) return;
        put_code(out, x.code, in);
    }
}

// The pieces of a slot's text, made now if it has none yet.
const slot_pieces& pieces_of(int index) {
    if (!pieces[index]) pieces[index] = make_pieces(*escape[index]);
    return pieces[index];
}

// Expands one slot. The text and its pieces are held for as long as they
// are written, so a loop run from inside them may store a new text in the
// same slot safely. Inside both loops no loop can start, nothing is stored,
// and neither needs holding.
void expand_held(text_out& out, int index, text_in& in) {
    bool was = active[index];
    active[index] = true;
    if (escape[index]->size() > most_for_pieces) {
        if (inschd && insong) {
            put_text(out, *escape[index], in);
        } else {
            slot_text hold = escape[index];
            put_text(out, *hold, in);
        }
    } else if (inschd && insong) {
        put_pieces(out, *escape[index], *pieces_of(index), in);
    } else {
        slot_text hold = escape[index];
        slot_pieces hold_pieces = pieces_of(index);
        put_pieces(out, *hold, *hold_pieces, in);
    }
    active[index] = was;
}

void expand_code(text_out& out, int index, text_in& in) {
    if (active[index]) {
        if (!pay(cost_of_warning)) return;
        std::string warning = "Warning: template loop at %";
        warning += static_cast<char>(index + 48);
        warning += " skipped\n";
        put_err(warning);
        return;
    }
    if (!has_code[index]) copy_slot(out, index);
    else expand_held(out, index, in);
}

// "%C": the Song template once for every song of the print that has lyrics.
void song_loop(text_out& out, text_in& in) {
    inschd = true;
    while (!get_song(in).empty()) {
        credit += credit_per_part;
        if (!song_empty()) expand_held(out, slot_song, in);
        if (halted(out)) break;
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
    const char* lf = nullptr; // the next line feed at or after p (end when none), once looked for
    while (p < end && !halted(out)) {
        const char* pct = static_cast<const char*>(std::memchr(p, '%', static_cast<size_t>(end - p)));
        const char* stop = pct ? pct : end;
        if (stop > p) {
            // The plain text before the code: copied as it is when no line
            // feed lies in it.
            if (!lf || lf < p) {
                lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                if (!lf) lf = end;
            }
            std::string_view plain(p, static_cast<size_t>(stop - p));
            earn(plain.size());
            if (lf >= stop) put_run(out, plain);
            else put_out(out, plain);
        }
        if (!pct) return;
        if (pct + 1 >= end) return; // a lone percent sign ends the text
        char code = pct[1];
        p = pct + 2;
        if (!pay(1)) return;
        put_code(out, code, in);
    }
}

bool put_schedule(text_out& out, text_in& in) {
    inschd = false;
    insong = false;
    active.fill(false);
    credit = credit_start;
    stopped = false;
    expand_code(out, slot_schedule, in);
    bool ended = !stopped;
    // Fresh again for whatever expands next.
    credit = credit_start;
    stopped = false;
    return ended;
}

} // namespace lyrafold
